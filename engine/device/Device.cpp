/*
 * Keeps the device's settings in one process-wide DeviceState, which the static getters read and
 * the setters overwrite. Setters accept any value; the identifier, language and country are
 * checked only when they are read, and throw if missing.
 */
#include "engine/device/Device.h"

#include <stdexcept>
#include <utility>

namespace engine {
namespace {

// The member initialisers are the defaults, and Reset returns to them by assigning a fresh object.
struct DeviceState {
    RuntimePlatform Platform = RuntimePlatform::LinuxHeadless;
    std::string ApplicationVersion = "0.1.0";
    // Starts unset, so reading the identifier throws until one is given.
    std::optional<std::string> DeviceUniqueIdentifier;
    std::string SystemLanguage = "en";
    std::string SystemCountry = "GB";
    std::string CurrentCultureName = "en-GB";
    std::string DeviceModel = "headless";
    int DeviceType = 2;
    int SystemMemorySize = 4096;
    int GraphicsTier = 2;
};

// Built on first use, so code that runs during static initialisation can already call Device.
DeviceState& State() {
    static DeviceState state;
    return state;
}

}  // namespace

// The reference is to the live setting, so a later SetDeviceModel or Reset shows through it; copy
// the text to keep it.
const std::string& Device::deviceModel() { return State().DeviceModel; }
void Device::SetDeviceModel(std::string model) { State().DeviceModel = std::move(model); }
int Device::deviceType() { return State().DeviceType; }
void Device::SetDeviceType(int type) { State().DeviceType = type; }
int Device::systemMemorySize() { return State().SystemMemorySize; }
void Device::SetSystemMemorySize(int megabytes) { State().SystemMemorySize = megabytes; }
int Device::graphicsTier() { return State().GraphicsTier; }
void Device::SetGraphicsTier(int tier) { State().GraphicsTier = tier; }

RuntimePlatform Device::platform() { return State().Platform; }
void Device::SetPlatform(RuntimePlatform platform) { State().Platform = platform; }

const std::string& Device::applicationVersion() { return State().ApplicationVersion; }
void Device::SetApplicationVersion(std::string version) { State().ApplicationVersion = std::move(version); }

std::string Device::deviceUniqueIdentifier() {
    const auto& identifier = State().DeviceUniqueIdentifier;
    // An empty identifier counts as none, just like an unset one.
    if (!identifier || identifier->empty()) {
        throw std::runtime_error("Device: no device identifier is available");
    }
    return *identifier;
}

void Device::SetDeviceUniqueIdentifier(std::optional<std::string> identifier) {
    State().DeviceUniqueIdentifier = std::move(identifier);
}

std::string Device::systemLanguage() {
    if (State().SystemLanguage.empty()) {
        throw std::runtime_error("Device: the system locale has no language");
    }
    return State().SystemLanguage;
}

std::string Device::systemCountry() {
    if (State().SystemCountry.empty()) {
        throw std::runtime_error("Device: the system locale has no country");
    }
    return State().SystemCountry;
}

// Either part may be empty here. With "en" and an empty country, systemLanguage still returns "en"
// while systemCountry throws.
void Device::SetSystemLocale(std::string language, std::string country) {
    State().SystemLanguage = std::move(language);
    State().SystemCountry = std::move(country);
}

const std::string& Device::currentCultureName() { return State().CurrentCultureName; }
void Device::SetCurrentCultureName(std::string name) { State().CurrentCultureName = std::move(name); }

// Assigns into the same object, so references handed out earlier stay valid and now read the
// defaults.
void Device::Reset() { State() = DeviceState(); }

}  // namespace engine
