#pragma once

#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kiln {

class Serializer;

// A saved record: a data asset whose public fields outlive the run. Game
// records derive from it, add their public fields and a field table whose
// base is Serializable:
//   class Settings : public kiln::Serializable { KILN_REFLECT(Settings) public: std::string Language; };
//   KILN_FIELD_TABLE(Settings, kiln::Serializable, KILN_FIELD(Language))
// The editor-set fields (_name, _version, _loadPolicy, _accessMode) come from
// the record's asset through the engine's object serialiser.
class Serializable : public engine::Reflected {
    KILN_REFLECT(Serializable)

public:
    enum class SerializableLoadPolicy { Manual = 0, Automatic = 1 };
    enum class SerializableAccessMode { ReadWrite = 0, ReadOnly = 1 };

    static constexpr std::string_view VersionFormatString = "{0}_{1}";

    ~Serializable() override;

    // A copy of the template's fields (every field of its table) in a new
    // instance of its exact class, saved through `serializer`. The template's
    // class must be concrete and default-constructible.
    static std::unique_ptr<Serializable> Instantiate(std::shared_ptr<Serializer> serializer,
                                                     const Serializable& serializable);

    // Saves the record under the file name the last Deserialize set (before
    // any, the one the first Deserialize without a name would set). A
    // ReadOnly record is refused with a warning. False when nothing was saved.
    bool Serialize();
    // Loads the record from `fileName`, or from its name when that is empty,
    // followed by "_" and the version when the version is 0 or more.
    // OnDeserialized runs whatever the outcome, so a record can set itself up
    // from its defaults. False when reading failed.
    bool Deserialize(std::string_view fileName = {});

    const std::string& Name() const { return _name; }
    std::int32_t Version() const { return _version; }
    const std::string& FileName() const { return _fileName; }
    SerializableLoadPolicy LoadPolicy() const { return _loadPolicy; }
    SerializableAccessMode AccessMode() const { return _accessMode; }

    const std::shared_ptr<Serializer>& GetSerializer() const { return mSerializer; }
    void SetSerializer(std::shared_ptr<Serializer> serializer) { mSerializer = std::move(serializer); }

protected:
    Serializable() = default;
    Serializable(const Serializable&) = default;
    Serializable& operator=(const Serializable&) = default;

    // Where a record converts between its saved fields and its working data.
    virtual void OnBeforeSerialize() {}
    virtual void OnSerialized() {}
    virtual void OnDeserialized() {}

private:
    Serializer& RequireSerializer() const;
    // `fileName`, or the name when that is empty, with "_" and the version when it is 0 or more.
    std::string FileNameFor(std::string_view fileName) const;

    std::string _name;
    std::int32_t _version = -1;
    std::string _fileName;
    SerializableLoadPolicy _loadPolicy = SerializableLoadPolicy::Manual;
    SerializableAccessMode _accessMode = SerializableAccessMode::ReadWrite;
    std::shared_ptr<Serializer> mSerializer;
};

KILN_ENUM(Serializable::SerializableLoadPolicy, Manual, Automatic)
KILN_ENUM(Serializable::SerializableAccessMode, ReadWrite, ReadOnly)

}  // namespace kiln
