#pragma once

// Saved records, platform services in a temporary folder and log helpers
// shared by the record and JSON database tests.

#include "core/records/Serializable.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/log/LogCapture.h"
#include "engine/storage/PersistentData.h"
#include "engine/storage/SettingsStore.h"
#include "engine/storage/TextResources.h"
#include "tests/engine/StorageTestSupport.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiln::testing {

// A public field declared by a base class of the record.
class BaseRecord : public Serializable {
    KILN_REFLECT(BaseRecord)

public:
    std::string Inherited;
};
inline KILN_FIELD_TABLE(BaseRecord, Serializable, KILN_FIELD(Inherited))

// The record of the golden example: own fields Language and Count, plus a
// float, and counters for the hooks.
class Settings : public BaseRecord {
    KILN_REFLECT(Settings)

public:
    std::string Language;
    std::int32_t Count = 0;
    float Volume = 0.0f;

    int BeforeSerialize = 0;
    int Serialized = 0;
    int Deserialized = 0;

protected:
    void OnBeforeSerialize() override { ++BeforeSerialize; }
    void OnSerialized() override { ++Serialized; }
    void OnDeserialized() override { ++Deserialized; }
};
inline KILN_FIELD_TABLE(Settings, BaseRecord, KILN_FIELD(Language), KILN_FIELD(Count), KILN_FIELD(Volume))

// Sets the editor fields the way an asset does.
template <typename T>
T MakeRecord(const std::string& name, std::int32_t version = -1, bool readOnly = false) {
    T record;
    engine::JsonObjectSerializer::OverwriteFromJson(
        {{"_name", name}, {"_version", version}, {"_accessMode", readOnly ? 1 : 0}}, record);
    return record;
}

// A persistent data folder and a content folder under one temporary folder.
struct StorageFolders {
    engine::TemporaryFolder Temp;
    engine::PersistentData Data{Temp.Path() / "persistent"};
    engine::TextResources Resources{Temp.Path() / "content"};
    engine::SettingsStore Store{Temp.Path() / "settings.json"};

    std::filesystem::path Content(const std::string& relative) const { return Temp.Path() / "content" / relative; }
};

// True when a line of this kind contains the text (exception lines carry the
// exception's type name in front).
inline bool HasLine(const engine::LogCapture& log, engine::LogType type, const std::string& text) {
    for (const engine::LogLine& line : log.Lines()) {
        if (line.Type == type && line.Message.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace kiln::testing
