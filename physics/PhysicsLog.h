#pragma once

#include <functional>
#include <string_view>

namespace kiln {

// The physics code's one logging path until the application's Logger exists;
// it is then pointed at Logger (and the engine's error log), with the same
// texts. Main thread only.
struct PhysicsLog {
    enum class Level { Info, Warning, Error };
    using Sink = std::function<void(Level, std::string_view)>;

    static void Log(std::string_view text) { Write(Level::Info, text); }
    static void LogWarning(std::string_view text) { Write(Level::Warning, text); }
    static void LogError(std::string_view text) { Write(Level::Error, text); }
    static void Write(Level level, std::string_view text);

    // Replaces where lines go (stderr when empty); returns the previous sink.
    static Sink SetSink(Sink sink);
};

}  // namespace kiln
