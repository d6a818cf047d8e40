/*
 * Writes a block of bytes into persistent storage in two steps, the folder first and then the
 * content, and turns a standard exception from either step into two log lines and a false result.
 */
#include "core/records/FileUtils.h"

#include "core/log/Logger.h"
#include "engine/storage/Path.h"
#include "engine/storage/PersistentData.h"
#include "engine/text/CultureInfo.h"
#include "engine/text/Format.h"

#include <exception>
#include <string>

namespace kiln {

bool FileUtils::Save(const engine::PersistentData& persistentData, std::string_view path,
                     std::span<const std::uint8_t> data) {
    try {
        const std::string folder = engine::Path::DirectoryName(path);
        // A bare name such as "save.bin" has no folder part, so there is nothing to create.
        if (!folder.empty()) {
            persistentData.CreateDirectory(folder);
        }
        persistentData.WriteAllBytes(path, data);
        return true;
    } catch (const std::exception& e) {
        Logger::Log("Could not save file: " + std::string(path));
        Logger::Log(engine::Format(engine::CultureInfo::InvariantCulture(), "Exception: {0}", e.what()));
        return false;
    }
}

}  // namespace kiln
