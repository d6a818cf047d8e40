#pragma once

namespace engine {

// The application as game code sees it.
class Application {
public:
    // Always true at run time; kept for code that guards editor previews.
    static bool isPlaying() { return true; }
    // Asks the engine to end (Engine::RequestQuit).
    static void Quit();
    // -1 means the platform's default.
    static int targetFrameRate();
    static void SetTargetFrameRate(int framesPerSecond);
};

}  // namespace engine
