#pragma once

#include "engine/fields/FieldTable.h"
#include "engine/json/Json.h"

#include <functional>
#include <string>

namespace engine {

// The two JSON forms of field-table values. They agree on containers,
// records, numbers, text and null, and differ in the leaves and in which
// fields of a record they take:
//   ObjectSerializer: saved fields (public or marked saved); enumerations as
//     numbers; dates in the round-trip form; time spans as ticks.
//   ClientPlugin: public fields; enumerations as names (read in any case, or
//     as numbers); dates as "yyyy-MM-ddTHH:mm:ss.FFFZ"; time spans as seconds.
enum class JsonStyle { ObjectSerializer, ClientPlugin };

// Turns the JSON that stands for a reference (a Ref<T> field) into the object
// it names, for readers that know what such JSON means (content files). It
// sets `error` when the JSON names nothing usable. Without a resolver, the
// JSON forms neither read nor write references.
using ReferenceResolver = std::function<Object*(const Json& reference, const TypeDescriptor& type, std::string& error)>;

namespace detail {

// The shared walk behind JsonObjectSerializer and ClientJsonPlugin. Errors
// are JsonError naming the path of the value ("Profile.Tags[2].TagValue").
Json WriteFieldValue(const TypeDescriptor& type, const void* value, JsonStyle style);
void ReadFieldValue(const TypeDescriptor& type, const Json& json, void* value, JsonStyle style,
                    const std::string& path = {}, const ReferenceResolver* resolver = nullptr);
Json WriteRecordFields(const FieldTable& table, const void* object, JsonStyle style);

}  // namespace detail

}  // namespace engine
