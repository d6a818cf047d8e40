#pragma once

#include <string_view>

namespace engine {

struct NumberFormatInfo {
    std::string_view NumberGroupSeparator;
    std::string_view NumberDecimalSeparator;
    std::string_view NegativeSign;
    // Decimals of "N" and "F" when the specifier gives none.
    int NumberDecimalDigits = 2;
    std::string_view NaNSymbol;
    std::string_view PositiveInfinitySymbol;
    std::string_view NegativeInfinitySymbol;
};

struct DateTimeFormatInfo {
    std::string_view TimeSeparator;
};

// The culture data the game formats with: a small built-in table, never the host's locale,
// so that a text comes out the same on every machine.
struct CultureInfo {
    // "en-US" and so on; empty for the invariant culture.
    std::string_view Name;
    NumberFormatInfo NumberFormat;
    DateTimeFormatInfo DateTimeFormat;
    // Two-letter region of a specific culture ("US"); empty for the invariant culture,
    // which has no region.
    std::string_view RegionName;
    // Whether the region measures in metric units.
    bool IsMetric = true;
    // The culture's name in its own language ("Deutsch (Deutschland)", "Deutsch").
    std::string_view NativeName;

    // A culture of a language without a region ("de"); not the invariant culture.
    bool IsNeutralCulture() const;
    // The neutral culture of a specific one; the invariant culture for a neutral one.
    const CultureInfo& Parent() const;

    static const CultureInfo& InvariantCulture();
    // Case-insensitive lookup by name; "" is the invariant culture. An unknown name throws
    // std::invalid_argument naming it.
    static const CultureInfo& GetCultureInfo(std::string_view name);
    // The same lookup without throwing: null for an unknown name.
    static const CultureInfo* Find(std::string_view name);
};

}  // namespace engine
