/*
 * Forwards the text or exception of a call unchanged to the Logger function of the same name.
 */
#include "data/DataLog.h"

#include "core/log/Logger.h"

namespace kiln::DataLog {

void Log(std::string_view message) { Logger::Log(message); }
void LogWarning(std::string_view message) { Logger::LogWarning(message); }
void LogError(std::string_view message) { Logger::LogError(message); }
void LogException(const std::exception& exception) { Logger::LogException(exception); }

}  // namespace kiln::DataLog
