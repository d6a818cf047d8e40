#pragma once

#include "engine/fields/Reflected.h"
#include "engine/fields/TypeDescriptor.h"

#include <any>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace engine {

// Whether a field is public, and whether a non-public one is still saved by
// the engine's object serialiser.
enum class FieldAccess { Public, SavedNonPublic, NonPublic };

// One entry of a class's field table, as KILN_FIELD and friends declare it.
template <typename Class>
struct FieldSpec {
    std::string Name;
    const TypeDescriptor* Type;
    FieldAccess Access;
    std::function<void*(void*)> Address;

    template <typename Member, typename Owner>
    static FieldSpec Make(std::string_view name, Member Owner::*member, FieldAccess access) {
        static_assert(std::is_base_of_v<Owner, Class>);
        Member Class::*own = member;
        return FieldSpec{std::string(name), &TypeOf<Member>(), access,
                         [own](void* object) -> void* { return &(static_cast<Class*>(object)->*own); }};
    }
};

class FieldInfo {
public:
    const std::string& Name() const { return mName; }
    const TypeDescriptor& Type() const { return *mType; }
    bool IsPublic() const { return mAccess == FieldAccess::Public; }
    bool IsSavedNonPublic() const { return mAccess == FieldAccess::SavedNonPublic; }
    // Saved by the engine's object serialiser: public or marked saved.
    bool IsSaved() const { return mAccess != FieldAccess::NonPublic; }
    // Declared by a base class of the table's class.
    bool IsInherited() const { return mInherited; }
    // The table that lists this field.
    const FieldTable& Table() const { return *mTable; }

    // `object` is an object of exactly the table's class.
    void* Address(void* object) const { return mAddress(object); }
    const void* Address(const void* object) const { return mAddress(const_cast<void*>(object)); }
    // Checked: std::invalid_argument when `object` is not of the table's class.
    void* Address(Reflected& object) const;
    const void* Address(const Reflected& object) const;

    // A copy of the value, boxed as the field's exact C++ type.
    std::any Get(const Reflected& object) const { return mType->Box(Address(object)); }
    // std::invalid_argument when the box holds another type than the field's.
    void Set(Reflected& object, const std::any& value) const;

    // Typed access; std::invalid_argument when T is not the field's type.
    template <typename T>
    T& Value(Reflected& object) const {
        CheckType(typeid(T));
        return *static_cast<T*>(Address(object));
    }
    template <typename T>
    const T& Value(const Reflected& object) const {
        CheckType(typeid(T));
        return *static_cast<const T*>(Address(object));
    }

private:
    friend class FieldTable;
    FieldInfo(const FieldTable* table, std::string name, const TypeDescriptor* type, FieldAccess access,
              bool inherited, std::function<void*(void*)> address)
        : mTable(table), mName(std::move(name)), mType(type), mAccess(access), mInherited(inherited),
          mAddress(std::move(address)) {}
    void CheckType(std::type_index type) const;

    const FieldTable* mTable;
    std::string mName;
    const TypeDescriptor* mType;
    FieldAccess mAccess;
    bool mInherited;
    std::function<void*(void*)> mAddress;
};

// The fields of one class in declaration order, those of its base classes
// first (flagged inherited), with the class's exact runtime identity and, for
// concrete classes, a way to make one. Built once, on first use, by the
// function KILN_FIELD_TABLE defines; immutable afterwards.
class FieldTable {
public:
    template <typename Class, typename Base>
    FieldTable(std::type_identity<Class> self, std::type_identity<Base> base, std::string_view typeName,
               std::initializer_list<FieldSpec<Class>> specs)
        : FieldTable(self, base, typeName, nullptr, specs) {}
    // `check`, when given, is run after the object serialiser has set fields
    // and throws std::invalid_argument for values the class refuses (the
    // fields then go back to what they were and the read fails).
    template <typename Class, typename Base>
    FieldTable(std::type_identity<Class>, std::type_identity<Base>, std::string_view typeName,
               std::type_identity_t<void (*)(const Class&)> check, std::initializer_list<FieldSpec<Class>> specs)
        : mTypeName(ShortName(typeName)), mTypeId(typeid(Class)) {
        if (check != nullptr) {
            mCheck = [check](const void* value) { check(*static_cast<const Class*>(value)); };
        }
        static_assert(std::is_base_of_v<Reflected, Class>, "a record must derive from engine::Reflected");
        static_assert(std::is_base_of_v<Base, Class>, "KILN_FIELD_TABLE: the class does not derive from that base");
        mCast = [](Reflected* object) -> void* { return dynamic_cast<Class*>(object); };
        if constexpr (std::is_default_constructible_v<Class> && !std::is_abstract_v<Class>) {
            mCreate = [] { return std::unique_ptr<Reflected>(std::make_unique<Class>()); };
        }
        if constexpr (!std::is_same_v<Base, Reflected>) {
            mBase = &Base::StaticFieldTable();
            for (const FieldInfo& field : mBase->Fields()) {
                const FieldInfo* inherited = &field;
                AddField(field.Name(), &field.Type(), field.mAccess, true, [inherited](void* object) -> void* {
                    return inherited->Address(static_cast<Base*>(static_cast<Class*>(object)));
                });
            }
        }
        for (const FieldSpec<Class>& spec : specs) {
            AddField(spec.Name, spec.Type, spec.Access, false, spec.Address);
        }
    }
    // The table of a value record (no engine::Reflected base, see
    // KILN_VALUE_FIELD_TABLE). `check`, when given, is run on the value after
    // the JSON forms have read it and throws std::invalid_argument for a
    // value the type refuses (the read then fails).
    template <typename Class>
    FieldTable(std::type_identity<Class>, std::string_view typeName, std::type_identity_t<void (*)(const Class&)> check,
               std::initializer_list<FieldSpec<Class>> specs)
        : mTypeName(ShortName(typeName)), mTypeId(typeid(Class)) {
        static_assert(!std::is_base_of_v<Reflected, Class>, "a Reflected class takes KILN_FIELD_TABLE");
        mCast = [](Reflected*) -> void* { return nullptr; };
        if (check != nullptr) {
            mCheck = [check](const void* value) { check(*static_cast<const Class*>(value)); };
        }
        for (const FieldSpec<Class>& spec : specs) {
            AddField(spec.Name, spec.Type, spec.Access, false, spec.Address);
        }
    }
    FieldTable(const FieldTable&) = delete;
    FieldTable& operator=(const FieldTable&) = delete;

    // Runs the class's check, if it has one, on an object of exactly the table's class.
    void CheckValue(const void* object) const {
        if (mCheck) {
            mCheck(object);
        }
    }

    // The table of the object's exact runtime class. std::logic_error when that
    // class has no table of its own (KILN_REFLECT missing in it).
    static const FieldTable& Of(const Reflected& object);

    // The class's own name, without namespaces.
    const std::string& TypeName() const { return mTypeName; }
    std::type_index TypeId() const { return mTypeId; }
    const FieldTable* Base() const { return mBase; }
    bool IsExactTypeOf(const Reflected& object) const { return typeid(object) == mTypeId; }

    const std::vector<FieldInfo>& Fields() const { return mFields; }
    const FieldInfo* Find(std::string_view name) const;

    bool CanCreate() const { return static_cast<bool>(mCreate); }
    // A default-constructed instance; std::logic_error for abstract classes.
    std::unique_ptr<Reflected> Create() const;

    // `object` as an object of the table's class (it may be of a derived
    // class); std::invalid_argument when it is not one.
    void* Cast(Reflected& object) const;
    const void* Cast(const Reflected& object) const { return Cast(const_cast<Reflected&>(object)); }

private:
    static std::string ShortName(std::string_view name);
    void AddField(std::string name, const TypeDescriptor* type, FieldAccess access, bool inherited,
                  std::function<void*(void*)> address);

    std::string mTypeName;
    std::type_index mTypeId;
    const FieldTable* mBase = nullptr;
    std::vector<FieldInfo> mFields;
    void* (*mCast)(Reflected*) = nullptr;
    std::function<std::unique_ptr<Reflected>()> mCreate;
    std::function<void(const void*)> mCheck;
};

}  // namespace engine

// Defines the field table of a class that has KILN_REFLECT(Class) in its body.
// Base is the nearest base class with a table, or engine::Reflected. Fields
// are listed in declaration order; the compiler checks every name:
//   KILN_FIELD_TABLE(Settings, engine::Reflected,
//       KILN_FIELD(Language),
//       KILN_FIELD(Count),
//       KILN_SAVED_FIELD(_version),     // non-public, saved by the object serialiser
//       KILN_PRIVATE_FIELD(mCache))     // non-public, not saved
#define KILN_FIELD_TABLE(Class, Base, ...)                                                                   \
    const ::engine::FieldTable& Class::StaticFieldTable() {                                                  \
        using KilnSelf [[maybe_unused]] = Class;                                                             \
        static const ::engine::FieldTable kilnTable(std::type_identity<Class>{}, std::type_identity<Base>{}, \
                                                    #Class, {__VA_ARGS__});                                  \
        return kilnTable;                                                                                    \
    }

// The table of a value record, defined once in a .cpp in the namespace of the
// class; the header declares it with KILN_DECLARE_VALUE_RECORD. `check` is a
// function `void(const Class&)` or nullptr:
//   KILN_VALUE_FIELD_TABLE(Vector3, nullptr, KILN_FIELD(x), KILN_FIELD(y), KILN_FIELD(z))
#define KILN_DECLARE_VALUE_RECORD(Class) const ::engine::FieldTable& KilnValueFieldTable(Class*);
#define KILN_VALUE_FIELD_TABLE(Class, check, ...)                                                             \
    const ::engine::FieldTable& KilnValueFieldTable(Class*) {                                                \
        using KilnSelf [[maybe_unused]] = Class;                                                             \
        static const ::engine::FieldTable kilnTable(std::type_identity<Class>{}, #Class, check, {__VA_ARGS__}); \
        return kilnTable;                                                                                    \
    }

// KILN_FIELD_TABLE with a check `void(const Class&)` on the values read.
#define KILN_CHECKED_FIELD_TABLE(Class, Base, check, ...)                                                    \
    const ::engine::FieldTable& Class::StaticFieldTable() {                                                  \
        using KilnSelf [[maybe_unused]] = Class;                                                             \
        static const ::engine::FieldTable kilnTable(std::type_identity<Class>{}, std::type_identity<Base>{}, \
                                                    #Class, check, {__VA_ARGS__});                           \
        return kilnTable;                                                                                    \
    }

#define KILN_FIELD(name) ::engine::FieldSpec<KilnSelf>::Make(#name, &KilnSelf::name, ::engine::FieldAccess::Public)
#define KILN_SAVED_FIELD(name) \
    ::engine::FieldSpec<KilnSelf>::Make(#name, &KilnSelf::name, ::engine::FieldAccess::SavedNonPublic)
#define KILN_PRIVATE_FIELD(name) \
    ::engine::FieldSpec<KilnSelf>::Make(#name, &KilnSelf::name, ::engine::FieldAccess::NonPublic)
