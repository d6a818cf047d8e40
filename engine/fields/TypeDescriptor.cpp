/*
 * Holds the parts of the descriptors that need no template: the accessors of linked types, the
 * throwing defaults of kind-specific operations, and the names used in messages. A descriptor
 * class overrides what its kind supports, and a call of another operation lands here and ends in
 * NotA. FieldTable.h is included here and not in the header, because it includes TypeDescriptor.h
 * itself.
 */
#include "engine/fields/TypeDescriptor.h"

#include "engine/fields/FieldTable.h"
#include "engine/util/TypeName.h"

namespace engine {

const TypeDescriptor& TypeDescriptor::Element() const {
    if (mElement == nullptr) {
        NotA("list, map or optional");
    }
    return *mElement;
}

const FieldTable& TypeDescriptor::Record() const {
    if (mRecord == nullptr) {
        NotA("record");
    }
    // Calls the stored function, so the first request may build the table.
    return mRecord();
}

const EnumInfo& TypeDescriptor::Enum() const {
    if (mEnum == nullptr) {
        NotA("enumeration");
    }
    return *mEnum;
}

void TypeDescriptor::NotA(const char* what) const {
    // Name() is virtual, so the message gives the full type, as in "List<int32> is not a map".
    throw std::logic_error(Name() + " is not a " + what);
}

// NotA is declared noreturn, which is why these bodies need no return value.
std::int64_t TypeDescriptor::GetEnumValue(const void*) const { NotA("enumeration"); }
void TypeDescriptor::SetEnumValue(void*, std::int64_t) const { NotA("enumeration"); }
std::size_t TypeDescriptor::Count(const void*) const { NotA("list or map"); }
void TypeDescriptor::Clear(void*) const { NotA("list or map"); }
const void* TypeDescriptor::ListAt(const void*, std::size_t) const { NotA("list"); }
void* TypeDescriptor::ListAt(void*, std::size_t) const { NotA("list"); }
void* TypeDescriptor::ListAppend(void*) const { NotA("list"); }
void TypeDescriptor::MapForEach(const void*, const std::function<void(const std::string&, const void*)>&) const {
    NotA("map");
}
const void* TypeDescriptor::MapFind(const void*, const std::string&) const { NotA("map"); }
void* TypeDescriptor::MapFindOrAdd(void*, const std::string&) const { NotA("map"); }
const void* TypeDescriptor::OptionalValue(const void*) const { NotA("optional"); }
void* TypeDescriptor::OptionalEmplace(void*) const { NotA("optional"); }
void TypeDescriptor::OptionalReset(void*) const { NotA("optional"); }
const Object* TypeDescriptor::GetReference(const void*) const { NotA("reference"); }
bool TypeDescriptor::AcceptsReference(const Object*) const { NotA("reference"); }
void TypeDescriptor::SetReference(void*, Object*) const { NotA("reference"); }

namespace detail {

// Descriptors of enumerations, lists, maps, records, optionals and references override Name() and
// do not use their labels here.
std::string PrimitiveName(TypeKind kind) {
    switch (kind) {
        case TypeKind::Bool: return "bool";
        case TypeKind::Char: return "char";
        case TypeKind::Int8: return "int8";
        case TypeKind::UInt8: return "uint8";
        case TypeKind::Int16: return "int16";
        case TypeKind::UInt16: return "uint16";
        case TypeKind::Int32: return "int32";
        case TypeKind::UInt32: return "uint32";
        case TypeKind::Int64: return "int64";
        case TypeKind::UInt64: return "uint64";
        case TypeKind::Float: return "float";
        case TypeKind::Double: return "double";
        case TypeKind::Text: return "string";
        case TypeKind::DateTime: return "DateTime";
        case TypeKind::TimeSpan: return "TimeSpan";
        case TypeKind::Json: return "Json";
        case TypeKind::Enum: return "enumeration";
        case TypeKind::List: return "List";
        case TypeKind::Map: return "Map";
        case TypeKind::Record: return "record";
        case TypeKind::Optional: return "Optional";
        case TypeKind::Reference: return "Ref";
    }
    // Reached for a number that is no enumerator. With no default label, compilers can warn about
    // a kind without a case.
    return "unknown";
}

// Defined here because the header sees FieldTable as a forward declaration and cannot call into
// it.
std::string RecordName(const FieldTable& table) { return table.TypeName(); }

std::string ReferenceName(const std::type_info& target) { return "Ref<" + TypeName(target) + ">"; }

}  // namespace detail

}  // namespace engine
