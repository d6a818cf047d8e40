#include "engine/json/Json.h"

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

Json ParseJson(std::string_view text) {
    // `depth` counts the containers around the one that starts.
    const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json&) {
        const bool starts = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (starts && depth >= MaxJsonDepth) {
            throw JsonError("JSON is nested deeper than " + std::to_string(MaxJsonDepth) + " levels");
        }
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), limitDepth);
    } catch (const Json::exception& e) {
        throw JsonError("malformed JSON: " + WithoutPrefix(e.what()));
    }
}

std::optional<Json> TryParseJson(std::string_view text, std::string* error) {
    try {
        return ParseJson(text);
    } catch (const JsonError& e) {
        if (error != nullptr) {
            *error = e.what();
        }
        return std::nullopt;
    }
}

std::string DumpJson(const Json& value, int indent) {
    try {
        return value.dump(indent);
    } catch (const Json::exception& e) {
        throw JsonError("cannot write JSON: " + WithoutPrefix(e.what()));
    }
}

const char* JsonTypeName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "boolean";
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
