/*
 * Converts between C++ values described by field tables and Json trees. One Walker per call
 * recurses over the type descriptor and the value's untyped address together, so the descriptor
 * must match what the pointer really points to. Write builds a new Json; Read fills an existing
 * value in place and rolls nothing back, so an error at the third item of a list leaves the first
 * two stored. Nested Scope objects keep mPath at the current value, and Fail puts that path in
 * front of its message. The JsonStyle picks the fields taken and the forms of enumerations, dates
 * and time spans.
 */
#include "engine/json/FieldJson.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace engine::detail {

namespace {

// Asked both when writing and when reading, so a style does not read a field it would not write.
// On reading, a member whose field is refused here is skipped without an error.
bool Takes(const FieldInfo& field, JsonStyle style) {
    return style == JsonStyle::ObjectSerializer ? field.IsSaved() : field.IsPublic();
}

// Writes and reads one value tree, keeping the path of the value at hand for
// error messages.
class Walker {
public:
    Walker(JsonStyle style, std::string path, const ReferenceResolver* resolver = nullptr)
        : mStyle(style), mPath(std::move(path)), mResolver(resolver) {}

    Json Write(const TypeDescriptor& type, const void* value) {
        switch (type.Kind()) {
            case TypeKind::Bool: return *static_cast<const bool*>(value);
            // Char has its own form because a plain char would convert to a Json number.
            case TypeKind::Char: return WriteChar(*static_cast<const char*>(value));
            case TypeKind::Int8: return *static_cast<const std::int8_t*>(value);
            case TypeKind::UInt8: return *static_cast<const std::uint8_t*>(value);
            case TypeKind::Int16: return *static_cast<const std::int16_t*>(value);
            case TypeKind::UInt16: return *static_cast<const std::uint16_t*>(value);
            case TypeKind::Int32: return *static_cast<const std::int32_t*>(value);
            case TypeKind::UInt32: return *static_cast<const std::uint32_t*>(value);
            case TypeKind::Int64: return *static_cast<const std::int64_t*>(value);
            case TypeKind::UInt64: return *static_cast<const std::uint64_t*>(value);
            case TypeKind::Float: return WriteFloat(*static_cast<const float*>(value));
            case TypeKind::Double: return WriteDouble(*static_cast<const double*>(value));
            case TypeKind::Text: return *static_cast<const std::string*>(value);
            case TypeKind::Enum: return WriteEnum(type, value);
            case TypeKind::DateTime: return WriteDate(*static_cast<const DateTime*>(value));
            case TypeKind::TimeSpan: return WriteSpan(*static_cast<const TimeSpan*>(value));
            case TypeKind::Json: return *static_cast<const Json*>(value);
            case TypeKind::List: {
                // Made an array up front, so an empty list comes out as [] and not as null.
                Json array = Json::array();
                const std::size_t count = type.Count(value);
                for (std::size_t i = 0; i < count; ++i) {
                    Scope scope(*this, "[" + std::to_string(i) + "]");
                    array.push_back(Write(type.Element(), type.ListAt(value, i)));
                }
                return array;
            }
            case TypeKind::Map: {
                Json object = Json::object();
                type.MapForEach(value, [&](const std::string& key, const void* entry) {
                    Scope scope(*this, "[\"" + key + "\"]");
                    object[key] = Write(type.Element(), entry);
                });
                return object;
            }
            case TypeKind::Record: return WriteRecord(type.Record(), value);
            case TypeKind::Optional: {
                const void* held = type.OptionalValue(value);
                return held == nullptr ? Json() : Write(type.Element(), held);
            }
            case TypeKind::Reference: Fail("(" + type.Name() + "): references to engine objects are not written as JSON");
        }
        // Every case above returns or throws. With no default label, a compiler can warn when a
        // TypeKind is added but not handled here.
        Fail("has a type the JSON forms do not know");
    }

    Json WriteRecord(const FieldTable& table, const void* object) {
        Json json = Json::object();
        for (const FieldInfo& field : table.Fields()) {
            if (Takes(field, mStyle)) {
                Scope scope(*this, field.Name(), true);
                json[field.Name()] = Write(field.Type(), field.Address(object));
            }
        }
        return json;
    }

    void Read(const TypeDescriptor& type, const Json& json, void* value) {
        // Handled ahead of the switch, so null is accepted for every kind, references included,
        // and the cases below see only real values.
        if (json.is_null()) {
            ReadNull(type, value);
            return;
        }
        switch (type.Kind()) {
            case TypeKind::Bool:
                Require(json.is_boolean(), "a boolean", type, json);
                *static_cast<bool*>(value) = json.get<bool>();
                return;
            case TypeKind::Char: {
                // size() counts bytes, so a non-ASCII character, which takes at least two in
                // UTF-8, is refused; this matches WriteChar.
                Require(json.is_string() && json.get_ref<const std::string&>().size() == 1, "a one-character string",
                        type, json);
                *static_cast<char*>(value) = json.get_ref<const std::string&>()[0];
                return;
            }
            case TypeKind::Int8: *static_cast<std::int8_t*>(value) = ReadInteger<std::int8_t>(type, json); return;
            case TypeKind::UInt8: *static_cast<std::uint8_t*>(value) = ReadInteger<std::uint8_t>(type, json); return;
            case TypeKind::Int16: *static_cast<std::int16_t*>(value) = ReadInteger<std::int16_t>(type, json); return;
            case TypeKind::UInt16: *static_cast<std::uint16_t*>(value) = ReadInteger<std::uint16_t>(type, json); return;
            case TypeKind::Int32: *static_cast<std::int32_t*>(value) = ReadInteger<std::int32_t>(type, json); return;
            case TypeKind::UInt32: *static_cast<std::uint32_t*>(value) = ReadInteger<std::uint32_t>(type, json); return;
            case TypeKind::Int64: *static_cast<std::int64_t*>(value) = ReadInteger<std::int64_t>(type, json); return;
            case TypeKind::UInt64: *static_cast<std::uint64_t*>(value) = ReadInteger<std::uint64_t>(type, json); return;
            case TypeKind::Float: {
                Require(json.is_number(), "a number", type, json);
                // A double beyond float's range, such as 1e39, turns into infinity here, which the
                // check below catches.
                const float number = static_cast<float>(json.get<double>());
                if (!std::isfinite(number)) {
                    Fail("is out of range for float");
                }
                *static_cast<float*>(value) = number;
                return;
            }
            case TypeKind::Double:
                Require(json.is_number(), "a number", type, json);
                *static_cast<double*>(value) = json.get<double>();
                return;
            case TypeKind::Text:
                Require(json.is_string(), "a string", type, json);
                *static_cast<std::string*>(value) = json.get<std::string>();
                return;
            case TypeKind::Enum: type.SetEnumValue(value, ReadEnum(type, json)); return;
            case TypeKind::DateTime: *static_cast<DateTime*>(value) = ReadDate(type, json); return;
            case TypeKind::TimeSpan: *static_cast<TimeSpan*>(value) = ReadSpan(type, json); return;
            case TypeKind::Json: *static_cast<Json*>(value) = json; return;
            case TypeKind::List: {
                Require(json.is_array(), "an array", type, json);
                type.Clear(value);
                std::size_t index = 0;
                for (const Json& item : json) {
                    Scope scope(*this, "[" + std::to_string(index++) + "]");
                    // The slot ListAppend hands out is filled before the next append, so it need
                    // not stay valid when the list grows.
                    Read(type.Element(), item, type.ListAppend(value));
                }
                return;
            }
            case TypeKind::Map: {
                Require(json.is_object(), "an object", type, json);
                type.Clear(value);
                for (const auto& [key, item] : json.items()) {
                    Scope scope(*this, "[\"" + key + "\"]");
                    Read(type.Element(), item, type.MapFindOrAdd(value, key));
                }
                return;
            }
            case TypeKind::Record: {
                Require(json.is_object(), "an object", type, json);
                const FieldTable& table = type.Record();
                // Walks the JSON's members, not the table's fields, so a field with no member in
                // the JSON keeps the value it had.
                for (const auto& [name, item] : json.items()) {
                    const FieldInfo* field = table.Find(name);
                    if (field != nullptr && Takes(*field, mStyle)) {
                        Scope scope(*this, name, true);
                        Read(field->Type(), item, field->Address(value));
                    }
                }
                try {
                    // Runs after the members are read, so the check sees the fields together. The
                    // member scopes have ended by now, so an error names the record itself.
                    table.CheckValue(value);
                } catch (const std::invalid_argument& e) {
                    Fail("(" + type.Name() + "): " + e.what());
                }
                return;
            }
            case TypeKind::Optional: Read(type.Element(), json, type.OptionalEmplace(value)); return;
            case TypeKind::Reference: ReadReference(type, json, value); return;
        }
        Fail("has a type the JSON forms do not know");
    }

private:
    // Appends one step to the path for the life of the scope.
    class Scope {
    public:
        // mSize takes the old length before the step is added. Names are joined with a dot unless
        // the path is empty, while indices and keys bring their own brackets: Profile, Tags, [2],
        // TagValue give "Profile.Tags[2].TagValue".
        Scope(Walker& walker, const std::string& step, bool isName = false) : mWalker(walker), mSize(walker.mPath.size()) {
            if (isName && !walker.mPath.empty()) {
                walker.mPath += '.';
            }
            walker.mPath += step;
        }
        // Scopes must end in the reverse order of their creation, as locals do, for this cut to
        // restore the path. Unwinding runs it too, but Fail has copied the path into the message
        // by then.
        ~Scope() { mWalker.mPath.resize(mSize); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Walker& mWalker;
        std::size_t mSize;
    };

    // An empty path means the outermost value, which the message calls "value". The attribute lets
    // functions such as Write end in Fail without a return.
    [[noreturn]] void Fail(const std::string& what) const {
        throw JsonError((mPath.empty() ? std::string("value") : mPath) + " " + what);
    }

    void Require(bool holds, const char* expected, const TypeDescriptor& type, const Json& json) const {
        if (!holds) {
            Fail("(" + type.Name() + "): expected " + expected + ", found " + JsonTypeName(json));
        }
    }

    // Null stands for an absent value: an optional becomes empty, anything
    // else takes its type's default.
    void ReadNull(const TypeDescriptor& type, void* value) const {
        if (type.Kind() == TypeKind::Optional) {
            type.OptionalReset(value);
        } else {
            type.Unbox(type.MakeDefault(), value);
        }
    }

    // Handles the three ways nlohmann stores a number. Its parser keeps a whole number without a
    // minus sign as unsigned, one with it as signed, and one with a fraction, an exponent or too
    // many digits as double.
    template <typename T>
    T ReadInteger(const TypeDescriptor& type, const Json& json) const {
        Require(json.is_number(), "a number", type, json);
        using Limits = std::numeric_limits<T>;
        // Asked first because is_number_integer is also true for unsigned numbers, and reading
        // those as int64 would turn values above its maximum negative.
        if (json.is_number_unsigned()) {
            const std::uint64_t number = json.get<std::uint64_t>();
            if (number > static_cast<std::uint64_t>(Limits::max())) {
                Fail("(" + type.Name() + "): " + std::to_string(number) + " is out of range");
            }
            return static_cast<T>(number);
        }
        if (json.is_number_integer()) {
            const std::int64_t number = json.get<std::int64_t>();
            const bool fits = Limits::is_signed ? number >= static_cast<std::int64_t>(Limits::min()) &&
                                                      number <= static_cast<std::int64_t>(Limits::max())
                                                : number >= 0;
            if (!fits) {
                Fail("(" + type.Name() + "): " + std::to_string(number) + " is out of range");
            }
            return static_cast<T>(number);
        }
        // An integral number written with a fraction or exponent, like 3.0 or 1e3.
        const double number = json.get<double>();
        // The upper bound is max + 1 and exclusive because the int64 and uint64 maxima have no
        // exact double: they round up to 2^63 and 2^64, which must be refused. For int8 the bound
        // is 128.0, so 127.0 passes. The range has to be known before the cast below, which is
        // undefined for a value out of range.
        const bool fits = number >= static_cast<double>(Limits::min()) &&
                          number < static_cast<double>(Limits::max()) + 1.0;
        if (!fits || number != std::floor(number)) {
            Fail("(" + type.Name() + "): " + DumpJson(json) + " is not an integer in range");
        }
        return static_cast<T>(number);
    }

    Json WriteChar(char c) const {
        // A lone byte from 0x80 up is not valid UTF-8, and dumping such a string would fail later
        // without the path.
        if (static_cast<unsigned char>(c) >= 0x80) {
            Fail("(char): byte " + std::to_string(static_cast<unsigned char>(c)) + " is not an ASCII character");
        }
        return std::string(1, c);
    }

    // The shortest decimal that reads back as the same float, so 0.1f is
    // written 0.1 rather than 0.10000000149011612.
    Json WriteFloat(float number) const {
        // nlohmann dumps NaN and infinities as null, which would read back as the default, so they
        // are refused here.
        if (!std::isfinite(number)) {
            Fail("(float): " + std::to_string(number) + " cannot be written as JSON");
        }
        char text[32];
        // to_chars gives the shortest digits that identify the float, and reading them as a double
        // gives a value that prints with those same few digits. Should that double not round to
        // the same float, the exact widened value is used instead.
        const auto written = std::to_chars(text, text + sizeof text, number);
        double shortest = 0;
        std::from_chars(text, written.ptr, shortest);
        return static_cast<float>(shortest) == number ? shortest : static_cast<double>(number);
    }

    Json WriteDouble(double number) const {
        if (!std::isfinite(number)) {
            Fail("(double): " + std::to_string(number) + " cannot be written as JSON");
        }
        return number;
    }

    Json WriteEnum(const TypeDescriptor& type, const void* value) const {
        const std::int64_t number = type.GetEnumValue(value);
        const EnumEntry* entry = type.Enum().FindValue(number);
        // Checked for both styles, so a combination of flags with no entry of its own cannot be
        // written, even as a number.
        if (entry == nullptr) {
            Fail("(" + type.Name() + "): " + std::to_string(number) + " is not a value of the enumeration");
        }
        if (mStyle == JsonStyle::ObjectSerializer) {
            return number;
        }
        return entry->Name;
    }

    // Looks the JSON up among the enumeration's entries, so the result is always a declared value.
    // A number goes by value; the client style also takes text, first as a name, then as decimal
    // digits.
    std::int64_t ReadEnum(const TypeDescriptor& type, const Json& json) const {
        const EnumInfo& info = type.Enum();
        const EnumEntry* entry = nullptr;
        if (json.is_number()) {
            entry = info.FindValue(ReadInteger<std::int64_t>(type, json));
        } else if (mStyle == JsonStyle::ClientPlugin && json.is_string()) {
            const std::string& text = json.get_ref<const std::string&>();
            entry = info.FindName(text, true);
            std::int64_t number = 0;
            const char* end = text.data() + text.size();
            if (entry == nullptr && !text.empty()) {
                // from_chars takes a minus sign but no plus, so a leading + is stepped over. The
                // whole text must be used up: "+2" looks up 2, while "2x" stays unmatched and
                // fails below.
                const auto parsed = std::from_chars(text.data() + (text[0] == '+' ? 1 : 0), end, number);
                if (parsed.ec == std::errc() && parsed.ptr == end) {
                    entry = info.FindValue(number);
                }
            }
        } else {
            Require(false, mStyle == JsonStyle::ClientPlugin ? "a name or a number" : "a number", type, json);
        }
        if (entry == nullptr) {
            Fail("(" + type.Name() + "): " + DumpJson(json) + " is not a value of the enumeration");
        }
        return entry->Value;
    }

    // The client form is always UTC: a Local value is converted first.
    // Fraction digits are truncated to milliseconds, then trailing zeros go,
    // and the point with them when nothing is left.
    Json WriteDate(const DateTime& date) const {
        if (mStyle == JsonStyle::ObjectSerializer) {
            return date.ToRoundTripString();
        }
        // An Unspecified date counts as UTC already: its digits are written unchanged with the Z.
        const DateTime utc = date.Kind() == DateTimeKind::Local ? date.ToUniversalTime() : date;
        std::string text = utc.ToRoundTripString().substr(0, 19);  // yyyy-MM-ddTHH:mm:ss
        int millis = utc.Millisecond();
        if (millis != 0) {
            // digits is the number of places left once trailing zeros are gone, and the padding
            // restores the leading zeros that to_string drops: 120 ms gives .12, 50 ms becomes 5
            // with two digits and so .05, and 7 ms gives .007.
            int digits = 3;
            while (millis % 10 == 0) {
                millis /= 10;
                --digits;
            }
            const std::string fraction = std::to_string(millis);
            text += '.';
            text.append(static_cast<std::size_t>(digits) - fraction.size(), '0');
            text += fraction;
        }
        text += 'Z';
        return text;
    }

    // The client form speaks UTC: a text without a zone is read as UTC.
    DateTime ReadDate(const TypeDescriptor& type, const Json& json) const {
        Require(json.is_string(), "a date string", type, json);
        DateTime date;
        try {
            date = DateTime::Parse(json.get_ref<const std::string&>());
        } catch (const std::invalid_argument& e) {
            Fail(std::string("(DateTime): ") + e.what());
        }
        if (mStyle == JsonStyle::ClientPlugin && date.Kind() == DateTimeKind::Unspecified) {
            // Keeps the ticks and only changes the kind, so no time zone shift is applied.
            return DateTime(date.Ticks(), DateTimeKind::Utc);
        }
        return date;
    }

    Json WriteSpan(TimeSpan span) const {
        if (mStyle == JsonStyle::ObjectSerializer) {
            return span.Ticks();
        }
        return span.TotalSeconds();
    }

    // The tick form must be an integral number, while the seconds form may have a fraction. An
    // exception from FromSeconds is turned into a JsonError with the path.
    TimeSpan ReadSpan(const TypeDescriptor& type, const Json& json) const {
        if (mStyle == JsonStyle::ObjectSerializer) {
            return TimeSpan(ReadInteger<std::int64_t>(type, json));
        }
        Require(json.is_number(), "a number of seconds", type, json);
        try {
            return TimeSpan::FromSeconds(json.get<double>());
        } catch (const std::exception& e) {
            Fail(std::string("(TimeSpan): ") + e.what());
        }
    }

    // Reached only for JSON that is not null. The resolver reports failure through error, and a
    // null target without one gets a stock message, so past the error check target is not null. A
    // target that comes together with an error is refused too, and its type is checked before the
    // field is set.
    void ReadReference(const TypeDescriptor& type, const Json& json, void* value) const {
        if (mResolver == nullptr) {
            Fail("(" + type.Name() + "): references to engine objects are not read from this JSON");
        }
        std::string error;
        Object* target = (*mResolver)(json, type, error);
        if (target == nullptr && error.empty()) {
            error = DumpJson(json) + " names no object";
        }
        if (!error.empty()) {
            Fail("(" + type.Name() + "): " + error);
        }
        if (!type.AcceptsReference(target)) {
            Fail("(" + type.Name() + "): '" + target->name() + "' is not of that type");
        }
        type.SetReference(value, target);
    }

    JsonStyle mStyle;
    std::string mPath;
    // Borrowed from the caller for the length of the walk; null when writing and where the caller
    // passes none.
    const ReferenceResolver* mResolver;
};

}  // namespace

Json WriteFieldValue(const TypeDescriptor& type, const void* value, JsonStyle style) {
    return Walker(style, {}).Write(type, value);
}

void ReadFieldValue(const TypeDescriptor& type, const Json& json, void* value, JsonStyle style, const std::string& path,
                    const ReferenceResolver* resolver) {
    Walker(style, path, resolver).Read(type, json, value);
}

// Takes the table directly instead of a descriptor, so a caller can pass the table of an object's
// runtime class; object must be the address that table's fields are counted from.
Json WriteRecordFields(const FieldTable& table, const void* object, JsonStyle style) {
    return Walker(style, {}).WriteRecord(table, object);
}

}  // namespace engine::detail
