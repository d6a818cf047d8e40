#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The device's region information: the display name of a two-letter region
// code, or none when the device does not accept the code. The stand-in knows
// a short table of English names.
std::optional<std::string> RegionDisplayName(std::string_view twoLetterCode);

}  // namespace engine
