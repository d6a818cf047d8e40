#pragma once

#include <exception>
#include <string_view>

namespace kiln {

// The game data's one way into the log: Logger's calls.
namespace DataLog {
void Log(std::string_view message);
void LogWarning(std::string_view message);
void LogError(std::string_view message);
void LogException(const std::exception& exception);
}  // namespace DataLog

}  // namespace kiln
