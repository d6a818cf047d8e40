/*
 * Turns stored texts into typed values for database fields and gives the key-to-field mapping its
 * field table. DecodeStoredText picks a route by the field's type: the type's default for a
 * missing or empty text, a scalar parse for primitives, string decoding for text fields and the
 * JSON plug-in for the rest. A text that a scalar parser rejects ends in DoesNotConvert, which
 * throws a StorageError naming the text and the type. Nothing is kept between calls, so a worker
 * thread can run the decoding.
 */
#include "core/storage/PlayFabDatabaseBinding.h"

#include "engine/json/ClientJsonPlugin.h"
#include "engine/text/NumberParse.h"

#include <charconv>
#include <limits>

namespace kiln {

KILN_FIELD_TABLE(DataKey, engine::Reflected, KILN_SAVED_FIELD(_key), KILN_SAVED_FIELD(_field))

namespace detail {

namespace {

// Returns a view into the caller's text, so it must not outlive that text. A blank text returns
// early, because substr would throw with npos as its start.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    // For " 42 " the first kept index is 1 and the last is 2, giving a length of 2 - 1 + 1 = 2.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

[[noreturn]] void DoesNotConvert(std::string_view text, const engine::TypeDescriptor& type) {
    throw StorageError("the text \"" + std::string(text) + "\" does not convert to " + type.Name());
}

bool ParseBool(std::string_view text, const engine::TypeDescriptor& type) {
    const std::string_view trimmed = Trim(text);
    std::string lower(trimmed);
    for (char& c : lower) {
        // Only A to Z are lowered, independent of the locale, so "TRUE" and "True" both match.
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (lower == "true") {
        return true;
    }
    // Just the two words count: "1", "0" and a blank text throw.
    if (lower != "false") {
        DoesNotConvert(text, type);
    }
    return false;
}

template <typename T>
T ParseInteger(std::string_view text, const engine::TypeDescriptor& type) {
    std::string_view digits = Trim(text);
    // std::from_chars accepts no leading plus, so "+5" has to lose its sign first.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    T value{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // std::from_chars stops at the first character that does not fit, so the end check is what
    // rejects "12a" or "5.0". The error check catches overflow, such as "300" for an 8-bit
    // unsigned type.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        DoesNotConvert(text, type);
    }
    return value;
}

// Primitives by the invariant text conversion ("5", "1.5", "true").
void ConvertPrimitive(const engine::TypeDescriptor& type, std::string_view text, void* value) {
    switch (type.Kind()) {
        case engine::TypeKind::Bool: *static_cast<bool*>(value) = ParseBool(text, type); return;
        case engine::TypeKind::Char:
            // The text is not trimmed here: a single space is a value of its own, while " a"
            // throws.
            if (text.size() != 1) {
                DoesNotConvert(text, type);
            }
            *static_cast<char*>(value) = text.front();
            return;
        case engine::TypeKind::Int8: *static_cast<std::int8_t*>(value) = ParseInteger<std::int8_t>(text, type); return;
        case engine::TypeKind::UInt8: *static_cast<std::uint8_t*>(value) = ParseInteger<std::uint8_t>(text, type); return;
        case engine::TypeKind::Int16: *static_cast<std::int16_t*>(value) = ParseInteger<std::int16_t>(text, type); return;
        case engine::TypeKind::UInt16:
            *static_cast<std::uint16_t*>(value) = ParseInteger<std::uint16_t>(text, type);
            return;
        case engine::TypeKind::Int32: *static_cast<std::int32_t*>(value) = ParseInteger<std::int32_t>(text, type); return;
        case engine::TypeKind::UInt32:
            *static_cast<std::uint32_t*>(value) = ParseInteger<std::uint32_t>(text, type);
            return;
        case engine::TypeKind::Int64: *static_cast<std::int64_t*>(value) = ParseInteger<std::int64_t>(text, type); return;
        case engine::TypeKind::UInt64:
            *static_cast<std::uint64_t*>(value) = ParseInteger<std::uint64_t>(text, type);
            return;
        case engine::TypeKind::Float:
            if (engine::TryParseFloat(text, *static_cast<float*>(value)) != engine::ParseStatus::Ok) {
                DoesNotConvert(text, type);
            }
            return;
        case engine::TypeKind::Double:
            if (engine::TryParseDouble(text, *static_cast<double*>(value)) != engine::ParseStatus::Ok) {
                DoesNotConvert(text, type);
            }
            return;
        default: DoesNotConvert(text, type);
    }
}

// The stored text of a text field is the JSON string the writer made of it;
// reading it as one keeps quotes, backslashes and escaped characters intact.
// A text that is not a JSON string only loses its surrounding quotes.
std::string DecodeText(const std::string& text) {
    // A text such as 123 parses as JSON but is not a string, so it falls through and is kept as
    // written.
    if (std::optional<engine::Json> json = engine::TryParseJson(text); json.has_value() && json->is_string()) {
        return json->get<std::string>();
    }
    const auto first = text.find_first_not_of('"');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of('"') - first + 1);
}

}  // namespace

std::any DecodeStoredText(const engine::FieldInfo& field, const std::optional<std::string>& text) {
    const engine::TypeDescriptor& type = field.Type();
    // PlayFabJsonDatabaseBinding stores an empty text for an empty optional or a JSON null, so
    // this branch serves those as well as absent keys.
    if (!text.has_value() || text->empty()) {
        return type.MakeDefault();
    }
    if (type.IsPrimitive()) {
        // The default creates a box of the right type, which ConvertPrimitive then overwrites in
        // place through its address.
        std::any value = type.MakeDefault();
        ConvertPrimitive(type, *text, type.BoxedAddress(value));
        return value;
    }
    if (type.IsText()) {
        return DecodeText(*text);
    }
    return engine::ClientJsonPlugin::DeserializeBoxed(type, *text);
}

}  // namespace detail

}  // namespace kiln
