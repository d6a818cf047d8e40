/*
 * Converts between a whole record and one JSON text, while the base class handles location, Base64
 * form and file access. Saving renders, encodes and writes; loading reads, decodes, parses and
 * overwrites the record in place. Both directions log a standard exception and report it as false.
 */
#include "core/records/JsonFileSerializer.h"

#include "core/log/Logger.h"
#include "core/records/Serializable.h"
#include "core/records/StorageError.h"
#include "engine/json/Json.h"
#include "engine/json/JsonObjectSerializer.h"

namespace kiln {

bool JsonFileSerializer::Serialize(Serializable& serializable) {
    try {
        if (_sourceDirectory != SourceDirectory::PersistentData) {
            throw StorageError("Cannot write to the resources folder.");
        }
        WriteFile(serializable.FileName(), EncodeText(engine::JsonObjectSerializer::Render(serializable)));
        return true;
    } catch (const std::exception& e) {
        Logger::LogException(e);
        return false;
    }
}

bool JsonFileSerializer::Deserialize(Serializable& serializable) {
    try {
        const std::string text = ReadSourceText(serializable);
        // Nothing stored counts as success: the record keeps the values it already has.
        if (text.empty()) {
            return true;
        }
        // The access mode is the code's, not the file's: an edited file must
        // not make a read-only record writable.
        engine::Json json = engine::ParseJson(DecodeText(text));
        // Only an object has members to erase; other JSON goes on to OverwriteFromJson as it is.
        if (json.is_object()) {
            json.erase("_accessMode");
        }
        engine::JsonObjectSerializer::OverwriteFromJson(json, serializable);
        return true;
    } catch (const std::exception& e) {
        Logger::LogException(e);
        return false;
    }
}

}  // namespace kiln
