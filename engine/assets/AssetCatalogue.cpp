/*
 * Scans a content root once, in the constructor, and answers lookups from the table built there.
 * The scan lists the files in byte order, reads the catalogue files into a map of declared
 * addresses and labels, then turns each remaining file into a location. The address map stores
 * positions in the location vector, which no method alters after construction. The pointers handed
 * out by address and scene lookups therefore hold while the catalogue itself stays in place.
 */
#include "engine/assets/AssetCatalogue.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "engine/json/Json.h"
#include "engine/storage/Files.h"
#include "engine/storage/Path.h"

namespace engine {

namespace {

// The length test comes first because the subtraction would wrap for a text shorter than the
// suffix.
bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

[[noreturn]] void Refuse(const std::string& file, const std::string& element, const std::string& problem) {
    throw ContentError(file + ": " + element + ": " + problem);
}

// Only the file name is compared, so a catalogue file counts in any folder.
bool IsCatalogueFile(const std::string& file) {
    return Path::FileName(file) == AssetCatalogue::kCatalogueFile;
}

// Files below the root in byte order of their paths; hidden files and folders
// (a name starting with ".") are not content.
std::vector<std::string> ContentFiles(const std::filesystem::path& root) {
    // The overload with an error code turns a missing root into a ContentError instead of a
    // filesystem exception.
    std::error_code error;
    if (!std::filesystem::is_directory(root, error)) {
        throw ContentError("content root " + root.string() + " is not a folder");
    }
    std::vector<std::string> files;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
         ++it) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name.front() == '.') {
            // Skipping the folder entry alone is not enough: files inside it may have ordinary
            // names and would still be visited.
            if (it->is_directory()) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (it->is_regular_file()) {
            // The generic form has forward slashes on every platform, so paths match those written
            // in catalogue files and sort alike everywhere.
            files.push_back(std::filesystem::relative(it->path(), root).generic_string());
        }
    }
    // Directory iteration has no specified order; location order and conflict messages both depend
    // on this sort.
    std::sort(files.begin(), files.end());
    return files;
}

// What the catalogue files say about one file. An empty Address means none was declared, which is
// unambiguous because the reader refuses empty strings.
struct Declared {
    std::string Address;
    std::vector<std::string> Labels;
};

// `catalogue` is the file's path below the root; the paths it declares are
// below its own folder, and `declared` takes them by their path below the root.
void ReadCatalogueFile(const std::filesystem::path& root, const std::string& catalogue,
                       const std::set<std::string>& present, std::unordered_map<std::string, Declared>& declared) {
    // Keeps the trailing slash: "ui/catalogue.json" gives "ui/" and the root's own file gives "",
    // so a declared path can simply be appended.
    const std::string folder = catalogue.substr(0, catalogue.size() - std::string_view(AssetCatalogue::kCatalogueFile).size());
    // Fixes the file name for the messages below. The call inside needs its qualified name, as the
    // plain one would mean the lambda itself.
    auto Refuse = [&catalogue](const std::string& element, const std::string& problem) {
        ::engine::Refuse(catalogue, element, problem);
    };
    Json json;
    try {
        json = ParseJson(ReadFileText(root / catalogue));
    } catch (const JsonError& e) {
        Refuse("text", e.what());
    }
    if (!json.is_object()) {
        Refuse("document", std::string("expected an object, found ") + JsonTypeName(json));
    }
    // A misspelt member is refused rather than ignored, and this is checked before the version.
    for (const auto& [name, value] : json.items()) {
        if (name != "version" && name != "assets") {
            Refuse("document", "unknown member \"" + name + "\"");
        }
    }
    if (!json.contains("version") || json["version"] != 1) {
        Refuse("version", "must be 1");
    }
    if (!json.contains("assets")) {
        return;
    }
    const Json& assets = json["assets"];
    if (!assets.is_object()) {
        Refuse("assets", std::string("expected an object, found ") + JsonTypeName(assets));
    }
    for (const auto& [path, entry] : assets.items()) {
        const std::string element = "assets[\"" + path + "\"]";
        const std::string file = folder + path;
        // An exact match against the scanned paths, so hidden files and spellings such as
        // "../a.png" are refused too. Catalogue files are in the set and need their own test.
        if (present.count(file) == 0 || IsCatalogueFile(file)) {
            Refuse(element, "no such file under the content root");
        }
        if (!entry.is_object()) {
            Refuse(element, std::string("expected an object, found ") + JsonTypeName(entry));
        }
        // Must precede the insertion below. The root's file can declare "ui/a.png" while the one
        // in "ui" declares "a.png"; both arrive here as "ui/a.png".
        if (declared.count(file) != 0) {
            Refuse(element, "declared by another catalogue file as well");
        }
        // Creates the record even for an empty entry, which then still counts as a declaration
        // when another file names the same path.
        Declared& out = declared[file];
        for (const auto& [name, value] : entry.items()) {
            if (name == "address") {
                if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
                    Refuse(element + ".address", "expected a non-empty string");
                }
                out.Address = value.get<std::string>();
            } else if (name == "labels") {
                if (!value.is_array()) {
                    Refuse(element + ".labels", std::string("expected an array, found ") + JsonTypeName(value));
                }
                for (std::size_t i = 0; i < value.size(); ++i) {
                    const Json& label = value[i];
                    const std::string at = element + ".labels[" + std::to_string(i) + "]";
                    if (!label.is_string() || label.get_ref<const std::string&>().empty()) {
                        Refuse(at, "expected a non-empty string");
                    }
                    if (std::find(out.Labels.begin(), out.Labels.end(), label.get<std::string>()) != out.Labels.end()) {
                        Refuse(at, "label \"" + label.get<std::string>() + "\" is listed twice");
                    }
                    out.Labels.push_back(label.get<std::string>());
                }
            } else {
                Refuse(element, "unknown member \"" + name + "\"");
            }
        }
    }
}

}  // namespace

// With no default label, compilers that check switches can point out a kind added without a name.
const char* AssetKindName(AssetKind kind) {
    switch (kind) {
        case AssetKind::Template: return "template";
        case AssetKind::Scene: return "scene";
        case AssetKind::Data: return "data asset";
        case AssetKind::Texture: return "texture";
        case AssetKind::Text: return "text";
        case AssetKind::Binary: return "binary";
    }
    return "asset";
}

bool ResourceLocation::HasLabel(const std::string& label) const {
    return std::find(Labels.begin(), Labels.end(), label) != Labels.end();
}

// Tries the listed extensions first and falls back to text. "door.scene.json" gives Scene and 11,
// while "door.json" gives Text and 5.
AssetKind AssetCatalogue::KindOf(std::string_view fileName, std::size_t& extensionLength) {
    static constexpr std::pair<const char*, AssetKind> kKinds[] = {
        {".template.json", AssetKind::Template},
        {".scene.json", AssetKind::Scene},
        {".asset.json", AssetKind::Data},
        {".png", AssetKind::Texture},
        {".bytes", AssetKind::Binary},
    };
    for (const auto& [extension, kind] : kKinds) {
        // The name must be longer than the extension, so that cutting it off never leaves an empty
        // name.
        if (EndsWith(fileName, extension) && fileName.size() > std::string_view(extension).size()) {
            extensionLength = std::string_view(extension).size();
            return kind;
        }
    }
    // A name without a dot, or with its only dot in front, keeps its full length.
    const std::size_t dot = fileName.rfind('.');
    extensionLength = dot == std::string_view::npos || dot == 0 ? 0 : fileName.size() - dot;
    return AssetKind::Text;
}

// Works from the file path, so a declared address does not change the name:
// "levels/door.scene.json" is "door" either way.
std::string AssetCatalogue::AssetName(const ResourceLocation& location) {
    std::string name = Path::FileName(location.InternalId);
    std::size_t extension = 0;
    KindOf(name, extension);
    name.resize(name.size() - extension);
    return name;
}

AssetCatalogue::AssetCatalogue(std::filesystem::path root) : mRoot(std::move(root)) {
    std::vector<std::string> files = ContentFiles(mRoot);
    const std::set<std::string> present(files.begin(), files.end());

    // Catalogue files in path order, so the same one is named for a conflict every run.
    std::unordered_map<std::string, Declared> declared;
    // All catalogue files are read before the first location is made, since "ui/a.png" sorts ahead
    // of the "ui/catalogue.json" that may declare it.
    for (const std::string& file : files) {
        if (IsCatalogueFile(file)) ReadCatalogueFile(mRoot, file, present, declared);
    }
    std::erase_if(files, IsCatalogueFile);

    for (const std::string& file : files) {
        ResourceLocation location;
        location.InternalId = file;
        std::size_t extension = 0;
        location.Kind = KindOf(Path::FileName(file), extension);
        // The length comes from the file name but is cut from the whole path: "ui/icon.png"
        // becomes "ui/icon".
        location.PrimaryKey = file.substr(0, file.size() - extension);
        if (auto found = declared.find(file); found != declared.end()) {
            if (!found->second.Address.empty()) {
                location.PrimaryKey = found->second.Address;
            }
            location.Labels = found->second.Labels;
        }
        // The current size is the index this location gets from the push below. On a clash emplace
        // keeps the earlier entry, which supplies the first file for the message. "door.png" and
        // "door.bytes" clash this way unless one declares another address.
        auto [existing, added] = mByAddress.emplace(location.PrimaryKey, mLocations.size());
        if (!added) {
            throw ContentError("two assets have the address \"" + location.PrimaryKey +
                               "\": " + mLocations[existing->second].InternalId + " and " + file);
        }
        mLocations.push_back(std::move(location));
    }
}

const ResourceLocation* AssetCatalogue::Find(std::string_view address) const {
    auto found = mByAddress.find(std::string(address));
    return found == mByAddress.end() ? nullptr : &mLocations[found->second];
}

// Tests each location once, so one whose address and label both equal the key is listed a single
// time. The results are copies, independent of the catalogue.
std::vector<ResourceLocation> AssetCatalogue::Match(const std::string& key, const AssetType& type) const {
    std::vector<ResourceLocation> matches;
    for (const ResourceLocation& location : mLocations) {
        if (type.Matches(location.Kind) && (location.PrimaryKey == key || location.HasLabel(key))) {
            matches.push_back(location);
        }
    }
    return matches;
}

// Scene names need not be unique: "a/door.scene.json" and "b/door.scene.json" both answer to
// "door", so the caller must handle none, one or several.
std::vector<const ResourceLocation*> AssetCatalogue::FindScenes(std::string_view name) const {
    std::vector<const ResourceLocation*> scenes;
    for (const ResourceLocation& location : mLocations) {
        if (location.Kind == AssetKind::Scene && AssetName(location) == name) {
            scenes.push_back(&location);
        }
    }
    return scenes;
}

std::filesystem::path AssetCatalogue::FileOf(const ResourceLocation& location) const {
    return Path::JoinChecked(mRoot.string(), location.InternalId);
}

}  // namespace engine
