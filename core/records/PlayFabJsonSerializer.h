#pragma once

#include "core/records/JsonSourceSerializer.h"

#include <optional>
#include <string>
#include <string_view>

namespace kiln {

// Keeps a record as one JSON object of field name to a JSON string holding
// the field's value as the client library's JSON plug-in writes it:
//   {"Language":"\"en\"","Count":"3"}
// in a file under the persistent data folder or in a text resource.
// Resources cannot be written.
class PlayFabJsonSerializer final : public JsonSourceSerializer {
public:
    PlayFabJsonSerializer(const engine::PersistentData& persistentData, const engine::TextResources& resources,
                          SourceDirectory sourceDirectory = SourceDirectory::PersistentData, std::string path = {},
                          bool base64 = false)
        : JsonSourceSerializer(persistentData, resources, sourceDirectory, std::move(path), base64) {}

    bool Serialize(Serializable& serializable) override;
    bool Deserialize(Serializable& serializable) override;

    // The text to write: the public fields the record's own class declares
    // (an absent value gives the text null). Throws StorageError for the
    // resources source; none for a source it does not know.
    std::optional<std::string> SerializeData(const Serializable& serializable) const;
    // Applies the members of `json` in text order to the public fields of
    // that name (own or inherited); other members are ignored. Each value
    // must be a JSON string holding the field's JSON text: anything else
    // throws, and the members before it stay applied.
    void DeserializeData(Serializable& serializable, std::string_view json) const;
};

}  // namespace kiln
