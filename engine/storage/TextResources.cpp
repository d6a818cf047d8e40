/*
 * Finds a text by its name without extension, by scanning the one folder its path points into.
 * Nothing is cached: each successful Load reads the file again and returns a new TextAsset.
 */
#include "engine/storage/TextResources.h"

#include "engine/storage/Files.h"
#include "engine/storage/Path.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace engine {

TextResources::TextResources(std::filesystem::path root) : mRoot(std::move(root)) {}

std::shared_ptr<const TextAsset> TextResources::Load(std::string_view path) const {
    const std::string full = Path::JoinChecked(mRoot.string(), path);
    const std::string name = Path::FileName(path);
    // An empty path or one ending in "/" names no file.
    if (name.empty()) {
        return nullptr;
    }
    const std::filesystem::path folder = std::filesystem::path(full).parent_path();

    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return nullptr;
    }
    std::vector<std::filesystem::path> matches;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // stem() drops only the last extension, so "a.b.json" is found as "a.b".
        if (entry.is_regular_file() && entry.path().stem().string() == name) {
            matches.push_back(entry.path());
        }
    }
    if (matches.empty()) {
        return nullptr;
    }
    if (matches.size() > 1) {
        // Directory order is unspecified; sorting makes the message name the same two files each
        // time.
        std::sort(matches.begin(), matches.end());
        throw std::invalid_argument("resource \"" + std::string(path) + "\" is ambiguous: " +
                                    matches[0].filename().string() + " and " + matches[1].filename().string());
    }
    return std::make_shared<TextAsset>(name, ReadFileText(matches.front()));
}

}  // namespace engine
