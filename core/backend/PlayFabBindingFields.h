#pragma once

#include "engine/fields/FieldTable.h"
#include "engine/fields/TypeDescriptor.h"

#include <any>
#include <string>
#include <string_view>

namespace kiln {

// One editor-set mapping of a back-end binding: a server key (or source
// name) and the database field (or destination name) it goes to.
class DataKey : public engine::Reflected {
    KILN_REFLECT(DataKey)

public:
    DataKey() = default;
    DataKey(std::string key, std::string field) : _key(std::move(key)), _field(std::move(field)) {}

    const std::string& Key() const { return _key; }
    const std::string& Field() const { return _field; }

private:
    std::string _key;
    std::string _field;
};

// The field and text rules the back-end bindings share. Safe from any
// thread: they touch only what they are given.
namespace PlayFabBindingFields {

// The field of that name on the class, public fields first, then
// non-public ones; null when there is none.
const engine::FieldInfo* FindField(const engine::FieldTable& table, std::string_view name);

// A stored text as a value of the type, boxed as its C++ type:
// - none or empty: the type's default (0, false, empty text, an empty
//   optional, a default record);
// - a primitive: the text converted in the invariant culture ("5", "1.5",
//   "true"), whatever the device's language;
// - text: see DecodeText;
// - anything else: the JSON text read by the client library's JSON plug-in.
// Throws (std::invalid_argument, std::out_of_range, engine::JsonError) for a
// text that does not read as the type.
std::any DecodeValue(const engine::TypeDescriptor& type, const std::string* text);

// A text field's stored form back to the text. Writes store a text as a JSON
// string literal, so such a literal is decoded ("\"a\\\"b\"" gives a"b) and a
// text comes back exactly as written; any other stored text loses its
// leading and trailing double quotes.
std::string DecodeText(std::string_view stored);

// A primitive from text in the invariant culture; std::invalid_argument or
// std::out_of_range when it does not convert.
std::any ConvertPrimitive(const engine::TypeDescriptor& type, std::string_view text);

// Whether a value counts as absent when written: an empty optional or a JSON null.
bool IsNull(const engine::TypeDescriptor& type, const void* value);

}  // namespace PlayFabBindingFields

}  // namespace kiln
