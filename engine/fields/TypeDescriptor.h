/*
 * Maps a C++ type at compile time to a TypeKind and to one shared descriptor, through which code
 * that has just an address can copy, box and walk the value. TypeOf<T>() strips const and
 * references, lets detail::KindOf choose the kind and returns a static instance of the matching
 * descriptor class. ValueDescriptor supplies the boxing, and the templates derived from it add the
 * operations of their kind. Lists, maps and optionals call TypeOf again for their element, so
 * nested types resolve recursively, while a record puts off fetching its table until asked.
 */
#pragma once

#include "engine/containers/OrderedMap.h"
#include "engine/fields/EnumInfo.h"
#include "engine/fields/Reflected.h"
#include "engine/json/Json.h"
#include "engine/scene/Object.h"
#include "engine/time/DateTime.h"
#include "engine/time/TimeSpan.h"

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace engine {

// How the serializers and bindings see a field's type. Bool to Double are the
// primitives; Char is one byte.
enum class TypeKind {
    // The order matters: IsPrimitive takes everything up to Double, so a new kind that is not a
    // primitive belongs after it.
    Bool,
    // C++ treats char as a type distinct from signed char and unsigned char, so it has a kind of
    // its own beside Int8 and UInt8.
    Char,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Float,
    Double,
    Text,
    Enum,
    DateTime,
    TimeSpan,
    List,      // std::vector<T>
    Map,       // OrderedMap<std::string, T>
    Record,    // a class with a field table
    Json,      // an untyped JSON value
    Optional,  // std::optional<T>: a value that may be absent (null)
    Reference, // engine::Ref<T>: a weak handle to an engine object (scene object, component, asset)
};

// One instance per C++ type, from TypeOf<T>(). The operations work on an
// object of exactly that type given by address; the ones that do not apply to
// the kind throw std::logic_error. Immutable, so safe from any thread.
class TypeDescriptor {
public:
    virtual ~TypeDescriptor() = default;
    // Fields and container descriptors keep plain pointers to the instance TypeOf returns, so it
    // is shared by address and not copied.
    TypeDescriptor(const TypeDescriptor&) = delete;
    TypeDescriptor& operator=(const TypeDescriptor&) = delete;

    TypeKind Kind() const { return mKind; }
    std::type_index TypeId() const { return mTypeId; }
    // A readable name for messages, e.g. "int32", "List<string>", "Settings".
    virtual std::string Name() const = 0;

    bool IsPrimitive() const { return mKind <= TypeKind::Double; }
    bool IsText() const { return mKind == TypeKind::Text; }

    // The value type of a List, Map or Optional.
    const TypeDescriptor& Element() const;
    // Throws std::logic_error for other kinds, as Element and Enum do.
    const FieldTable& Record() const;
    const EnumInfo& Enum() const;

    // Boxed values hold exactly this C++ type.
    virtual std::any MakeDefault() const = 0;
    // The address carries no type, so `value` must really point at an object of the described
    // type; nothing here can check it.
    virtual std::any Box(const void* value) const = 0;
    // Throws std::invalid_argument when the box holds another type.
    virtual void Unbox(const std::any& box, void* value) const = 0;
    // The result points into the box, so it is good only while the box lives and keeps its value.
    // Throws std::invalid_argument when the box holds another type.
    virtual void* BoxedAddress(std::any& box) const = 0;

    // Enumeration. A number is stored without a look at the names, so one that has no enumerator
    // is accepted; Enum().FindValue tells whether it has a name.
    virtual std::int64_t GetEnumValue(const void* value) const;
    virtual void SetEnumValue(void* value, std::int64_t number) const;

    // List and Map.
    virtual std::size_t Count(const void* container) const;
    virtual void Clear(void* container) const;
    // List.
    virtual const void* ListAt(const void* list, std::size_t index) const;
    // An index at or beyond Count throws std::out_of_range.
    virtual void* ListAt(void* list, std::size_t index) const;
    // Growing the list may move its elements, so addresses taken from ListAt or an earlier append
    // must be fetched again.
    virtual void* ListAppend(void* list) const;  // a default element, at the end
    // Map, in insertion order.
    virtual void MapForEach(const void* map, const std::function<void(const std::string&, const void*)>& visit) const;
    virtual const void* MapFind(const void* map, const std::string& key) const;  // null when absent
    virtual void* MapFindOrAdd(void* map, const std::string& key) const;
    // Optional.
    virtual const void* OptionalValue(const void* optional) const;  // null when empty
    virtual void* OptionalEmplace(void* optional) const;            // a default value when empty
    virtual void OptionalReset(void* optional) const;
    // Reference: the object it points at (null when unset or gone), whether
    // `target` can be stored (it is a T), and storing it (std::invalid_argument
    // when it cannot).
    virtual const Object* GetReference(const void* reference) const;
    // Null is not accepted here, although SetReference takes null to unset the reference.
    virtual bool AcceptsReference(const Object* target) const;
    virtual void SetReference(void* reference, Object* target) const;

protected:
    // A descriptor passes the links its kind has. The others stay null, and that null is what
    // makes Element, Record or Enum throw.
    TypeDescriptor(TypeKind kind, std::type_index typeId, const TypeDescriptor* element = nullptr,
                   const FieldTable& (*record)() = nullptr, const EnumInfo* enumInfo = nullptr)
        : mKind(kind), mTypeId(typeId), mElement(element), mRecord(record), mEnum(enumInfo) {}

    [[noreturn]] void NotA(const char* what) const;

private:
    TypeKind mKind;
    std::type_index mTypeId;
    const TypeDescriptor* mElement;
    // A function and not a table pointer, so that making a descriptor does not build the record's
    // table.
    const FieldTable& (*mRecord)();
    const EnumInfo* mEnum;
};

// Declared ahead of its definition because the container descriptors below call it for their
// element types.
template <typename T>
const TypeDescriptor& TypeOf();

namespace detail {

// Element exists in the specialisation alone, so it may be named only once `value` is known to be
// true. The traits below follow the same pattern.
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {
    using Element = T;
};

template <typename T>
struct IsStringMap : std::false_type {};
// The key must be std::string; a map with another key type does not match.
template <typename T>
struct IsStringMap<OrderedMap<std::string, T>> : std::true_type {
    using Element = T;
};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Element = T;
};

template <typename T>
struct IsRef : std::false_type {};
template <typename T>
struct IsRef<Ref<T>> : std::true_type {
    using Element = T;
};

// The null pointer only carries the type. Argument-dependent lookup on E* finds the function,
// which is why KILN_ENUM stands in the enumeration's namespace. It must be visible before the type
// is first tested here, as the result of a concept may not change later in the program.
template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires { { KilnEnumInfo(static_cast<E*>(nullptr)) } -> std::same_as<const EnumInfo&>; };

// The static function gives the table without an object, which a descriptor needs since it knows
// just the type.
template <typename T>
concept RecordType = std::is_base_of_v<Reflected, T> && requires { { T::StaticFieldTable() } -> std::same_as<const FieldTable&>; };

// A small value type (a vector, a curve key) whose table comes from a free
// function KilnValueFieldTable(T*) (KILN_VALUE_FIELD_TABLE), so it needs no
// vtable. Such records are read and written through their fields only.
template <typename T>
concept ValueRecordType = !std::is_base_of_v<Reflected, T> &&
                          requires { { KilnValueFieldTable(static_cast<T*>(nullptr)) } -> std::same_as<const FieldTable&>; };

// Gives both forms of record one signature, so that the function's address can be stored in a
// descriptor.
template <typename T>
const FieldTable& RecordTableOf() {
    if constexpr (RecordType<T>) {
        return T::StaticFieldTable();
    } else {
        return KilnValueFieldTable(static_cast<T*>(nullptr));
    }
}

// std::is_integral_v is true for these types too; without the exclusion a char16_t would pass as a
// 16-bit number.
template <typename T>
constexpr bool IsCharacterType = std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> ||
                                 std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

// Goes by size and sign, not by the type's name: unsigned short has 2 bytes and no sign, so it
// gives UInt16. Two C++ types of equal size, such as long and long long on 64-bit Linux, share a
// kind but keep different TypeIds, so a box of one does not fit the other.
template <typename T>
constexpr TypeKind IntegerKind() {
    constexpr bool isSigned = std::is_signed_v<T>;
    if constexpr (sizeof(T) == 1) {
        return isSigned ? TypeKind::Int8 : TypeKind::UInt8;
    } else if constexpr (sizeof(T) == 2) {
        return isSigned ? TypeKind::Int16 : TypeKind::UInt16;
    } else if constexpr (sizeof(T) == 4) {
        return isSigned ? TypeKind::Int32 : TypeKind::UInt32;
    } else {
        static_assert(sizeof(T) == 8, "integers wider than 64 bits have no field type");
        return isSigned ? TypeKind::Int64 : TypeKind::UInt64;
    }
}

// The order of the tests matters. bool and char are integral types as well, so they come before
// the integer test, which would make bool a UInt8. A new kind needs a case here, a label in
// PrimitiveName and, if it has operations of its own, a branch in TypeOf.
template <typename T>
constexpr TypeKind KindOf() {
    if constexpr (std::is_same_v<T, bool>) {
        return TypeKind::Bool;
    } else if constexpr (std::is_same_v<T, char>) {
        return TypeKind::Char;
    } else if constexpr (std::is_integral_v<T> && !IsCharacterType<T>) {
        return IntegerKind<T>();
    } else if constexpr (std::is_same_v<T, float>) {
        return TypeKind::Float;
    } else if constexpr (std::is_same_v<T, double>) {
        return TypeKind::Double;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return TypeKind::Text;
    } else if constexpr (NamedEnum<T>) {
        return TypeKind::Enum;
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return TypeKind::DateTime;
    } else if constexpr (std::is_same_v<T, TimeSpan>) {
        return TypeKind::TimeSpan;
    } else if constexpr (std::is_same_v<T, Json>) {
        return TypeKind::Json;
    } else if constexpr (IsVector<T>::value) {
        // ListAt hands out element addresses, and std::vector<bool> packs its elements into bits
        // that have none.
        static_assert(!std::is_same_v<typename IsVector<T>::Element, bool>,
                      "std::vector<bool> has no addressable elements; use std::vector<std::uint8_t>");
        return TypeKind::List;
    } else if constexpr (IsStringMap<T>::value) {
        return TypeKind::Map;
    } else if constexpr (IsOptional<T>::value) {
        return TypeKind::Optional;
    } else if constexpr (IsRef<T>::value) {
        return TypeKind::Reference;
    } else if constexpr (RecordType<T> || ValueRecordType<T>) {
        return TypeKind::Record;
    } else {
        static_assert(std::is_enum_v<T> || RecordType<T> || ValueRecordType<T>,
                      "no field type for this C++ type: an enumeration needs KILN_ENUM, a record KILN_REFLECT "
                      "and must derive from engine::Reflected (or a value type KILN_VALUE_FIELD_TABLE), a map must be "
                      "OrderedMap<std::string, T>");
        return TypeKind::Record;
    }
}

std::string PrimitiveName(TypeKind kind);

// Boxing shared by the descriptors of all kinds. T must be copyable and default-constructible,
// because std::any stores a copy and MakeDefault creates a value.
template <typename T>
class ValueDescriptor : public TypeDescriptor {
public:
    using TypeDescriptor::TypeDescriptor;

    std::string Name() const override { return PrimitiveName(Kind()); }
    // The braces value-initialise, so a number starts at 0 and a bool at false and not at an
    // undefined value.
    std::any MakeDefault() const override { return T{}; }
    std::any Box(const void* value) const override { return *static_cast<const T*>(value); }
    void Unbox(const std::any& box, void* value) const override {
        // The pointer form of any_cast returns null on a mismatch where the other form throws
        // std::bad_any_cast, so the error can name the expected type. The test comes before the
        // assignment, which leaves the target untouched on failure.
        const T* held = std::any_cast<T>(&box);
        if (held == nullptr) {
            throw std::invalid_argument("a value of " + Name() + " was expected, the box holds another type");
        }
        *static_cast<T*>(value) = *held;
    }
    void* BoxedAddress(std::any& box) const override {
        T* held = std::any_cast<T>(&box);
        if (held == nullptr) {
            throw std::invalid_argument("a value of " + Name() + " was expected, the box holds another type");
        }
        return held;
    }
};

template <typename E>
class EnumDescriptor final : public ValueDescriptor<E> {
public:
    // The names are fetched at once, unlike a record's table. They live in a static inside
    // KilnEnumInfo, so the pointer stays valid.
    EnumDescriptor()
        : ValueDescriptor<E>(TypeKind::Enum, typeid(E), nullptr, nullptr, &KilnEnumInfo(static_cast<E*>(nullptr))) {}
    std::string Name() const override { return this->Enum().TypeName(); }
    // A value above the signed 64-bit range wraps: in an enumeration over std::uint64_t, the
    // largest value reads as -1, and SetEnumValue turns -1 back into it.
    std::int64_t GetEnumValue(const void* value) const override {
        return static_cast<std::int64_t>(*static_cast<const E*>(value));
    }
    // The number must fit the underlying type, as the cast does not check: over std::uint8_t, 300
    // would be stored as 44.
    void SetEnumValue(void* value, std::int64_t number) const override { *static_cast<E*>(value) = static_cast<E>(number); }
};

template <typename T>
class ListDescriptor final : public ValueDescriptor<std::vector<T>> {
    using List = std::vector<T>;

public:
    // Asking for the element's descriptor here constructs it first, so it also outlives this one
    // at program exit.
    ListDescriptor() : ValueDescriptor<List>(TypeKind::List, typeid(List), &TypeOf<T>()) {}
    std::string Name() const override { return "List<" + this->Element().Name() + ">"; }
    std::size_t Count(const void* list) const override { return static_cast<const List*>(list)->size(); }
    void Clear(void* list) const override { static_cast<List*>(list)->clear(); }
    // at() does the bounds check that the index operator would leave out.
    const void* ListAt(const void* list, std::size_t index) const override {
        return &static_cast<const List*>(list)->at(index);
    }
    void* ListAt(void* list, std::size_t index) const override { return &static_cast<List*>(list)->at(index); }
    // The new element is value-initialised, so appending to a list of int32 adds a 0 for the
    // caller to overwrite.
    void* ListAppend(void* list) const override { return &static_cast<List*>(list)->emplace_back(); }
};

template <typename T>
class MapDescriptor final : public ValueDescriptor<OrderedMap<std::string, T>> {
    using Map = OrderedMap<std::string, T>;

public:
    MapDescriptor() : ValueDescriptor<Map>(TypeKind::Map, typeid(Map), &TypeOf<T>()) {}
    std::string Name() const override { return "Map<string, " + this->Element().Name() + ">"; }
    std::size_t Count(const void* map) const override { return static_cast<const Map*>(map)->size(); }
    void Clear(void* map) const override { static_cast<Map*>(map)->clear(); }
    void MapForEach(const void* map, const std::function<void(const std::string&, const void*)>& visit) const override {
        for (const auto& [key, value] : *static_cast<const Map*>(map)) {
            visit(key, &value);
        }
    }
    // Uses find and not the index operator, so that a lookup works on a const map and adds no
    // entry.
    const void* MapFind(const void* map, const std::string& key) const override {
        const Map& typed = *static_cast<const Map*>(map);
        auto found = typed.find(key);
        return found == typed.end() ? nullptr : &found->second;
    }
    void* MapFindOrAdd(void* map, const std::string& key) const override { return &(*static_cast<Map*>(map))[key]; }
};

template <typename T>
class OptionalDescriptor final : public ValueDescriptor<std::optional<T>> {
    using Optional = std::optional<T>;

public:
    OptionalDescriptor() : ValueDescriptor<Optional>(TypeKind::Optional, typeid(Optional), &TypeOf<T>()) {}
    std::string Name() const override { return "Optional<" + this->Element().Name() + ">"; }
    const void* OptionalValue(const void* optional) const override {
        const Optional& typed = *static_cast<const Optional*>(optional);
        return typed.has_value() ? &*typed : nullptr;
    }
    // A value already present is kept: an optional holding 5 returns the address of that 5, while
    // an empty optional of int32 first receives 0.
    void* OptionalEmplace(void* optional) const override {
        Optional& typed = *static_cast<Optional*>(optional);
        if (!typed.has_value()) {
            typed.emplace();
        }
        return &*typed;
    }
    void OptionalReset(void* optional) const override { static_cast<Optional*>(optional)->reset(); }
};

std::string ReferenceName(const std::type_info& target);

template <typename T>
class ReferenceDescriptor final : public ValueDescriptor<Ref<T>> {
public:
    // Passes no element link, so Element() throws for a reference, and the target type T needs no
    // descriptor.
    ReferenceDescriptor() : ValueDescriptor<Ref<T>>(TypeKind::Reference, typeid(Ref<T>)) {}
    std::string Name() const override { return ReferenceName(typeid(T)); }
    const Object* GetReference(const void* reference) const override {
        const T* target = static_cast<const Ref<T>*>(reference)->Get();
        // If T derives from Object, the conversion is an ordinary upcast. Otherwise T may be an
        // interface beside Object, and reaching the Object part takes a runtime cast, which
        // requires T to be polymorphic.
        if constexpr (std::is_base_of_v<Object, T>) {
            return target;
        } else {
            return dynamic_cast<const Object*>(target);
        }
    }
    bool AcceptsReference(const Object* target) const override {
        return target != nullptr && dynamic_cast<const T*>(target) != nullptr;
    }
    void SetReference(void* reference, Object* target) const override {
        // Null is tested first because AcceptsReference refuses it, yet it must get through to
        // unset the reference. The check runs before the assignment, so a refused target leaves
        // the old one in place.
        if (target != nullptr && !AcceptsReference(target)) {
            throw std::invalid_argument("'" + target->name() + "' cannot be stored in a " + Name());
        }
        *static_cast<Ref<T>*>(reference) = target != nullptr ? dynamic_cast<T*>(target) : nullptr;
    }
};

std::string RecordName(const FieldTable& table);

// The table is looked up only when asked for, so a record may hold a list of
// its own type.
template <typename T>
class RecordDescriptor final : public ValueDescriptor<T> {
public:
    // Passes the address of RecordTableOf<T> without calling it. Suppose a record Node lists a
    // std::vector<Node> field: building its table asks for the list's descriptor, which asks for
    // Node's. Fetching the table here would re-enter the initialisation of the same static, which
    // is undefined behaviour.
    RecordDescriptor() : ValueDescriptor<T>(TypeKind::Record, typeid(T), nullptr, &RecordTableOf<T>) {}
    // Asks for the table, so even a name for a message may build it on first use.
    std::string Name() const override { return RecordName(this->Record()); }
};

}  // namespace detail

template <typename T>
const TypeDescriptor& TypeOf() {
    using U = std::remove_cvref_t<T>;
    // Must be a constant expression, since the branches below are chosen at compile time and the
    // descriptor templates that do not suit U are not instantiated.
    constexpr TypeKind kind = detail::KindOf<U>();
    if constexpr (kind == TypeKind::Enum) {
        // A local static is made on the first call, once even when several threads arrive
        // together, and its address then stays the same for the rest of the program.
        static const detail::EnumDescriptor<U> descriptor;
        return descriptor;
    } else if constexpr (kind == TypeKind::List) {
        static const detail::ListDescriptor<typename detail::IsVector<U>::Element> descriptor;
        return descriptor;
    } else if constexpr (kind == TypeKind::Map) {
        static const detail::MapDescriptor<typename detail::IsStringMap<U>::Element> descriptor;
        return descriptor;
    } else if constexpr (kind == TypeKind::Optional) {
        static const detail::OptionalDescriptor<typename detail::IsOptional<U>::Element> descriptor;
        return descriptor;
    } else if constexpr (kind == TypeKind::Reference) {
        static const detail::ReferenceDescriptor<typename detail::IsRef<U>::Element> descriptor;
        return descriptor;
    } else if constexpr (kind == TypeKind::Record) {
        static const detail::RecordDescriptor<U> descriptor;
        return descriptor;
    } else {
        // ValueDescriptor inherits its constructor from TypeDescriptor, where it is protected, so
        // it cannot be called from here. This small class makes a public one for the kinds that
        // need nothing beyond boxing, such as numbers, strings and times.
        struct Leaf final : detail::ValueDescriptor<U> {
            Leaf() : detail::ValueDescriptor<U>(kind, typeid(U)) {}
        };
        static const Leaf descriptor;
        return descriptor;
    }
}

}  // namespace engine
