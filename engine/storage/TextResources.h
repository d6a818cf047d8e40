#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/scene/Object.h"

namespace engine {

// A text built into the application; also the asset a text file of the
// content folder loads as (engine/assets).
class TextAsset final : public Object {
public:
    TextAsset() = default;
    TextAsset(std::string name, std::string text) : Object(name), Name(std::move(name)), Text(std::move(text)) {}

    std::string Name;  // the file name without its extension
    std::string Text;  // UTF-8, without a leading signature
};

// The text resources built into the application: the files below one folder
// (content/), each named by its path from there without the extension, so
// "Strings/en" is content/Strings/en.json. Paths use "/" and go through
// Path::JoinChecked, so none reaches outside the folder. Immutable; any thread.
class TextResources {
public:
    explicit TextResources(std::filesystem::path root);

    const std::filesystem::path& Root() const { return mRoot; }

    // The resource at `path`, or null when no file has that name. Throws
    // std::invalid_argument for a path that could leave the folder or that
    // names two files ("en.json" and "en.txt"), and
    // std::filesystem::filesystem_error when the file cannot be read.
    std::shared_ptr<const TextAsset> Load(std::string_view path) const;

private:
    std::filesystem::path mRoot;
};

}  // namespace engine
