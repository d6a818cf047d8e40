/*
 * Locates, reads and writes the text of a record for the serializers built on it. File and
 * resource paths both go through JoinFileName, so one name check covers them. Reading picks the
 * resource or the file by _sourceDirectory and returns the text still in its stored form; the
 * caller decodes it afterwards, just as it encodes before WriteFile.
 */
#include "core/records/JsonSourceSerializer.h"

#include "core/log/Logger.h"
#include "core/records/Serializable.h"
#include "engine/storage/Path.h"
#include "engine/storage/PersistentData.h"
#include "engine/storage/TextResources.h"
#include "engine/text/Base64.h"
#include "engine/text/Utf8.h"

#include <stdexcept>

namespace kiln {

namespace {

// The file name as one path segment below _path.
std::string JoinFileName(const std::string& folder, std::string_view fileName, std::string_view extension) {
    // The name must stay a single segment: "a/b" or ".." would lead to another folder, and an
    // empty name would leave nothing but the folder and the extension.
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string_view::npos) {
        throw std::invalid_argument("record file name \"" + std::string(fileName) +
                                    "\" refused: it must be one plain file name");
    }
    return engine::Path::JoinChecked(folder, std::string(fileName) + std::string(extension));
}

}  // namespace

JsonSourceSerializer::JsonSourceSerializer(const engine::PersistentData& persistentData,
                                           const engine::TextResources& resources, SourceDirectory sourceDirectory,
                                           std::string path, bool base64)
    : _sourceDirectory(sourceDirectory), _path(std::move(path)), _base64(base64), mPersistentData(persistentData),
      mResources(resources) {}

std::string JsonSourceSerializer::FilePath(std::string_view fileName) const {
    return JoinFileName(_path, fileName, _base64 ? std::string_view() : JsonExtension);
}

std::string JsonSourceSerializer::CreateWritePath(std::string_view fileName) const {
    std::string path = FilePath(fileName);
    // A file that exists proves its folder exists, so the folder is created just for a first
    // write.
    if (!mPersistentData.FileExists(path)) {
        const std::string folder = engine::Path::DirectoryName(path);
        if (!folder.empty()) {
            mPersistentData.CreateDirectory(folder);
        }
    }
    return path;
}

std::string JsonSourceSerializer::ResourcePath(std::string_view fileName) const {
    return JoinFileName(_path, fileName, {});
}

std::string JsonSourceSerializer::ReadSourceText(const Serializable& serializable) const {
    if (_sourceDirectory == SourceDirectory::Resources) {
        std::shared_ptr<const engine::TextAsset> asset = mResources.Load(ResourcePath(serializable.FileName()));
        // A missing resource gives empty text instead of an exception, and the derived serializers
        // take that as nothing to load.
        if (asset == nullptr) {
            Logger::Log("No resource file to load at: " + _path);
            return {};
        }
        return asset->Text;
    }
    const std::string path = FilePath(serializable.FileName());
    if (!mPersistentData.FileExists(path)) {
        Logger::Log("No existing file to load at: " + mPersistentData.FullPath(path).string());
        return {};
    }
    return mPersistentData.ReadAllText(path);
}

std::string JsonSourceSerializer::EncodeText(std::string text) const {
    return _base64 ? engine::Base64Encode(text) : text;
}

std::string JsonSourceSerializer::DecodeText(std::string text) const {
    // In Base64 form a signature can sit inside the encoded bytes, where it shows up only after
    // decoding, so it is stripped here.
    return _base64 ? std::string(engine::StripUtf8Bom(engine::Base64DecodeToString(text))) : text;
}

void JsonSourceSerializer::WriteFile(std::string_view fileName, std::string_view text) const {
    // The source is not checked here: the derived serializers refuse Resources before they call
    // this. The signature is written in front of the text as given, so in Base64 form it stands
    // outside the encoded part.
    mPersistentData.WriteAllText(CreateWritePath(fileName), text, engine::Bom::With);
}

}  // namespace kiln
