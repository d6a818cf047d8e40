#pragma once

#include "engine/fields/FieldTable.h"
#include "engine/json/FieldJson.h"
#include "engine/json/Json.h"

#include <any>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

// The back-end client library's JSON plug-in with its API strategy, through
// field tables. Writing: records (their public fields, in table order) and
// maps as objects, lists as arrays, enumerations as their names, dates as
// "yyyy-MM-ddTHH:mm:ss.FFFZ" in UTC, time spans as seconds, absent
// optionals as null. Reading takes the same forms, plus enumeration names in
// any letter case or their numbers, and the ISO 8601 dates DateTime::Parse
// takes (read as UTC); members that name no public field are ignored; null
// gives an empty optional or the type's default. A value of the wrong type
// throws JsonError naming the field. Stateless, so safe from any thread.
class ClientJsonPlugin {
public:
    static Json ToJson(const TypeDescriptor& type, const void* value) {
        return detail::WriteFieldValue(type, value, JsonStyle::ClientPlugin);
    }
    // Reads over `*value`; on error its contents are unspecified, so callers
    // read into a fresh value (as FromJson and DeserializeBoxed do).
    static void FromJson(const TypeDescriptor& type, const Json& json, void* value) {
        detail::ReadFieldValue(type, json, value, JsonStyle::ClientPlugin);
    }

    // A record given as a base class is written with the fields of its
    // exact runtime class.
    template <typename T>
    static Json ToJson(const T& value) {
        if constexpr (std::is_base_of_v<Reflected, T>) {
            const FieldTable& table = FieldTable::Of(value);
            return detail::WriteRecordFields(table, table.Cast(value), JsonStyle::ClientPlugin);
        } else {
            return ToJson(TypeOf<T>(), &value);
        }
    }
    template <typename T>
    static T FromJson(const Json& json) {
        T value{};
        FromJson(TypeOf<T>(), json, &value);
        return value;
    }

    template <typename T>
    static std::string SerializeObject(const T& value) {
        return DumpJson(ToJson(value));
    }
    template <typename T>
    static T DeserializeObject(std::string_view text) {
        return FromJson<T>(ParseJson(text));
    }

    // For callers that hold only a field's type: the text, or a decoded value
    // boxed as the type's C++ type (decoded off the main thread, set later).
    static std::string SerializeObject(const TypeDescriptor& type, const void* value) {
        return DumpJson(ToJson(type, value));
    }
    static std::any DeserializeBoxed(const TypeDescriptor& type, std::string_view text);
};

}  // namespace engine
