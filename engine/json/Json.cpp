/*
 * Wraps nlohmann's parser and writer so that their exceptions come out as JsonError with the
 * library's bracketed code cut off. Nesting and member limits are enforced by a parser callback
 * while the text is being read, before the whole tree exists. TryParseJson turns the same errors
 * into an empty optional.
 */
#include "engine/json/Json.h"

#include "engine/text/Utf8.h"

#include <algorithm>
#include <vector>

namespace engine {

namespace {

// nlohmann's messages start with "[json.exception.parse_error.101] ".
std::string WithoutPrefix(const char* what) {
    std::string_view text(what);
    if (!text.empty() && text.front() == '[') {
        const auto end = text.find("] ");
        if (end != std::string_view::npos) {
            text.remove_prefix(end + 2);
        }
    }
    return std::string(text);
}

}  // namespace

Json ParseJson(std::string_view text, std::size_t maxMembers) {
    // `depth` counts the containers around the one that starts, and for a key
    // those around it (so the keys of an object that starts at d are at d + 1).
    std::vector<std::size_t> members;
    const Json::parser_callback_t limit = [&members, maxMembers](int depth, Json::parse_event_t event, Json&) {
        const bool starts = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (starts && depth >= MaxJsonDepth) {
            // Thrown rather than returned as false, since false would make nlohmann drop the value
            // and go on parsing. The outermost container has depth 0, so exactly MaxJsonDepth
            // nested levels pass.
            throw JsonError("JSON is nested deeper than " + std::to_string(MaxJsonDepth) + " levels");
        }
        if (maxMembers == UnlimitedJsonMembers) {
            return true;
        }
        const auto level = static_cast<std::size_t>(depth);
        if (event == Json::parse_event_t::object_start) {
            // Each level has its own counter, reset for every object that starts there. The root's
            // keys count in members[1] and those of an object directly inside it in members[2], so
            // the root's count goes on where it stopped. A repeated key counts again.
            members.resize(std::max(members.size(), level + 2));
            members[level + 1] = 0;
        } else if (event == Json::parse_event_t::key && level < members.size() && ++members[level] > maxMembers) {
            throw JsonError("a JSON object has more than " + std::to_string(maxMembers) + " members");
        }
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), limit);
    } catch (const Json::exception& e) {
        // The message quotes the input it stopped at, which may be any bytes.
        throw JsonError("malformed JSON: " + ToValidUtf8(WithoutPrefix(e.what())));
    }
}

std::optional<Json> TryParseJson(std::string_view text, std::string* error, std::size_t maxMembers) {
    try {
        return ParseJson(text, maxMembers);
    } catch (const JsonError& e) {
        // The caller's string is written only on failure and keeps its old text on success.
        if (error != nullptr) {
            *error = e.what();
        }
        return std::nullopt;
    }
}

std::string DumpJson(const Json& value, int indent) {
    try {
        // Throws when a string in the tree is not valid UTF-8.
        return value.dump(indent);
    } catch (const Json::exception& e) {
        throw JsonError("cannot write JSON: " + WithoutPrefix(e.what()));
    }
}

const char* JsonTypeName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "boolean";
        // The three ways of storing a number share one name, as JSON text has only one kind.
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "number";
        case Json::value_t::string: return "string";
        case Json::value_t::array: return "array";
        case Json::value_t::object: return "object";
        case Json::value_t::binary: return "binary";
        case Json::value_t::discarded: return "discarded";
    }
    return "unknown";
}

}  // namespace engine
