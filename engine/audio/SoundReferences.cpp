/*
 * Defines the field tables that give asset files each reference's Name and Id.
 */
#include "engine/audio/SoundReferences.h"

namespace engine {

KILN_VALUE_FIELD_TABLE(SoundBankReference, nullptr, KILN_FIELD(Name), KILN_FIELD(Id))
KILN_VALUE_FIELD_TABLE(SoundEventReference, nullptr, KILN_FIELD(Name), KILN_FIELD(Id))

}  // namespace engine
