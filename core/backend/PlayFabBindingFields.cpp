/*
 * Looks up fields by name and turns stored back-end text into typed values boxed in std::any.
 * DecodeValue gives the default for absent text, then passes primitives to ConvertPrimitive, text
 * to DecodeText and everything else to the JSON plug-in. A failed primitive conversion throws with
 * the text quoted as it arrived, before trimming. Nothing here keeps state between calls.
 */
#include "core/backend/PlayFabBindingFields.h"

#include "engine/json/ClientJsonPlugin.h"
#include "engine/json/Json.h"
#include "engine/text/NumberParse.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace kiln {

KILN_FIELD_TABLE(DataKey, engine::Reflected,
    KILN_SAVED_FIELD(_key),
    KILN_SAVED_FIELD(_field))

namespace PlayFabBindingFields {

namespace {

using engine::TypeKind;

// Returns a view into the caller's text, which must outlive it. The whitespace set is spelled out,
// so the result does not depend on the process locale.
std::string_view Trim(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

[[noreturn]] void NotConvertible(std::string_view text, const engine::TypeDescriptor& type) {
    throw std::invalid_argument("\"" + std::string(text) + "\" does not convert to " + type.Name());
}

[[noreturn]] void OutOfRange(std::string_view text, const engine::TypeDescriptor& type) {
    throw std::out_of_range("\"" + std::string(text) + "\" is out of range for " + type.Name());
}

// Only the first argument is folded, and only its ASCII letters, so the second must already be
// lower case: "TRUE" matches "true", but nothing matches "True".
bool EqualsIgnoringCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

// Narrows to T or throws. The box holds exactly T, so a reader must any_cast to that same type.
template <typename T>
std::any CheckedInteger(std::int64_t value, std::string_view text, const engine::TypeDescriptor& type) {
    // The upper bound is compared unsigned, and the value > 0 test keeps a negative number from
    // turning into a huge one there; negatives are judged by the lower bound alone. For UInt8, 300
    // fails against 255 and -1 fails against 0.
    if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (value > 0 && static_cast<std::uint64_t>(value) > std::numeric_limits<T>::max())) {
        OutOfRange(text, type);
    }
    return static_cast<T>(value);
}

// UInt64 has its own parser because its upper half does not fit the signed 64-bit path of the
// other integers. std::from_chars takes neither leading spaces nor a plus sign, so both are
// removed first: " +5 " gives 5, while "-1" does not convert.
std::uint64_t ParseUnsigned64(std::string_view text, const engine::TypeDescriptor& type) {
    std::string_view digits = Trim(text);
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Tested before the check for leftover characters, so an overlong number followed by a letter
    // reports out of range.
    if (error == std::errc::result_out_of_range) {
        OutOfRange(text, type);
    }
    // Comparing end with the end of the digits refuses "12x", whose first two characters parse
    // without error.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        NotConvertible(text, type);
    }
    return value;
}

}  // namespace

// Two passes, so a non-public field listed earlier cannot hide a public one of the same name.
// Within a pass the first match wins, and names are compared case-sensitively.
const engine::FieldInfo* FindField(const engine::FieldTable& table, std::string_view name) {
    for (const engine::FieldInfo& field : table.Fields()) {
        if (field.IsPublic() && field.Name() == name) {
            return &field;
        }
    }
    for (const engine::FieldInfo& field : table.Fields()) {
        if (!field.IsPublic() && field.Name() == name) {
            return &field;
        }
    }
    return nullptr;
}

std::any ConvertPrimitive(const engine::TypeDescriptor& type, std::string_view text) {
    switch (type.Kind()) {
        case TypeKind::Bool: {
            const std::string_view word = Trim(text);
            if (EqualsIgnoringCase(word, "true")) {
                return true;
            }
            if (EqualsIgnoringCase(word, "false")) {
                return false;
            }
            NotConvertible(text, type);
        }
        case TypeKind::Char:
            // Not trimmed, because a single space is a valid value here. The size counts bytes, so
            // a character that takes several bytes in UTF-8 is refused.
            if (text.size() != 1) {
                NotConvertible(text, type);
            }
            return text.front();
        case TypeKind::Float: {
            float value = 0.0f;
            const engine::ParseStatus status = engine::TryParseFloat(text, value);
            if (status == engine::ParseStatus::Overflow) {
                OutOfRange(text, type);
            }
            if (status != engine::ParseStatus::Ok) {
                NotConvertible(text, type);
            }
            return value;
        }
        case TypeKind::Double: {
            double value = 0.0;
            const engine::ParseStatus status = engine::TryParseDouble(text, value);
            if (status == engine::ParseStatus::Overflow) {
                OutOfRange(text, type);
            }
            if (status != engine::ParseStatus::Ok) {
                NotConvertible(text, type);
            }
            return value;
        }
        case TypeKind::UInt64:
            return ParseUnsigned64(text, type);
        default:
            break;
    }
    // Checked before parsing, so a wrong type is reported as such and not as bad text.
    // std::invalid_argument and std::out_of_range derive from std::logic_error too, so a handler
    // for the base catches all three.
    if (!type.IsPrimitive()) {
        throw std::logic_error("ConvertPrimitive: " + type.Name() + " is not a primitive");
    }
    // The remaining integer kinds are read as 64 bits first and narrowed afterwards. "70000" for
    // Int16 therefore parses, then fails the range check against 32767.
    std::int64_t value = 0;
    const engine::ParseStatus status = engine::TryParseLong(text, value);
    if (status == engine::ParseStatus::Overflow) {
        OutOfRange(text, type);
    }
    if (status != engine::ParseStatus::Ok) {
        NotConvertible(text, type);
    }
    switch (type.Kind()) {
        case TypeKind::Int8:
            return CheckedInteger<std::int8_t>(value, text, type);
        case TypeKind::UInt8:
            return CheckedInteger<std::uint8_t>(value, text, type);
        case TypeKind::Int16:
            return CheckedInteger<std::int16_t>(value, text, type);
        case TypeKind::UInt16:
            return CheckedInteger<std::uint16_t>(value, text, type);
        case TypeKind::Int32:
            return CheckedInteger<std::int32_t>(value, text, type);
        case TypeKind::UInt32:
            return CheckedInteger<std::uint32_t>(value, text, type);
        default:
            return value;  // Int64
    }
}

std::string DecodeText(std::string_view stored) {
    // The size test matters for a lone quote, which is both front and back but no literal; the
    // loops below reduce it to empty text.
    if (stored.size() >= 2 && stored.front() == '"' && stored.back() == '"') {
        const std::optional<engine::Json> literal = engine::TryParseJson(stored);
        if (literal.has_value() && literal->is_string()) {
            return literal->get<std::string>();
        }
    }
    // Reached also by quoted text that is not a valid literal. Every quote at either end goes, not
    // just one pair: "say "hi"" becomes say "hi, losing both closing quotes.
    while (!stored.empty() && stored.front() == '"') {
        stored.remove_prefix(1);
    }
    while (!stored.empty() && stored.back() == '"') {
        stored.remove_suffix(1);
    }
    return std::string(stored);
}

std::any DecodeValue(const engine::TypeDescriptor& type, const std::string* text) {
    // Only a missing or zero-length text counts as absent. Two stored quotes are not empty: a text
    // field decodes them to empty text, while an integer field throws. Blanks alone also reach the
    // conversion, where a Bool throws.
    if (text == nullptr || text->empty()) {
        return type.MakeDefault();
    }
    if (type.IsPrimitive()) {
        return ConvertPrimitive(type, *text);
    }
    if (type.IsText()) {
        return DecodeText(*text);
    }
    return engine::ClientJsonPlugin::DeserializeBoxed(type, *text);
}

// The pointer must address an object of the described type, since the cast below is unchecked.
// Zero, false and empty text count as present.
bool IsNull(const engine::TypeDescriptor& type, const void* value) {
    switch (type.Kind()) {
        case TypeKind::Optional:
            return type.OptionalValue(value) == nullptr;
        case TypeKind::Json:
            return static_cast<const engine::Json*>(value)->is_null();
        default:
            return false;
    }
}

}  // namespace PlayFabBindingFields

}  // namespace kiln
