/*
 * Checks that a field table describes a class, reads and writes its members with type checks, and
 * tells an object's exact class. The types declared first supply the awkward cases, such as a
 * reflected base away from the object's start, a derived class without a table, and an abstract
 * class. Later tests create objects by name through the registry and handle values through type
 * descriptors, which work on untyped pointers. Tables and descriptors are compared by address, so
 * repeated requests for the same type must yield the same object.
 */
#include "engine/fields/FieldTable.h"
#include "engine/fields/TypeRegistry.h"
#include "tests/engine/FieldFixtures.h"

#include <gtest/gtest.h>

#include <any>
#include <stdexcept>
#include <string>
#include <vector>

namespace fixtures {

// The reflected part is not the first base, so its address is not the object's.
struct Padding {
    // Makes Padding polymorphic, which holds it at the start of Mixed. Under the common Itanium
    // C++ ABI, a first base without virtual functions would give way to Reflected at offset zero,
    // and the address difference would vanish.
    virtual ~Padding() = default;
    // The known values expose a write that lands at the wrong offset: Pad[0] must still be 1 after
    // Value is set.
    double Pad[3] = {1, 2, 3};
};
struct Mixed : Padding, engine::Reflected {
    KILN_REFLECT(Mixed)
    int Value = 0;
};
KILN_FIELD_TABLE(Mixed, engine::Reflected, KILN_FIELD(Value))

// Derives from a record but declares no table of its own.
struct Forgot : Settings {
    int Extra = 0;
};

// The pure virtual Run() leaves a class whose fields can be described but which cannot be
// instantiated.
struct AbstractRecord : engine::Reflected {
    KILN_REFLECT(AbstractRecord)
    virtual void Run() = 0;
    int X = 0;
};
KILN_FIELD_TABLE(AbstractRecord, engine::Reflected, KILN_FIELD(X))

// Lists a field its base already has.
struct Duplicate : RecordBase {
    KILN_REFLECT(Duplicate)
};
// The name clash with RecordBase compiles and is reported at run time, when StaticFieldTable() is
// called.
KILN_FIELD_TABLE(Duplicate, RecordBase, KILN_SAVED_FIELD(_name))

namespace other {
// Has the same unqualified name as fixtures::Settings, so the two compete for one name in the
// registry.
struct Settings : engine::Reflected {
    KILN_REFLECT(Settings)
};
KILN_FIELD_TABLE(Settings, engine::Reflected)
}  // namespace other

namespace {

using engine::FieldTable;
using engine::TypeKind;
using engine::TypeOf;

// Reduces a table to its names in table order, so that one comparison checks both content and
// order.
std::vector<std::string> Names(const FieldTable& table) {
    std::vector<std::string> names;
    for (const auto& field : table.Fields()) {
        names.push_back(field.Name());
    }
    return names;
}

TEST(FieldTable, ListsBaseFieldsFirstInDeclarationOrderWithTheirFlags) {
    const FieldTable& table = Settings::StaticFieldTable();
    EXPECT_EQ(table.TypeName(), "Settings");
    EXPECT_EQ(table.Base(), &RecordBase::StaticFieldTable());
    EXPECT_EQ(Names(table),
              (std::vector<std::string>{"_name", "_version", "_accessMode", "mFileName", "Language", "Count", "Volume",
                                        "Nickname"}));
    // One row per field, in table order. The first four rows are the RecordBase fields; the
    // fourth, mFileName, is neither public nor saved.
    struct Flags {
        bool Inherited, Public, SavedNonPublic, Saved;
    };
    const Flags expected[] = {{true, false, true, true},   {true, false, true, true},  {true, false, true, true},
                              {true, false, false, false},
                              {false, true, false, true},  {false, true, false, true}, {false, true, false, true},
                              {false, true, false, true}};
    // The loop runs to the size of the table, so expected needs a row for each field that Settings
    // lists or inherits.
    for (std::size_t i = 0; i < table.Fields().size(); ++i) {
        const auto& field = table.Fields()[i];
        SCOPED_TRACE(field.Name());
        EXPECT_EQ(field.IsInherited(), expected[i].Inherited);
        EXPECT_EQ(field.IsPublic(), expected[i].Public);
        EXPECT_EQ(field.IsSavedNonPublic(), expected[i].SavedNonPublic);
        EXPECT_EQ(field.IsSaved(), expected[i].Saved);
        // Inherited fields too must point back to the Settings table, not to the RecordBase table
        // they came from.
        EXPECT_EQ(&field.Table(), &table);
    }
    EXPECT_EQ(Names(RecordBase::StaticFieldTable()),
              (std::vector<std::string>{"_name", "_version", "_accessMode", "mFileName"}));
    EXPECT_EQ(table.Find("_accessMode")->Type().Name(), "AccessMode");
    // Whether a field is inherited depends on the table asked: _name is inherited in Settings but
    // not in RecordBase.
    EXPECT_FALSE(RecordBase::StaticFieldTable().Fields()[0].IsInherited());
    EXPECT_EQ(table.Find("Count")->Type().Kind(), TypeKind::Int32);
    // Lookup by name is case-sensitive and gives null for an unknown name.
    EXPECT_EQ(table.Find("count"), nullptr);
}

TEST(FieldTable, GetAndSetThroughTheTableReachTheRightMembers) {
    Settings settings;
    const FieldTable& table = Settings::StaticFieldTable();
    // The any must hold the field's own type; 41 is an int, as Count is.
    table.Find("Count")->Set(settings, std::any(41));
    table.Find("_name")->Set(settings, std::any(std::string("Device")));
    table.Find("Language")->Value<SystemLanguage>(settings) = SystemLanguage::de;
    EXPECT_EQ(settings.Count, 41);
    EXPECT_EQ(settings._name, "Device");
    EXPECT_EQ(settings.Language, SystemLanguage::de);
    EXPECT_EQ(std::any_cast<float>(table.Find("Volume")->Get(settings)), 1.0f);

    // A field of the base's table works on a derived object too.
    RecordBase::StaticFieldTable().Find("_version")->Set(settings, std::any(3));
    EXPECT_EQ(settings._version, 3);

    // The wrong type is refused and leaves the field alone.
    EXPECT_THROW(table.Find("Count")->Set(settings, std::any(41L)), std::invalid_argument);
    // An empty any is refused just like the long above. Nothing is converted, even though 41L
    // would fit an int.
    EXPECT_THROW(table.Find("Count")->Set(settings, std::any()), std::invalid_argument);
    EXPECT_THROW(table.Find("Count")->Value<float>(settings), std::invalid_argument);
    EXPECT_EQ(settings.Count, 41);
    // An object of another class is refused.
    Tag tag;
    EXPECT_THROW(table.Find("Count")->Get(tag), std::invalid_argument);

    Mixed mixed;
    // A Mixed object and its Reflected part have different addresses. A member offset applied to
    // the wrong one would miss Value and could strike Pad.
    Mixed::StaticFieldTable().Find("Value")->Set(mixed, std::any(7));
    EXPECT_EQ(mixed.Value, 7);
    EXPECT_EQ(mixed.Pad[0], 1.0);
}

TEST(FieldTable, ExactRuntimeTypeIdentity) {
    Settings settings;
    const engine::Reflected& asReflected = settings;
    const RecordBase& asBase = settings;
    // The reference is to a RecordBase, yet the answer follows the runtime class, which is
    // Settings.
    EXPECT_EQ(&FieldTable::Of(asBase), &Settings::StaticFieldTable());
    EXPECT_EQ(&asReflected.GetFieldTable(), &Settings::StaticFieldTable());
    EXPECT_TRUE(engine::IsExactly<Settings>(asBase));
    EXPECT_FALSE(engine::IsExactly<RecordBase>(asBase));
    EXPECT_TRUE(Settings::StaticFieldTable().IsExactTypeOf(settings));
    EXPECT_FALSE(RecordBase::StaticFieldTable().IsExactTypeOf(settings));
    EXPECT_EQ(engine::ExactCast<Settings>(&asReflected), &settings);
    // Unlike dynamic_cast, ExactCast gives null for a base class, although the object is also a
    // RecordBase.
    EXPECT_EQ(engine::ExactCast<RecordBase>(&asReflected), nullptr);

    // Forgot inherits its reflection from Settings, so the table it reports does not match its
    // runtime class. Of() throws on that mismatch instead of returning a table that lacks Extra.
    Forgot forgot;
    EXPECT_THROW(FieldTable::Of(forgot), std::logic_error);
    EXPECT_FALSE(engine::IsExactly<Settings>(forgot));
}

TEST(FieldTable, DeclarationMistakesAreReported) {
    EXPECT_THROW(Duplicate::StaticFieldTable(), std::logic_error);
    // Building the table of an abstract class succeeds; the refusal comes from Create(), and
    // CanCreate() lets a caller ask first.
    EXPECT_FALSE(AbstractRecord::StaticFieldTable().CanCreate());
    EXPECT_THROW(AbstractRecord::StaticFieldTable().Create(), std::logic_error);
}

TEST(TypeRegistry, CreatesRegisteredClassesByName) {
    engine::TypeRegistry::Register<Settings>();
    engine::TypeRegistry::Register<Settings>();  // again: no effect
    engine::TypeRegistry::Register<Tag>();
    engine::TypeRegistry::Register<AbstractRecord>();

    const std::unique_ptr<engine::Reflected> created = engine::TypeRegistry::Create("Settings");
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(engine::IsExactly<Settings>(*created));
    // The typed form accepts a class derived from the one asked for, so a Settings object can be
    // returned as a RecordBase.
    const std::unique_ptr<RecordBase> asBase = engine::TypeRegistry::Create<RecordBase>("Settings");
    EXPECT_EQ(asBase->_version, -1);
    EXPECT_EQ(engine::TypeRegistry::Find("Tag"), &Tag::StaticFieldTable());
    EXPECT_EQ(engine::TypeRegistry::Find("Nothing"), nullptr);

    // Tag is registered but does not derive from RecordBase, so the fault lies in the requested
    // type and not in the lookup.
    EXPECT_THROW(engine::TypeRegistry::Create<RecordBase>("Tag"), std::invalid_argument);
    EXPECT_THROW(engine::TypeRegistry::Create("Nothing"), std::invalid_argument);
    // The name is found here, but the class is abstract. Since std::invalid_argument derives from
    // std::logic_error, this expectation would accept either exception.
    EXPECT_THROW(engine::TypeRegistry::Create("AbstractRecord"), std::logic_error);
    // Repeating the same class is harmless, but a different class under a name already taken is an
    // error.
    EXPECT_THROW(engine::TypeRegistry::Register<other::Settings>(), std::logic_error);
}

TEST(TypeDescriptor, ClassifiesEveryKindAndNamesIt) {
    struct Case {
        const engine::TypeDescriptor& Type;
        TypeKind Kind;
        const char* Name;
    };
    // The row for long expects Int64, which fits platforms where long has 64 bits, such as 64-bit
    // Linux, and not Windows. Container names are built from their element names, so an optional
    // list of int reads Optional<List<int32>>.
    const Case cases[] = {
        {TypeOf<bool>(), TypeKind::Bool, "bool"},
        {TypeOf<char>(), TypeKind::Char, "char"},
        {TypeOf<signed char>(), TypeKind::Int8, "int8"},
        {TypeOf<unsigned char>(), TypeKind::UInt8, "uint8"},
        {TypeOf<short>(), TypeKind::Int16, "int16"},
        {TypeOf<unsigned short>(), TypeKind::UInt16, "uint16"},
        {TypeOf<int>(), TypeKind::Int32, "int32"},
        {TypeOf<unsigned>(), TypeKind::UInt32, "uint32"},
        {TypeOf<long>(), TypeKind::Int64, "int64"},
        {TypeOf<long long>(), TypeKind::Int64, "int64"},
        {TypeOf<unsigned long long>(), TypeKind::UInt64, "uint64"},
        {TypeOf<float>(), TypeKind::Float, "float"},
        {TypeOf<double>(), TypeKind::Double, "double"},
        {TypeOf<std::string>(), TypeKind::Text, "string"},
        {TypeOf<Medal>(), TypeKind::Enum, "Medal"},
        {TypeOf<engine::DateTime>(), TypeKind::DateTime, "DateTime"},
        {TypeOf<engine::TimeSpan>(), TypeKind::TimeSpan, "TimeSpan"},
        {TypeOf<std::vector<std::string>>(), TypeKind::List, "List<string>"},
        {TypeOf<engine::OrderedMap<std::string, Tag>>(), TypeKind::Map, "Map<string, Tag>"},
        {TypeOf<Tag>(), TypeKind::Record, "Tag"},
        {TypeOf<engine::Json>(), TypeKind::Json, "Json"},
        {TypeOf<std::optional<std::vector<int>>>(), TypeKind::Optional, "Optional<List<int32>>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Type.Kind(), c.Kind);
        EXPECT_EQ(c.Type.Name(), c.Name);
        // Relies on the order of TypeKind: the primitive kinds must come first and end with
        // Double, with Text and the rest after it.
        EXPECT_EQ(c.Type.IsPrimitive(), c.Kind <= TypeKind::Double);
        EXPECT_EQ(c.Type.IsText(), c.Kind == TypeKind::Text);
    }
    EXPECT_EQ(&TypeOf<std::vector<std::string>>().Element(), &TypeOf<std::string>());
    EXPECT_EQ(&TypeOf<Tag>().Record(), &Tag::StaticFieldTable());
    EXPECT_THROW(TypeOf<int>().Element(), std::logic_error);
    // The kind has to be checked before the pointer is used, or this call would read through null.
    EXPECT_THROW(TypeOf<int>().Count(nullptr), std::logic_error);
}

TEST(TypeDescriptor, EnumNamesAndValuesInDeclarationOrder) {
    const engine::EnumInfo& info = TypeOf<Medal>().Enum();
    ASSERT_EQ(info.Entries().size(), 4u);
    EXPECT_EQ(info.Entries()[3].Name, "Gold");
    EXPECT_EQ(info.Entries()[3].Value, 4);
    // The second argument turns on matching without regard to case, so "silver" finds Silver here
    // and nothing on the next line.
    EXPECT_EQ(info.FindName("silver", true)->Value, 2);
    EXPECT_EQ(info.FindName("silver", false), nullptr);
    // 3 is Bronze plus Silver, 1 + 2, but a lookup matches whole declared values and does not
    // combine them.
    EXPECT_EQ(info.FindValue(3), nullptr);
    EXPECT_EQ(info.FindValue(1)->Name, "Bronze");
}

TEST(TypeDescriptor, ContainerOperationsKeepMapInsertionOrder) {
    const auto& mapType = TypeOf<engine::OrderedMap<std::string, Tag>>();
    std::any box = mapType.MakeDefault();
    // The address refers to the map held in box, so box has to stay alive and keep its value while
    // map is in use.
    void* map = mapType.BoxedAddress(box);
    // The keys are deliberately unsorted: a sorting map would give alpha, kilo, zulu and fail the
    // comparison below.
    for (const char* key : {"zulu", "alpha", "kilo"}) {
        // The entry comes back untyped; the cast to Tag is valid because Tag is the value type of
        // this map.
        void* entry = mapType.MapFindOrAdd(map, key);
        static_cast<Tag*>(entry)->TagValue = std::string(key) + "!";
    }
    mapType.MapFindOrAdd(map, "alpha");  // found, not added
    std::vector<std::string> seen;
    mapType.MapForEach(map, [&](const std::string& key, const void* entry) {
        seen.push_back(key + "=" + static_cast<const Tag*>(entry)->TagValue);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"zulu=zulu!", "alpha=alpha!", "kilo=kilo!"}));
    EXPECT_EQ(mapType.Count(map), 3u);
    EXPECT_EQ(mapType.MapFind(map, "missing"), nullptr);
    mapType.Clear(map);
    EXPECT_EQ(mapType.Count(map), 0u);

    const auto& listType = TypeOf<std::vector<int>>();
    std::vector<int> list{1, 2};
    *static_cast<int*>(listType.ListAppend(&list)) = 3;
    EXPECT_EQ(list, (std::vector<int>{1, 2, 3}));
    // After the append the list has three elements, so 0 to 2 are valid and 3 is the first index
    // refused.
    EXPECT_THROW(listType.ListAt(&list, 3), std::out_of_range);

    const auto& optionalType = TypeOf<std::optional<std::string>>();
    std::optional<std::string> optional;
    // Null stands for an empty optional, so a caller must test the address before reading through
    // it.
    EXPECT_EQ(optionalType.OptionalValue(&optional), nullptr);
    *static_cast<std::string*>(optionalType.OptionalEmplace(&optional)) = "x";
    EXPECT_EQ(optional, "x");
    optionalType.OptionalReset(&optional);
    EXPECT_FALSE(optional.has_value());
}

}  // namespace
}  // namespace fixtures
