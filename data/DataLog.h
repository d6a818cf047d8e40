#pragma once

#include <exception>
#include <string_view>

namespace kiln {

// The game data's one way into the log. The names follow Logger's, which
// these forward to once it exists; for now they go to the engine log.
namespace DataLog {
void Log(std::string_view message);
void LogWarning(std::string_view message);
void LogError(std::string_view message);
void LogException(const std::exception& exception);
}  // namespace DataLog

}  // namespace kiln
