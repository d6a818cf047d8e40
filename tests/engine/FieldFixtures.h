/*
 * Supplies the reflected records that the field tests inspect, read and write. Each struct
 * declares its members first, and a table macro after it lists the fields by name and gives the
 * base class. Settings builds on RecordBase, so its table also covers the fields of that base. The
 * tables are inline so that several source files can include this header without clashing
 * definitions.
 */
#pragma once

// Small records shared by the field-table and JSON tests.

#include "engine/containers/OrderedMap.h"
#include "engine/fields/FieldTable.h"
#include "engine/json/Json.h"
#include "engine/time/DateTime.h"
#include "engine/time/TimeSpan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fixtures {

enum class SystemLanguage { en = 0, fr = 1, de = 2 };
KILN_ENUM(SystemLanguage, en, fr, de)

enum class Medal : std::uint8_t { None = 0, Bronze = 1, Silver = 2, Gold = 4 };
// Gold is the fourth name but has the value 4, and no name has the value 3, so position and value
// must not be confused.
KILN_ENUM(Medal, None, Bronze, Silver, Gold)

// Shaped like a saved record: editor-set fields kept by the object
// serialiser although not public, and a working field that is not saved.
struct RecordBase : engine::Reflected {
    KILN_REFLECT(RecordBase)
    enum class AccessMode { ReadWrite = 0, ReadOnly = 1 };

    std::string _name = "Prefs";
    // Being non-zero, this default shows that a created object ran its initialisers.
    int _version = -1;
    AccessMode _accessMode = AccessMode::ReadWrite;
    std::string mFileName;
};
KILN_ENUM(RecordBase::AccessMode, ReadWrite, ReadOnly)
inline KILN_FIELD_TABLE(RecordBase, engine::Reflected,
    KILN_SAVED_FIELD(_name),
    KILN_SAVED_FIELD(_version),
    KILN_SAVED_FIELD(_accessMode),
    KILN_PRIVATE_FIELD(mFileName))

struct Settings : RecordBase {
    KILN_REFLECT(Settings)
    SystemLanguage Language = SystemLanguage::en;
    int Count = 0;
    float Volume = 1.0f;
    std::string Nickname;
};
// The order here is the order in which the table lists the fields; the tests compare it by
// position.
inline KILN_FIELD_TABLE(Settings, RecordBase,
    KILN_FIELD(Language),
    KILN_FIELD(Count),
    KILN_FIELD(Volume),
    KILN_FIELD(Nickname))

struct Tag : engine::Reflected {
    KILN_REFLECT(Tag)
    std::string TagValue;
    int Weight = 0;
};
inline KILN_FIELD_TABLE(Tag, engine::Reflected,
    KILN_FIELD(TagValue),
    KILN_FIELD(Weight))

// One field of every kind.
struct Everything : engine::Reflected {
    KILN_REFLECT(Everything)
    bool Flag = false;
    // C++ treats char, signed char and unsigned char as three distinct types, so Grade, I8 and U8
    // give three different kinds.
    char Grade = 'A';
    std::int8_t I8 = 0;
    std::uint8_t U8 = 0;
    std::int16_t I16 = 0;
    std::uint16_t U16 = 0;
    std::int32_t I32 = 0;
    std::uint32_t U32 = 0;
    std::int64_t I64 = 0;
    std::uint64_t U64 = 0;
    float F32 = 0;
    double F64 = 0;
    std::string Text;
    Medal Award = Medal::None;
    engine::DateTime When;
    engine::TimeSpan Span;
    std::vector<Tag> Tags;
    engine::OrderedMap<std::string, int> Scores;
    Tag Main;
    engine::Json Custom;
    // Starts empty, which differs from holding 0.
    std::optional<int> Rank;
    std::optional<std::string> DisplayName;
};
inline KILN_FIELD_TABLE(Everything, engine::Reflected,
    KILN_FIELD(Flag), KILN_FIELD(Grade), KILN_FIELD(I8), KILN_FIELD(U8), KILN_FIELD(I16), KILN_FIELD(U16),
    KILN_FIELD(I32), KILN_FIELD(U32), KILN_FIELD(I64), KILN_FIELD(U64), KILN_FIELD(F32), KILN_FIELD(F64),
    KILN_FIELD(Text), KILN_FIELD(Award), KILN_FIELD(When), KILN_FIELD(Span), KILN_FIELD(Tags),
    KILN_FIELD(Scores), KILN_FIELD(Main), KILN_FIELD(Custom), KILN_FIELD(Rank), KILN_FIELD(DisplayName))

}  // namespace fixtures
