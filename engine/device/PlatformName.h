#pragma once

#include "engine/device/Device.h"

namespace engine {

// The platform's name as messages show it: "IOS", "Android", "LinuxHeadless";
// the number for a value outside the list.
std::string RuntimePlatformName(RuntimePlatform platform);

}  // namespace engine
