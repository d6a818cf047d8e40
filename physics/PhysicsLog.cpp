#include "physics/PhysicsLog.h"

#include "engine/log/Log.h"

namespace kiln {

void PhysicsLog::Log(std::string_view text) { engine::Log::Info(text); }
void PhysicsLog::LogWarning(std::string_view text) { engine::Log::Warning(text); }
void PhysicsLog::LogError(std::string_view text) { engine::Log::Error(text); }

}  // namespace kiln
