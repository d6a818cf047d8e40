/*
 * Parses JSON text, then fills a default value of the described type inside its std::any box.
 */
#include "engine/json/ClientJsonPlugin.h"

namespace engine {

std::any ClientJsonPlugin::DeserializeBoxed(const TypeDescriptor& type, std::string_view text) {
    const Json json = ParseJson(text);
    std::any value = type.MakeDefault();
    FromJson(type, json, type.BoxedAddress(value));
    return value;
}

}  // namespace engine
