#pragma once

#include "core/records/JsonSourceSerializer.h"

namespace kiln {

// Keeps a record as one JSON text file of its saved fields, as the engine's
// object serialiser renders them (those of Serializable included), or reads
// it from a text resource. Resources cannot be written.
class JsonFileSerializer final : public JsonSourceSerializer {
public:
    JsonFileSerializer(const engine::PersistentData& persistentData, const engine::TextResources& resources,
                       SourceDirectory sourceDirectory = SourceDirectory::PersistentData, std::string path = {},
                       bool base64 = false)
        : JsonSourceSerializer(persistentData, resources, sourceDirectory, std::move(path), base64) {}

    bool Serialize(Serializable& serializable) override;
    // Fields the text does not mention keep their values; the access mode
    // always keeps its own.
    bool Deserialize(Serializable& serializable) override;
};

}  // namespace kiln
