#pragma once

#include "engine/fields/FieldTable.h"
#include "engine/json/FieldJson.h"
#include "engine/json/Json.h"

#include <string>
#include <string_view>

namespace engine {

// The engine's serialiser of data objects. It works on an object's saved
// fields (public ones and non-public ones marked saved, inherited ones
// included) through the field table of the object's exact runtime class:
// enumerations as numbers, dates in the round-trip form, time spans as ticks,
// absent optionals as null.
class JsonObjectSerializer {
public:
    // One JSON object, members in field-table order.
    static Json RenderJson(const Reflected& object);
    static std::string Render(const Reflected& object, bool pretty = false);

    // Sets the saved fields that the text names; fields it does not mention
    // keep their values, members that name no saved field are ignored, and
    // nested records are overwritten the same way. Lists and maps are
    // replaced whole. Throws JsonError for malformed text or a value of the
    // wrong type, and then leaves the object exactly as it was.
    static void Overwrite(std::string_view text, Reflected& object);
    static void OverwriteFromJson(const Json& json, Reflected& object);
    // The same where Ref<T> fields are read too, through `resolver` (content
    // files, whose references name objects of the file or other assets).
    static void OverwriteFromJson(const Json& json, Reflected& object, const ReferenceResolver& resolver);

private:
    static void OverwriteFields(const Json& json, Reflected& object, const ReferenceResolver* resolver);
};

}  // namespace engine
