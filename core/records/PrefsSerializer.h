#pragma once

#include "core/records/Serializer.h"

#include <string_view>

namespace engine {
class SettingsStore;
}

namespace kiln {

// Keeps each public field that the record's own class declares as one entry
// of the settings store, keyed "{file name}.{field name}". Text, float and
// int32 fields only: a field of any other type stops the pass with an error.
// The store must outlive the serializer.
class PrefsSerializer final : public Serializer {
public:
    static constexpr std::string_view FilenameFormatString = "{0}.{1}";

    explicit PrefsSerializer(engine::SettingsStore& store) : mStore(store) {}

    // Flushes the store to disk once every field is stored, and not when a
    // field stopped the pass.
    bool Serialize(Serializable& serializable) override;
    // A missing entry gives the empty text or 0.
    bool Deserialize(Serializable& serializable) override;

private:
    engine::SettingsStore& mStore;
};

}  // namespace kiln
