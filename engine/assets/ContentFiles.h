#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetTypes.h"
#include "engine/assets/DataAsset.h"
#include "engine/json/Json.h"
#include "engine/scene/GameObject.h"

namespace engine::detail {

// The readers of the JSON content files (docs/content-formats.md). Every
// fault of a file is a ContentError naming the file and the element
// ("UI/Menu.template.json: root.children[1].components[0] (Label): ...");
// nothing of a file that fails is left behind.

// One parsed content file; Path is its path under the content root.
struct ContentFile {
    std::string Path;
    Json Document;
};

ContentFile ReadContentFile(const std::filesystem::path& file, const std::string& shownPath);

// Resolves {"asset": address} inside a file: the loaded asset, taking a use
// of it on behalf of the asset being built, or null with `error` set.
using AssetLookup = std::function<Object*(const std::string& address, std::string& error)>;

// The objects of a template (its one root) or a scene (its roots), built in
// the template store: no hook has run on them. Component fields are set
// through the components' field tables; {"ref": id} names an object or
// component of the same file.
std::vector<GameObject*> BuildObjectTree(const ContentFile& file, AssetKind kind, const std::string& defaultRootName,
                                         const AssetLookup& assets);

// A data asset of the class the file names, its fields set and OnEnable run.
std::unique_ptr<DataAsset> BuildDataAsset(const ContentFile& file, const std::string& defaultName,
                                          const AssetLookup& assets);

}  // namespace engine::detail
