#pragma once

#include <string_view>

namespace kiln {

// The physics code's one logging path until the application's Logger exists:
// like Logger, it passes the text unchanged to the engine log.
struct PhysicsLog {
    static void Log(std::string_view text);
    static void LogWarning(std::string_view text);
    static void LogError(std::string_view text);
};

}  // namespace kiln
