#include "engine/text/CultureInfo.h"

#include <array>
#include <stdexcept>
#include <string>

namespace engine {

namespace {

// Separators as the common locale data gives them. French groups with the narrow
// no-break space U+202F.
constexpr NumberFormatInfo Numbers(std::string_view group, std::string_view decimal) {
    return NumberFormatInfo{group, decimal, "-", 2, "NaN", "Infinity", "-Infinity"};
}

constexpr std::string_view kNarrowNoBreakSpace = "\xE2\x80\xAF";

constexpr std::array<CultureInfo, 10> kCultures{{
    {"", Numbers(",", "."), {":"}, "", true},
    {"en-US", Numbers(",", "."), {":"}, "US", false},
    {"en-GB", Numbers(",", "."), {":"}, "GB", true},
    {"en-AU", Numbers(",", "."), {":"}, "AU", true},
    {"de-DE", Numbers(".", ","), {":"}, "DE", true},
    {"fr-FR", Numbers(kNarrowNoBreakSpace, ","), {":"}, "FR", true},
    {"es-ES", Numbers(".", ","), {":"}, "ES", true},
    {"it-IT", Numbers(".", ","), {":"}, "IT", true},
    {"ja-JP", Numbers(",", "."), {":"}, "JP", true},
    {"pt-BR", Numbers(".", ","), {":"}, "BR", true},
}};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) {
            return false;
        }
    }
    return true;
}

}  // namespace

const CultureInfo& CultureInfo::InvariantCulture() { return kCultures[0]; }

const CultureInfo* CultureInfo::Find(std::string_view name) {
    for (const CultureInfo& culture : kCultures) {
        if (EqualsIgnoreCase(culture.Name, name)) {
            return &culture;
        }
    }
    return nullptr;
}

const CultureInfo& CultureInfo::GetCultureInfo(std::string_view name) {
    const CultureInfo* culture = Find(name);
    if (culture == nullptr) {
        throw std::invalid_argument("Culture is not supported: \"" + std::string(name) + "\"");
    }
    return *culture;
}

}  // namespace engine
