/*
 * Each lookup reads from the engine's device object and turns a std::exception thrown there into
 * two log entries and an empty optional, so callers test the result instead of catching.
 */
#include "core/app/PlatformUtils.h"

#include <exception>

#include "core/log/Logger.h"
#include "engine/device/Device.h"

namespace kiln {

// On Android the id is the secure setting "android_id"; the device stand-in
// answers for every platform alike.
std::optional<std::string> PlatformUtils::GetDeviceId() {
    try {
        return engine::Device::deviceUniqueIdentifier();
    } catch (const std::exception& exception) {
        Logger::LogError("Failed to retrieve device id.");
        Logger::LogException(exception);
        return std::nullopt;
    }
}

std::optional<std::string> PlatformUtils::GetDeviceLocale() {
    try {
        // The two parts are joined as they come, so "en" with an empty country would give "en-",
        // not none.
        if (engine::Device::platform() == engine::RuntimePlatform::Android) {
            return engine::Device::systemLanguage() + "-" + engine::Device::systemCountry();
        }
        return engine::Device::currentCultureName();
    } catch (const std::exception& exception) {
        Logger::LogError("Failed to retrieve device locale.");
        Logger::LogException(exception);
        return std::nullopt;
    }
}

}  // namespace kiln
