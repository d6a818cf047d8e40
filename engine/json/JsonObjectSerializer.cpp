/*
 * Turns an object into JSON and back by walking the field table of its class. Writing passes
 * straight to the shared record writer, and the text form is indented by 4 or compact. Reading
 * funnels each overload into OverwriteFields, which reads into boxed copies, puts them into the
 * object, then lets the table check the result and restores the old values if it objects.
 */
#include "engine/json/JsonObjectSerializer.h"

#include "engine/json/FieldJson.h"

#include <any>
#include <stdexcept>
#include <utility>
#include <vector>

namespace engine {

Json JsonObjectSerializer::RenderJson(const Reflected& object) {
    const FieldTable& table = FieldTable::Of(object);
    return detail::WriteRecordFields(table, table.Cast(object), JsonStyle::ObjectSerializer);
}

std::string JsonObjectSerializer::Render(const Reflected& object, bool pretty) {
    return DumpJson(RenderJson(object), pretty ? 4 : -1);
}

void JsonObjectSerializer::Overwrite(std::string_view text, Reflected& object) {
    OverwriteFromJson(ParseJson(text), object);
}

void JsonObjectSerializer::OverwriteFromJson(const Json& json, Reflected& object) {
    OverwriteFields(json, object, nullptr);
}

void JsonObjectSerializer::OverwriteFromJson(const Json& json, Reflected& object, const ReferenceResolver& resolver) {
    OverwriteFields(json, object, &resolver);
}

void JsonObjectSerializer::OverwriteFields(const Json& json, Reflected& object, const ReferenceResolver* resolver) {
    const FieldTable& table = FieldTable::Of(object);
    if (!json.is_object()) {
        throw JsonError(table.TypeName() + ": expected a JSON object, found " + JsonTypeName(json));
    }
    void* target = table.Cast(object);
    // Each named field is read into a copy of its value; the copies go in
    // only when every one of them has read, so a bad text changes nothing.
    std::vector<std::pair<const FieldInfo*, std::any>> staged;
    for (const auto& [name, member] : json.items()) {
        const FieldInfo* field = table.Find(name);
        if (field == nullptr || !field->IsSaved()) {
            continue;
        }
        // The copy starts from the current value, so a nested record keeps the parts its JSON
        // leaves out.
        std::any value = field->Type().Box(field->Address(target));
        detail::ReadFieldValue(field->Type(), member, field->Type().BoxedAddress(value), JsonStyle::ObjectSerializer,
                               name, resolver);
        staged.emplace_back(field, std::move(value));
    }
    // The old values are kept because CheckValue judges the object itself, which is possible only
    // after the new ones are in.
    std::vector<std::any> previous;
    previous.reserve(staged.size());
    for (auto& [field, value] : staged) {
        previous.push_back(field->Type().Box(field->Address(target)));
        field->Type().Unbox(value, field->Address(target));
    }
    try {
        table.CheckValue(target);
    } catch (const std::invalid_argument& e) {
        // Only the fields in staged were changed, so putting these back restores the object.
        for (std::size_t i = 0; i < staged.size(); ++i) {
            staged[i].first->Type().Unbox(previous[i], staged[i].first->Address(target));
        }
        throw JsonError(table.TypeName() + ": " + e.what());
    }
}

}  // namespace engine
