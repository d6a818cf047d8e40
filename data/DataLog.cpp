#include "data/DataLog.h"

#include "engine/log/Log.h"

namespace kiln::DataLog {

void Log(std::string_view message) { engine::Log::Info(message); }
void LogWarning(std::string_view message) { engine::Log::Warning(message); }
void LogError(std::string_view message) { engine::Log::Error(message); }
void LogException(const std::exception& exception) { engine::Log::Exception(exception); }

}  // namespace kiln::DataLog
