/*
 * Looks up a region's English name by scanning a small constant table. The comparison is exact, so
 * "us" finds nothing while "US" does.
 */
#include "engine/text/RegionInfo.h"

#include <array>
#include <utility>

namespace engine {

std::optional<std::string> RegionDisplayName(std::string_view twoLetterCode) {
    // Keep the count equal to the number of rows: a larger count would add entries with an empty
    // code, which an empty argument would then match.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> names{{
        {"AU", "Australia"},      {"AT", "Austria"},       {"BE", "Belgium"},      {"BR", "Brazil"},
        {"CA", "Canada"},         {"CN", "China"},         {"DK", "Denmark"},      {"FI", "Finland"},
        {"FR", "France"},         {"DE", "Germany"},       {"IN", "India"},        {"IE", "Ireland"},
        {"IT", "Italy"},          {"JP", "Japan"},         {"MX", "Mexico"},       {"NL", "Netherlands"},
        {"NZ", "New Zealand"},    {"NO", "Norway"},        {"PL", "Poland"},       {"ES", "Spain"},
        {"SE", "Sweden"},         {"CH", "Switzerland"},   {"GB", "United Kingdom"}, {"US", "United States"},
    }};
    for (const auto& [code, name] : names) {
        if (code == twoLetterCode) return std::string(name);
    }
    return std::nullopt;
}

}  // namespace engine
