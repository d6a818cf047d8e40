#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/Files.h"

namespace engine {

// The application's persistent data folder. Its root is given by whoever
// starts the application (a setting; tests pass a temporary folder), and every
// path the game hands in is relative to it, with "/" separators. Paths are
// resolved through Path::JoinChecked, so none can reach outside the root:
// escaping paths throw std::invalid_argument. Failures of the operating system
// throw std::filesystem::filesystem_error. The object holds no mutable state,
// so any thread may use it.
class PersistentData {
public:
    // Creates the root folder (and its parents) when missing.
    explicit PersistentData(const std::filesystem::path& root);

    const std::filesystem::path& Root() const { return mRoot; }

    // The full path of `relative`, for logs and for libraries that open files
    // themselves.
    std::filesystem::path FullPath(std::string_view relative) const;

    bool FileExists(std::string_view relative) const;
    bool DirectoryExists(std::string_view relative) const;

    // Creates the folder and every missing folder above it; an existing
    // folder is fine.
    void CreateDirectory(std::string_view relative) const;

    // Names of the regular files directly in `folder` whose names match
    // `pattern` ("*" any run of characters, "?" one character), sorted by
    // byte order so that every run lists them alike.
    std::vector<std::string> ListFiles(std::string_view folder, std::string_view pattern) const;

    // Deletes a file; a missing file is not an error, a folder is.
    void DeleteFile(std::string_view relative) const;

    std::filesystem::file_time_type LastWriteTime(std::string_view relative) const;

    std::vector<std::uint8_t> ReadAllBytes(std::string_view relative) const;
    // UTF-8 text; a leading signature is skipped.
    std::string ReadAllText(std::string_view relative) const;

    // Whole-file writes replace the file atomically (see WriteFileAtomic).
    // The file's folder must exist.
    void WriteAllBytes(std::string_view relative, std::span<const std::uint8_t> bytes) const;
    void WriteAllText(std::string_view relative, std::string_view text, Bom bom) const;

private:
    std::filesystem::path mRoot;
};

}  // namespace engine
