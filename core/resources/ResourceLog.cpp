/*
 * Hands each message unchanged to the engine log, at warning or error level.
 */
#include "core/resources/ResourceLog.h"

#include "engine/log/Log.h"

namespace kiln::ResourceLog {

void LogWarning(std::string_view message) { engine::Log::Warning(message); }
void LogError(std::string_view message) { engine::Log::Error(message); }

}  // namespace kiln::ResourceLog
