/*
 * Gives checked access to the fields of a Reflected object, and fills and searches the table. A
 * FieldInfo reaches its member in two steps: the table casts the object to its class, then the
 * stored address function picks the member. The header's constructors add fields through AddField,
 * those of the base first.
 */
#include "engine/fields/FieldTable.h"

#include <stdexcept>

namespace engine {

void* FieldInfo::Address(Reflected& object) const { return mAddress(mTable->Cast(object)); }

const void* FieldInfo::Address(const Reflected& object) const {
    return mAddress(const_cast<void*>(mTable->Cast(object)));
}

void FieldInfo::Set(Reflected& object, const std::any& value) const {
    // The match is exact, with no conversion: an int box does not fit a double field. An empty box
    // is refused as well.
    if (!value.has_value() || std::type_index(value.type()) != mType->TypeId()) {
        throw std::invalid_argument("field " + mName + " of " + mTable->TypeName() + " holds " + mType->Name() +
                                    "; the value given is of another type");
    }
    mType->Unbox(value, Address(object));
}

void FieldInfo::CheckType(std::type_index type) const {
    if (type != mType->TypeId()) {
        throw std::invalid_argument("field " + mName + " of " + mTable->TypeName() + " holds " + mType->Name() +
                                    ", not the type asked for");
    }
}

const FieldTable& FieldTable::Of(const Reflected& object) {
    const FieldTable& table = object.GetFieldTable();
    // A class without KILN_REFLECT inherits its base's GetFieldTable, so the table's class must be
    // compared with the object's runtime type.
    if (!table.IsExactTypeOf(object)) {
        throw std::logic_error(std::string("a class derived from ") + table.TypeName() + " (" + typeid(object).name() +
                               ") has no field table of its own: KILN_REFLECT is missing in it");
    }
    return table;
}

const FieldInfo* FieldTable::Find(std::string_view name) const {
    for (const FieldInfo& field : mFields) {
        if (field.Name() == name) {
            return &field;
        }
    }
    return nullptr;
}

std::unique_ptr<Reflected> FieldTable::Create() const {
    if (!mCreate) {
        throw std::logic_error(mTypeName + " cannot be created: it is abstract or has no default constructor");
    }
    return mCreate();
}

void* FieldTable::Cast(Reflected& object) const {
    // The cast of a value record's table returns null, so such a table refuses every Reflected
    // object.
    void* cast = mCast(&object);
    if (cast == nullptr) {
        throw std::invalid_argument(std::string("the object (") + typeid(object).name() + ") is not a " + mTypeName);
    }
    return cast;
}

std::string FieldTable::ShortName(std::string_view name) {
    const auto colons = name.rfind("::");
    return std::string(colons == std::string_view::npos ? name : name.substr(colons + 2));
}

void FieldTable::AddField(std::string name, const TypeDescriptor* type, FieldAccess access, bool inherited,
                          std::function<void*(void*)> address) {
    // Base fields are already in the list, so a derived class cannot reuse one of their names.
    if (Find(name) != nullptr) {
        throw std::logic_error("field table of " + mTypeName + " lists " + name + " twice");
    }
    mFields.push_back(FieldInfo(this, std::move(name), type, access, inherited, std::move(address)));
}

}  // namespace engine
