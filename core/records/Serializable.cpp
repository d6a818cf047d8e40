/*
 * Drives the saving and loading of a record: it settles the file name, runs the record's hooks
 * around the work and passes the record to its serializer. A serializer must be set before either
 * call, or RequireSerializer throws std::logic_error to the caller. The file name is kept between
 * calls, so a save goes to the name used by the last load.
 */
#include "core/records/Serializable.h"

#include "core/log/Logger.h"
#include "core/records/Serializer.h"
#include "engine/fields/CopyFields.h"
#include "engine/text/CultureInfo.h"
#include "engine/text/Format.h"

#include <stdexcept>

namespace kiln {

// _fileName and mSerializer are not listed, so CopyFields does not carry them into a clone.
KILN_FIELD_TABLE(Serializable, engine::Reflected,
    KILN_SAVED_FIELD(_name),
    KILN_SAVED_FIELD(_version),
    KILN_SAVED_FIELD(_loadPolicy),
    KILN_SAVED_FIELD(_accessMode))

Serializable::~Serializable() = default;

std::unique_ptr<Serializable> Serializable::Instantiate(std::shared_ptr<Serializer> serializer,
                                                        const Serializable& serializable) {
    const engine::FieldTable& table = engine::FieldTable::Of(serializable);
    std::unique_ptr<engine::Reflected> made = table.Create();
    engine::CopyFields(table, serializable, *made);
    // Ownership moves only after the copy, so an exception from CopyFields still frees the new
    // object. The cast holds because the table belongs to the template's exact class, which
    // derives from Serializable.
    std::unique_ptr<Serializable> clone(static_cast<Serializable*>(made.release()));
    clone->mSerializer = std::move(serializer);
    return clone;
}

Serializer& Serializable::RequireSerializer() const {
    if (!mSerializer) {
        throw std::logic_error("serializable " + _name + " has no serializer");
    }
    return *mSerializer;
}

std::string Serializable::FileNameFor(std::string_view fileName) const {
    std::string name(fileName.empty() ? std::string_view(_name) : fileName);
    // Name "Settings" with version 2 gives "Settings_2", and with the default version -1 stays
    // "Settings".
    if (_version >= 0) {
        name = engine::Format(engine::CultureInfo::InvariantCulture(), VersionFormatString, name, _version);
    }
    return name;
}

bool Serializable::Serialize() {
    if (_accessMode == SerializableAccessMode::ReadOnly) {
        Logger::LogWarning("Attempted to serialize ReadOnly serializable " + _name + ".");
        return false;
    }
    Serializer& serializer = RequireSerializer();
    // Saved before any load: the file name the first load would have set, so
    // that the serializer never writes under an empty name.
    if (_fileName.empty()) {
        _fileName = FileNameFor({});
    }
    // Runs before the serializer reads the fields, so the record can fill them from its working
    // data. OnSerialized follows even when the save gives false.
    OnBeforeSerialize();
    const bool saved = serializer.Serialize(*this);
    OnSerialized();
    return saved;
}

bool Serializable::Deserialize(std::string_view fileName) {
    Serializer& serializer = RequireSerializer();
    // Set before the read because the serializers take their path or keys from FileName(). It uses
    // the version held before the load.
    _fileName = FileNameFor(fileName);
    const bool loaded = serializer.Deserialize(*this);
    OnDeserialized();
    return loaded;
}

}  // namespace kiln
