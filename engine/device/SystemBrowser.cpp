/*
 * Appends each address to a process-wide list, repeats included; the reference from OpenedURLs
 * follows later calls and Reset.
 */
#include "engine/device/SystemBrowser.h"

namespace engine {

namespace {
std::vector<std::string>& Opened() {
    static std::vector<std::string> opened;
    return opened;
}
}  // namespace

void SystemBrowser::OpenURL(const std::string& url) { Opened().push_back(url); }
const std::vector<std::string>& SystemBrowser::OpenedURLs() { return Opened(); }
void SystemBrowser::Reset() { Opened().clear(); }

}  // namespace engine
