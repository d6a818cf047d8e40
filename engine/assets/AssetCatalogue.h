#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/AssetTypes.h"

namespace engine {

// Every asset under a content root: one location per file, in byte order of
// the file paths, so every run lists them alike. A file's address is its path
// without the extension of its kind (docs/content-formats.md) unless a
// catalogue file (catalogue.json, at the root or in any folder, declaring the
// files below its own folder) declares another, and its labels come from that
// file too. Throws ContentError, naming the file and the element, for a
// malformed catalogue file, an entry for a file that does not exist, a file
// declared by two catalogue files, and two assets with one address. Immutable.
class AssetCatalogue {
public:
    static constexpr const char* kCatalogueFile = "catalogue.json";

    explicit AssetCatalogue(std::filesystem::path root);

    const std::filesystem::path& Root() const { return mRoot; }
    const std::vector<ResourceLocation>& Locations() const { return mLocations; }

    // The asset at this address, or null.
    const ResourceLocation* Find(std::string_view address) const;
    // Every asset whose address is `key` or that carries `key` as a label,
    // of a kind that can be a `type`, in catalogue order.
    std::vector<ResourceLocation> Match(const std::string& key, const AssetType& type) const;
    // The scene assets whose scene name (the file name without ".scene.json")
    // is `name`, in catalogue order.
    std::vector<const ResourceLocation*> FindScenes(std::string_view name) const;

    std::filesystem::path FileOf(const ResourceLocation& location) const;

    // The file's kind and the length of its kind's extension (".template.json",
    // ".png", or the last "." part of any other name; 0 when it has none).
    static AssetKind KindOf(std::string_view fileName, std::size_t& extensionLength);
    // The name an asset's object takes: its file name without the extension.
    static std::string AssetName(const ResourceLocation& location);

private:
    std::filesystem::path mRoot;
    std::vector<ResourceLocation> mLocations;
    std::unordered_map<std::string, std::size_t> mByAddress;
};

}  // namespace engine
