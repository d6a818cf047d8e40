/*
 * Turns names relative to one root folder into full paths and runs file operations on them. Each
 * operation resolves its name through FullPath before it reaches the disk, so a refused name
 * throws with nothing changed. Reads and writes are then handed to the helpers of Files.h, while
 * listing does its own name matching.
 */
#include "engine/storage/PersistentData.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "engine/storage/Path.h"

namespace engine {

namespace {

// "*" matches any run (also empty), "?" exactly one byte, all else itself.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
    // Greedy scan that remembers the latest "*". On a mismatch it returns there and lets that star
    // take one more byte, so earlier stars need no second try. With name "aab" and pattern "*ab",
    // the star first takes nothing, "a" matches, then "a" against "b" fails; the star takes one
    // byte and "ab" matches the rest.
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern may only be stars, which match nothing.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace

// Made absolute once, so a later change of the working directory does not move the root.
PersistentData::PersistentData(const std::filesystem::path& root) : mRoot(std::filesystem::absolute(root)) {
    std::filesystem::create_directories(mRoot);
}

// An empty `relative` gives the root itself, so it can be listed like any other folder.
std::filesystem::path PersistentData::FullPath(std::string_view relative) const {
    return std::filesystem::path(Path::JoinChecked(mRoot.string(), relative));
}

bool PersistentData::FileExists(std::string_view relative) const {
    // With an error_code a failed query answers false instead of throwing; an escaping path still
    // throws from FullPath.
    std::error_code error;
    return std::filesystem::is_regular_file(FullPath(relative), error);
}

bool PersistentData::DirectoryExists(std::string_view relative) const {
    std::error_code error;
    return std::filesystem::is_directory(FullPath(relative), error);
}

void PersistentData::CreateDirectory(std::string_view relative) const {
    std::filesystem::create_directories(FullPath(relative));
}

std::vector<std::string> PersistentData::ListFiles(std::string_view folder, std::string_view pattern) const {
    if (pattern.find('/') != std::string_view::npos || pattern.find('\0') != std::string_view::npos) {
        throw std::invalid_argument("file pattern \"" + std::string(pattern) + "\" must be a plain name");
    }
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(FullPath(folder))) {
        // An entry whose type cannot be determined is skipped, and the listing goes on.
        std::error_code error;
        if (!entry.is_regular_file(error)) {
            continue;
        }
        std::string name = entry.path().filename().string();
        if (MatchesPattern(name, pattern)) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

void PersistentData::DeleteFile(std::string_view relative) const {
    const std::filesystem::path path = FullPath(relative);
    if (::unlink(path.c_str()) != 0) {
        // Saved at once, because building the exception may itself change errno.
        const int error = errno;
        if (error != ENOENT) {
            throw std::filesystem::filesystem_error("cannot delete file", path,
                                                    std::error_code(error, std::generic_category()));
        }
    }
}

std::filesystem::file_time_type PersistentData::LastWriteTime(std::string_view relative) const {
    return std::filesystem::last_write_time(FullPath(relative));
}

std::vector<std::uint8_t> PersistentData::ReadAllBytes(std::string_view relative) const {
    return ReadFileBytes(FullPath(relative));
}

std::string PersistentData::ReadAllText(std::string_view relative) const {
    return ReadFileText(FullPath(relative));
}

void PersistentData::WriteAllBytes(std::string_view relative, std::span<const std::uint8_t> bytes) const {
    WriteFileAtomic(FullPath(relative), bytes);
}

void PersistentData::WriteAllText(std::string_view relative, std::string_view text, Bom bom) const {
    WriteFileTextAtomic(FullPath(relative), text, bom);
}

}  // namespace engine
