#pragma once

#include <optional>
#include <string>

namespace engine {

// Which platform the game runs on. The numbers travel to the back end in
// error reports; the mobile ones are fixed there, the headless build has its own.
enum class RuntimePlatform : int {
    IOS = 8,
    Android = 11,
    LinuxHeadless = 100,
};

// What the device and the installed application tell the game. On this
// machine there is no device to ask, so the values are settings that the
// runner and tests give. Main thread only.
class Device {
public:
    // LinuxHeadless unless set.
    static RuntimePlatform platform();
    static void SetPlatform(RuntimePlatform platform);

    // The application's version text; "0.1.0" unless set.
    static const std::string& applicationVersion();
    static void SetApplicationVersion(std::string version);

    // The device's unique identifier. Throws std::runtime_error while none is
    // set, as a device that cannot tell its id would.
    static std::string deviceUniqueIdentifier();
    static void SetDeviceUniqueIdentifier(std::optional<std::string> identifier);

    // The system's default locale: language ("en") and country ("GB"). Throws
    // std::runtime_error while either is empty.
    static std::string systemLanguage();
    static std::string systemCountry();
    static void SetSystemLocale(std::string language, std::string country);

    // The runtime's current culture name ("en-GB"); empty is the invariant culture.
    static const std::string& currentCultureName();
    static void SetCurrentCultureName(std::string name);

    // The hardware as the quality tiers judge it: model text ("headless"),
    // device type (2 = desktop, the engine's value), system memory in MB
    // (4096) and graphics tier (0 lowest, 2 unless set).
    static const std::string& deviceModel();
    static void SetDeviceModel(std::string model);
    static int deviceType();
    static void SetDeviceType(int type);
    static int systemMemorySize();
    static void SetSystemMemorySize(int megabytes);
    static int graphicsTier();
    static void SetGraphicsTier(int tier);

    // Back to the values above, for tests.
    static void Reset();
};

}  // namespace engine
