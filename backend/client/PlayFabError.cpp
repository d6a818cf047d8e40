/*
 * Translates error codes between number, name and enumeration value through one shared enumeration
 * table, and flattens a failed call into text. A code missing from the table prints as its number,
 * while a lookup for it gives none.
 */
#include "backend/client/PlayFabError.h"

namespace backend {

namespace {

// The pointer only carries the type that selects the enumeration, so null is enough.
const engine::EnumInfo& CodeInfo() { return KilnEnumInfo(static_cast<PlayFabErrorCode*>(nullptr)); }

}  // namespace

std::string PlayFabErrorCodeName(PlayFabErrorCode code) {
    const engine::EnumEntry* entry = CodeInfo().FindValue(static_cast<std::int64_t>(code));
    return entry != nullptr ? entry->Name : std::to_string(static_cast<int>(code));
}

std::optional<PlayFabErrorCode> FindPlayFabErrorCode(std::int64_t number) {
    const engine::EnumEntry* entry = CodeInfo().FindValue(number);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return static_cast<PlayFabErrorCode>(entry->Value);
}

std::optional<PlayFabErrorCode> FindPlayFabErrorCode(std::string_view name) {
    const engine::EnumEntry* entry = CodeInfo().FindName(name, false);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return static_cast<PlayFabErrorCode>(entry->Value);
}

std::string PlayFabError::GenerateErrorReport() const {
    std::string report = ErrorMessage;
    if (ErrorDetails.has_value()) {
        // A field with two messages gives two lines, each repeating the field name; an empty list
        // adds none.
        for (const auto& [field, messages] : *ErrorDetails) {
            for (const std::string& message : messages) {
                report += "\n" + field + ": " + message;
            }
        }
    }
    return report;
}

}  // namespace backend
