/*
 * Maps platform values to the names used in messages.
 */
#include "engine/device/PlatformName.h"

#include <string>

namespace engine {

std::string RuntimePlatformName(RuntimePlatform platform) {
    switch (platform) {
        case RuntimePlatform::IOS: return "IOS";
        case RuntimePlatform::Android: return "Android";
        case RuntimePlatform::LinuxHeadless: return "LinuxHeadless";
    }
    // Reached by a value outside the enumerators: 7 gives "7".
    return std::to_string(static_cast<int>(platform));
}

}  // namespace engine
