#pragma once

#include "core/records/Serializer.h"

#include <string>
#include <string_view>

namespace engine {
class PersistentData;
class TextResources;
}  // namespace engine

namespace kiln {

// What JsonFileSerializer and PlayFabJsonSerializer share: where a record's
// text lives (a file under the persistent data folder, or a text resource
// built into the application), the optional Base64 form, and the reading of
// that text. The two services must outlive the serializer.
class JsonSourceSerializer : public Serializer {
public:
    enum class SourceDirectory { PersistentData = 0, Resources = 1 };

    static constexpr std::string_view JsonExtension = ".json";

    // The record's file below the persistent data folder: _path, then the
    // file name and ".json" (no extension in Base64 form). Throws
    // std::invalid_argument unless the file name is one plain name (not
    // empty, "." or "..", no "/" or NUL), since file names are
    // built from device and player ids and must not reach another folder.
    std::string FilePath(std::string_view fileName) const;
    // FilePath, with its folder created when no file exists there yet.
    std::string CreateWritePath(std::string_view fileName) const;
    // The resource path: _path joined with the file name, no extension.
    std::string ResourcePath(std::string_view fileName) const;

protected:
    JsonSourceSerializer(const engine::PersistentData& persistentData, const engine::TextResources& resources,
                         SourceDirectory sourceDirectory, std::string path, bool base64);

    // The stored text of the record's file or resource, without its UTF-8
    // signature; empty, after an information line, when there is none.
    std::string ReadSourceText(const Serializable& serializable) const;
    // Base64 of the text's UTF-8 bytes when _base64 is set, else the text.
    std::string EncodeText(std::string text) const;
    // The reverse; std::invalid_argument for bad Base64.
    std::string DecodeText(std::string text) const;
    void WriteFile(std::string_view fileName, std::string_view text) const;

    const SourceDirectory _sourceDirectory;
    const std::string _path;
    const bool _base64;

private:
    const engine::PersistentData& mPersistentData;
    const engine::TextResources& mResources;
};

}  // namespace kiln
