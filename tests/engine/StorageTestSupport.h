/*
 * Makes a uniquely named scratch folder on construction and deletes the whole tree on destruction,
 * so a test can write files there.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace engine {

// A fresh folder under the system temporary folder, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kiln-storage-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters in place, so pattern must be
        // writable and holds the real path afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        mPath = pattern;
    }
    // A copy would delete the same folder a second time, while the original may still be using it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        // With an error_code, a failed removal is dropped instead of being thrown out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

}  // namespace engine
