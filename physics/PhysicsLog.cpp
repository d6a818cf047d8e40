/*
 * Forwards each physics message to the Logger call of the same severity, adding nothing.
 */
#include "physics/PhysicsLog.h"

#include "core/log/Logger.h"

namespace kiln {

void PhysicsLog::Log(std::string_view text) { Logger::Log(text); }
void PhysicsLog::LogWarning(std::string_view text) { Logger::LogWarning(text); }
void PhysicsLog::LogError(std::string_view text) { Logger::LogError(text); }

}  // namespace kiln
