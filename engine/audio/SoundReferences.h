#pragma once

#include <cstdint>
#include <string>

#include "engine/audio/SoundEngine.h"
#include "engine/fields/FieldTable.h"

namespace engine {

// An authored reference to a sound bank of the sound project: its name and
// the project's id for it. A reference whose bank was not found when it was
// authored has id 0 and is not valid.
struct SoundBankReference {
    std::string Name;
    std::uint32_t Id = 0;

    bool IsValid() const { return Id != 0 && !Name.empty(); }
};

// An authored reference to an event of the sound project.
struct SoundEventReference {
    std::string Name;
    std::uint32_t Id = 0;

    bool IsValid() const { return Id != 0 && !Name.empty(); }
    // Posts the event by name on the object (null: globally).
    PlayingId Post(const GameObject* object) const { return SoundEngine::PostEvent(Name, object); }
};

// Their fields, so that asset files can set them (SoundReferences.cpp).
const FieldTable& KilnValueFieldTable(SoundBankReference*);
const FieldTable& KilnValueFieldTable(SoundEventReference*);

}  // namespace engine
