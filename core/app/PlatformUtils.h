#pragma once

#include <optional>
#include <string>

namespace kiln {

// What the game asks of the platform.
class PlatformUtils {
public:
    PlatformUtils() = delete;

    // The device's id, or none (logged as "Failed to retrieve device id."
    // followed by the exception) when the device cannot tell it.
    static std::optional<std::string> GetDeviceId();
    // On Android the system locale as language "-" country ("en-GB");
    // elsewhere the name of the runtime's current culture. None (logged) when
    // it cannot be read.
    static std::optional<std::string> GetDeviceLocale();
};

}  // namespace kiln
