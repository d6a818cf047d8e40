#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace engine {
class PersistentData;
}

namespace kiln {

class FileUtils {
public:
    // Writes `data` to `path` below the persistent data folder, replacing the
    // file, with every missing folder above it created first. A failure is
    // logged and gives false.
    static bool Save(const engine::PersistentData& persistentData, std::string_view path,
                     std::span<const std::uint8_t> data);
};

}  // namespace kiln
