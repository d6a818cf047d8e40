#pragma once

#include <string>
#include <vector>

namespace engine {

// The device's web browser. There is none on this machine: the addresses
// the game asks to open are kept, in order, for the runner and tests to read.
// Main thread only.
class SystemBrowser {
public:
    static void OpenURL(const std::string& url);
    static const std::vector<std::string>& OpenedURLs();
    static void Reset();
};

}  // namespace engine
