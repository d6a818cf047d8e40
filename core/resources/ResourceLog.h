#pragma once

#include <string_view>

namespace kiln {

// The resource layer's one way into the log. The names follow Logger's, which
// these forward to once it exists; for now they go to the engine log.
namespace ResourceLog {
void LogWarning(std::string_view message);
void LogError(std::string_view message);
}  // namespace ResourceLog

}  // namespace kiln
