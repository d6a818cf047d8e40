/*
 * Holds the folder's path in one process-wide string; a later SetPath shows through references
 * from Path.
 */
#include "engine/device/StreamingAssets.h"

namespace engine {

namespace {
std::string& Folder() {
    static std::string folder = "StreamingAssets";
    return folder;
}
}  // namespace

const std::string& StreamingAssets::Path() { return Folder(); }
void StreamingAssets::SetPath(std::string path) { Folder() = std::move(path); }

}  // namespace engine
