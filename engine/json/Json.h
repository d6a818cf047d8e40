#pragma once

#include "engine/json/JsonObjectMap.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// Every JSON value of the project; objects keep their members in the order
// of the text or of insertion, and find them by a hash index.
using Json = nlohmann::basic_json<JsonObjectMap>;

// The one exception the JSON layer throws for bad input: malformed text, too
// deep a nesting, a value of the wrong type for a field, text that cannot be
// written as JSON. Callers catch it where the input comes in.
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Containers nested deeper than this are refused, so hostile input cannot exhaust the
// stack of the recursive walks over a value.
inline constexpr int MaxJsonDepth = 256;

// No limit on the members of an object (see ParseJson).
inline constexpr std::size_t UnlimitedJsonMembers = static_cast<std::size_t>(-1);

// Strict parse of one JSON value (a UTF-8 signature in front is skipped,
// trailing text is refused). An object with more than maxMembers members is
// refused too (outside input sets a limit). Throws JsonError naming the line
// and column.
Json ParseJson(std::string_view text, std::size_t maxMembers = UnlimitedJsonMembers);
// As ParseJson, with the error text in `error` (when given) instead.
std::optional<Json> TryParseJson(std::string_view text, std::string* error = nullptr,
                                 std::size_t maxMembers = UnlimitedJsonMembers);

// Compact text, or indented by `indent` spaces when it is 0 or more.
// Throws JsonError for strings that are not valid UTF-8.
std::string DumpJson(const Json& value, int indent = -1);

// "null", "boolean", "number", "string", "array", "object".
const char* JsonTypeName(const Json& value);

}  // namespace engine
