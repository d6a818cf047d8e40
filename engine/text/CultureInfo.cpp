/*
 * Looks up formatting data by culture name in a table fixed at compile time. Find does the search;
 * GetCultureInfo turns its null into an exception, and Parent uses it to go from a specific
 * culture to its language. The references and pointers handed out point into that static table, so
 * they stay valid for the whole run and callers never free them.
 */
#include "engine/text/CultureInfo.h"

#include <array>
#include <stdexcept>
#include <string>

namespace engine {

namespace {

// Separators as the common locale data gives them. French groups with the narrow
// no-break space U+202F.
constexpr NumberFormatInfo Numbers(std::string_view group, std::string_view decimal) {
    // Only the two separators differ between the cultures here; the other fields are shared. The
    // values are positional and must follow the field order of NumberFormatInfo.
    return NumberFormatInfo{group, decimal, "-", 2, "NaN", "Infinity", "-Infinity"};
}

constexpr std::string_view kNarrowNoBreakSpace = "\xE2\x80\xAF";

// The invariant culture must stay first, since InvariantCulture returns entry 0. Some literals are
// split, as in "\xA7" "ais", because a hex escape would otherwise swallow the following 'a' as
// another hex digit.
constexpr std::array<CultureInfo, 17> kCultures{{
    {"", Numbers(",", "."), {":"}, "", true, "Invariant Language (Invariant Country)"},
    {"en-US", Numbers(",", "."), {":"}, "US", false, "English (United States)"},
    {"en-GB", Numbers(",", "."), {":"}, "GB", true, "English (United Kingdom)"},
    {"en-AU", Numbers(",", "."), {":"}, "AU", true, "English (Australia)"},
    {"de-DE", Numbers(".", ","), {":"}, "DE", true, "Deutsch (Deutschland)"},
    {"fr-FR", Numbers(kNarrowNoBreakSpace, ","), {":"}, "FR", true, "fran\xC3\xA7" "ais (France)"},
    {"es-ES", Numbers(".", ","), {":"}, "ES", true, "espa\xC3\xB1ol (Espa\xC3\xB1" "a)"},
    {"it-IT", Numbers(".", ","), {":"}, "IT", true, "italiano (Italia)"},
    {"ja-JP", Numbers(",", "."), {":"}, "JP", true, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E (\xE6\x97\xA5\xE6\x9C\xAC)"},
    {"pt-BR", Numbers(".", ","), {":"}, "BR", true, "portugu\xC3\xAAs (Brasil)"},
    // Neutral cultures: languages without a region.
    {"en", Numbers(",", "."), {":"}, "", true, "English"},
    {"de", Numbers(".", ","), {":"}, "", true, "Deutsch"},
    {"fr", Numbers(kNarrowNoBreakSpace, ","), {":"}, "", true, "fran\xC3\xA7" "ais"},
    {"es", Numbers(".", ","), {":"}, "", true, "espa\xC3\xB1ol"},
    {"it", Numbers(".", ","), {":"}, "", true, "italiano"},
    {"ja", Numbers(",", "."), {":"}, "", true, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
    {"pt", Numbers(".", ","), {":"}, "", true, "portugu\xC3\xAAs"},
}};

// Folds only ASCII letters and does so by hand, so the host's locale has no influence; other bytes
// must match exactly.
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

// The empty name matches the invariant entry, so null means an unknown name and not an empty one.
const CultureInfo* CultureInfo::Find(std::string_view name) {
    for (const CultureInfo& culture : kCultures) {
        if (EqualsIgnoreCase(culture.Name, name)) {
            return &culture;
        }
    }
    return nullptr;
}

bool CultureInfo::IsNeutralCulture() const {
    return !Name.empty() && Name.find('-') == std::string_view::npos;
}

const CultureInfo& CultureInfo::Parent() const {
    // The invariant culture is its own parent, so a loop climbing through parents must stop there
    // and not wait for null.
    if (Name.empty() || IsNeutralCulture()) return InvariantCulture();
    // Cuts at the first hyphen: "de-DE" looks up "de". A language without its own entry falls back
    // to the invariant culture.
    const CultureInfo* parent = Find(Name.substr(0, Name.find('-')));
    return parent != nullptr ? *parent : InvariantCulture();
}

const CultureInfo& CultureInfo::GetCultureInfo(std::string_view name) {
    const CultureInfo* culture = Find(name);
    if (culture == nullptr) {
        throw std::invalid_argument("Culture is not supported: \"" + std::string(name) + "\"");
    }
    return *culture;
}

}  // namespace engine
