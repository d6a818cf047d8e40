/*
 * Stores a record field by field, each value as JSON text inside a JSON string, driven by the
 * record's field table. Serialize and Deserialize add file access and exception handling around
 * SerializeData and DeserializeData, which work on text alone and let their exceptions through to
 * direct callers.
 */
#include "core/records/PlayFabJsonSerializer.h"

#include "core/log/Logger.h"
#include "core/records/Serializable.h"
#include "core/records/StorageError.h"
#include "engine/json/ClientJsonPlugin.h"

namespace kiln {

std::optional<std::string> PlayFabJsonSerializer::SerializeData(const Serializable& serializable) const {
    switch (_sourceDirectory) {
        case SourceDirectory::PersistentData: break;
        case SourceDirectory::Resources: throw StorageError("Cannot write to the resources folder.");
        // A value outside the two enumerators gives no text, which Serialize reports as false
        // without a log line.
        default: return std::nullopt;
    }
    // Created as an object from the start, so a record with no stored fields still gives the
    // object that DeserializeData requires.
    engine::Json object = engine::Json::object();
    for (const engine::FieldInfo& field : serializable.GetFieldTable().Fields()) {
        if (field.IsPublic() && !field.IsInherited()) {
            // The value is encoded twice: an integer 3 is stored as the string "3", and
            // DeserializeData refuses a bare 3.
            object[field.Name()] = engine::ClientJsonPlugin::SerializeObject(field.Type(), field.Address(serializable));
        }
    }
    return EncodeText(engine::DumpJson(object));
}

void PlayFabJsonSerializer::DeserializeData(Serializable& serializable, std::string_view json) const {
    // Empty text is what ReadSourceText gives when nothing is stored; the fields stay as they are
    // and Deserialize reports true.
    if (json.empty()) {
        return;
    }
    const engine::Json object = engine::ParseJson(DecodeText(std::string(json)));
    if (!object.is_object()) {
        throw StorageError(std::string("expected a JSON object of field texts, found ") + engine::JsonTypeName(object));
    }
    const engine::FieldTable& table = serializable.GetFieldTable();
    for (const auto& [name, value] : object.items()) {
        const engine::FieldInfo* field = table.Find(name);
        // Unknown names are skipped, so a text that still holds a field the record no longer has
        // can be loaded.
        if (field == nullptr || !field->IsPublic()) {
            continue;
        }
        if (!value.is_string()) {
            throw StorageError("member " + name + " holds a " + engine::JsonTypeName(value) +
                               ", not the JSON text of the field's value");
        }
        field->Set(serializable,
                   engine::ClientJsonPlugin::DeserializeBoxed(field->Type(), value.get_ref<const std::string&>()));
    }
}

bool PlayFabJsonSerializer::Serialize(Serializable& serializable) {
    try {
        const std::optional<std::string> text = SerializeData(serializable);
        // Returning before WriteFile leaves a file from an earlier save untouched.
        if (!text.has_value() || text->empty()) {
            return false;
        }
        WriteFile(serializable.FileName(), *text);
        return true;
    } catch (const std::exception& e) {
        Logger::LogException(e);
        return false;
    }
}

bool PlayFabJsonSerializer::Deserialize(Serializable& serializable) {
    try {
        DeserializeData(serializable, ReadSourceText(serializable));
        return true;
    } catch (const std::exception& e) {
        Logger::LogException(e);
        return false;
    }
}

}  // namespace kiln
