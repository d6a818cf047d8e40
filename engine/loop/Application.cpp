/*
 * Forwards these calls to the current Engine, so each one throws std::logic_error when no engine
 * is running.
 */
#include "engine/loop/Application.h"

#include "engine/loop/Engine.h"

namespace engine {

void Application::Quit() { Engine::Current().RequestQuit(); }

int Application::targetFrameRate() { return Engine::Current().targetFrameRate(); }

void Application::SetTargetFrameRate(int framesPerSecond) { Engine::Current().SetTargetFrameRate(framesPerSecond); }

}  // namespace engine
