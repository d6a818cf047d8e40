/*
 * Finds a program's content folder from the location of its own file. LocateOwnContent gets that
 * file from ExecutablePath, passes it to LocateContent and turns an empty answer into an
 * exception. LocateContent itself reports a miss only through the empty path.
 */
#include "engine/storage/ContentLocation.h"

#include <stdexcept>
#include <system_error>

namespace engine {

std::filesystem::path ExecutablePath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw std::runtime_error("the program's own path is unknown (/proc/self/exe: " + error.message() + ")");
    }
    return path;
}

std::filesystem::path LocateContent(const std::filesystem::path& executable,
                                    const std::filesystem::path& installRelative,
                                    const std::filesystem::path& buildTreeContent) {
    std::error_code error;
    // An empty relative path would name the program's own folder, which exists, and the build tree
    // would never be tried.
    if (!installRelative.empty()) {
        // For example, /opt/app/bin/run with ../share/app gives /opt/app/share/app.
        const std::filesystem::path installed = (executable.parent_path() / installRelative).lexically_normal();
        // With the error argument, a folder that cannot be examined counts as absent and the
        // search goes on.
        if (std::filesystem::is_directory(installed, error)) {
            return installed;
        }
    }
    if (!buildTreeContent.empty() && std::filesystem::is_directory(buildTreeContent, error)) {
        return buildTreeContent;
    }
    return {};
}

std::filesystem::path LocateOwnContent(const std::filesystem::path& installRelative,
                                       const std::filesystem::path& buildTreeContent) {
    const std::filesystem::path executable = ExecutablePath();
    std::filesystem::path found = LocateContent(executable, installRelative, buildTreeContent);
    if (found.empty()) {
        throw std::runtime_error("no content folder: neither " +
                                 (executable.parent_path() / installRelative).lexically_normal().string() +
                                 " nor " + buildTreeContent.string() + " is a folder (--content names one)");
    }
    return found;
}

}  // namespace engine
