/*
 * Maps a record's fields to separate entries of a settings store. Both directions walk the same
 * field table with the same filter and key, and switch on the field's type, so a type added to one
 * switch must be added to the other. Exceptions end the pass, are logged and become false.
 */
#include "core/records/PrefsSerializer.h"

#include "core/log/Logger.h"
#include "core/records/Serializable.h"
#include "core/records/StorageError.h"
#include "engine/storage/SettingsStore.h"
#include "engine/text/CultureInfo.h"
#include "engine/text/Format.h"

#include <cstdint>
#include <string>

namespace kiln {

namespace {

// File name "Settings_2" and field "Volume" give the key "Settings_2.Volume". Saving and loading
// share this function, so a changed format, record name, version or field name no longer finds the
// entries stored before.
std::string KeyOf(const Serializable& serializable, const engine::FieldInfo& field) {
    return engine::Format(engine::CultureInfo::InvariantCulture(), PrefsSerializer::FilenameFormatString,
                          serializable.FileName(), field.Name());
}

// Throws out of the field loop, so the fields after the unsupported one are not handled.
[[noreturn]] void Unsupported(const std::string& key, const engine::FieldInfo& field) {
    throw StorageError(key + " has unspported type " + field.Type().Name() + ".");
}

// Only the fields the record's own class declares, and only public ones.
bool IsStored(const engine::FieldInfo& field) { return field.IsPublic() && !field.IsInherited(); }

}  // namespace

bool PrefsSerializer::Serialize(Serializable& serializable) {
    try {
        for (const engine::FieldInfo& field : serializable.GetFieldTable().Fields()) {
            if (!IsStored(field)) {
                continue;
            }
            const std::string key = KeyOf(serializable, field);
            // Entries are set one by one: if the third field has an unsupported type, the first
            // two are already in the store when the pass stops.
            switch (field.Type().Kind()) {
                case engine::TypeKind::Text: mStore.SetString(key, field.Value<std::string>(serializable)); break;
                case engine::TypeKind::Float: mStore.SetFloat(key, field.Value<float>(serializable)); break;
                case engine::TypeKind::Int32: mStore.SetInt(key, field.Value<std::int32_t>(serializable)); break;
                default: Unsupported(key, field);
            }
        }
        // One flush after the loop covers the entries of the whole record.
        mStore.Flush();
        return true;
    } catch (const std::exception& e) {
        Logger::LogException(e);
        return false;
    }
}

bool PrefsSerializer::Deserialize(Serializable& serializable) {
    try {
        for (const engine::FieldInfo& field : serializable.GetFieldTable().Fields()) {
            if (!IsStored(field)) {
                continue;
            }
            const std::string key = KeyOf(serializable, field);
            switch (field.Type().Kind()) {
                // Value gives access to the field inside the record, so the assignment changes it
                // directly. A missing entry replaces the field's current value too: an integer
                // preset to 5 becomes 0.
                case engine::TypeKind::Text: field.Value<std::string>(serializable) = mStore.GetString(key, ""); break;
                case engine::TypeKind::Float: field.Value<float>(serializable) = mStore.GetFloat(key, 0.0f); break;
                case engine::TypeKind::Int32: field.Value<std::int32_t>(serializable) = mStore.GetInt(key, 0); break;
                // Fields before this one already hold their loaded values and keep them when the
                // pass stops.
                default: Unsupported(key, field);
            }
        }
        return true;
    } catch (const std::exception& e) {
        Logger::LogException(e);
        return false;
    }
}

}  // namespace kiln
