#pragma once

#include <string_view>

namespace kiln {

// The game data's one way into the log. The names follow Logger's, which
// these forward to once it exists; for now they go to the engine log.
namespace DataLog {
void Log(std::string_view message);
void LogWarning(std::string_view message);
void LogError(std::string_view message);
}  // namespace DataLog

}  // namespace kiln
