/*
 * Pins down two JSON forms of the same reflected records. ClientJsonPlugin writes public fields
 * only, with enumerations as names, dates as short UTC texts and spans as seconds;
 * JsonObjectSerializer writes the saved fields, non-public ones included, with enumerations as
 * numbers, seven fraction digits and spans as ticks, and can overwrite an existing object. The
 * tests compare exact texts, read them back, and feed in bad input. Failures arrive as JsonError,
 * whose message starts with the path of the offending field, and ErrorOf turns that into a string
 * to check.
 */
#include "engine/json/ClientJsonPlugin.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/time/LocalTimeZone.h"
#include "tests/engine/FieldFixtures.h"

#include <gtest/gtest.h>

#include <any>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace fixtures {
namespace {

using engine::ClientJsonPlugin;
using engine::DateTime;
using engine::DateTimeKind;
using engine::DumpJson;
using engine::Json;
using engine::JsonError;
using engine::JsonObjectSerializer;
using engine::TimeSpan;

// The message of the JsonError `action` throws, or "" when it throws none.
template <typename Action>
std::string ErrorOf(Action action) {
    // Only JsonError is caught; any other exception passes through and fails the test that made
    // the call.
    try {
        action();
    } catch (const JsonError& e) {
        return e.what();
    }
    return "";
}

// Gives every field but DisplayName a value that shows in the output, leaving that one to cover an
// absent optional. FilledClientText spells out the same values, so change the two together.
Everything Filled() {
    Everything e;
    e.Flag = true;
    e.Grade = 'B';
    e.I8 = -8;
    e.U8 = 200;
    e.I16 = -16000;
    e.U16 = 60000;
    e.I32 = -2000000000;
    e.U32 = 4000000000u;
    // The 64-bit extremes need more digits than a double can hold, so a detour through floating
    // point would alter them.
    e.I64 = std::numeric_limits<std::int64_t>::min();
    e.U64 = std::numeric_limits<std::uint64_t>::max();
    e.F32 = 0.1f;
    e.F64 = 0.1;
    // The accented letter must stay as its two UTF-8 bytes, while the quotes must be escaped.
    e.Text = "caf\xC3\xA9 \"quoted\"";
    e.Award = Medal::Gold;
    // The 120 ms tell the forms apart: ".12" in the client text, ".1200000" in the saved one.
    e.When = DateTime(2000, 1, 2, 3, 4, 5, 120, DateTimeKind::Utc);
    e.Span = TimeSpan::FromMilliseconds(1500);
    e.Tags = {Tag{}, Tag{}};
    e.Tags[0].TagValue = "fast";
    e.Tags[1].TagValue = "clean";
    e.Tags[1].Weight = 2;
    // Added in reverse alphabetical order, so a map that sorted its keys would not match the
    // golden text. The raw JSON in Custom does the same with "b" before "a".
    e.Scores["zeta"] = 1;
    e.Scores["alpha"] = 2;
    e.Main.TagValue = "main";
    e.Custom = engine::ParseJson("{\"b\":[1,2],\"a\":null}");
    e.Rank = 3;
    return e;
}

// Golden texts: the two forms differ only in the leaves.
const char* const FilledClientText =
    "{\"Flag\":true,\"Grade\":\"B\",\"I8\":-8,\"U8\":200,\"I16\":-16000,\"U16\":60000,\"I32\":-2000000000,"
    "\"U32\":4000000000,\"I64\":-9223372036854775808,\"U64\":18446744073709551615,\"F32\":0.1,\"F64\":0.1,"
    "\"Text\":\"caf\xC3\xA9 \\\"quoted\\\"\",\"Award\":\"Gold\",\"When\":\"2000-01-02T03:04:05.12Z\",\"Span\":1.5,"
    "\"Tags\":[{\"TagValue\":\"fast\",\"Weight\":0},{\"TagValue\":\"clean\",\"Weight\":2}],"
    "\"Scores\":{\"zeta\":1,\"alpha\":2},\"Main\":{\"TagValue\":\"main\",\"Weight\":0},"
    "\"Custom\":{\"b\":[1,2],\"a\":null},\"Rank\":3,\"DisplayName\":null}";

TEST(ClientJsonPlugin, WritesEveryKindInItsForm) {
    EXPECT_EQ(ClientJsonPlugin::SerializeObject(Filled()), FilledClientText);
    // Field by field, as the JSON serializer of saved records stores them.
    EXPECT_EQ(ClientJsonPlugin::SerializeObject(std::string("en")), "\"en\"");
    // Bare values work as well as records, and an empty optional becomes null.
    EXPECT_EQ(ClientJsonPlugin::SerializeObject(3), "3");
    EXPECT_EQ(ClientJsonPlugin::SerializeObject(std::optional<int>()), "null");
    EXPECT_EQ(ClientJsonPlugin::SerializeObject(SystemLanguage::en), "\"en\"");
}

TEST(ClientJsonPlugin, ReadsBackWhatItWrites) {
    const Everything back = ClientJsonPlugin::DeserializeObject<Everything>(FilledClientText);
    EXPECT_EQ(ClientJsonPlugin::SerializeObject(back), FilledClientText);
    // Comparing texts alone would miss an error that reading and writing share, so some values are
    // checked directly as well.
    EXPECT_EQ(back.I64, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(back.U64, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(back.When.Kind(), DateTimeKind::Utc);
    EXPECT_EQ(back.When.Ticks(), Filled().When.Ticks());
    // 1.5 s at 10,000,000 ticks a second gives 15,000,000.
    EXPECT_EQ(back.Span.Ticks(), 15'000'000);
    EXPECT_EQ(back.Tags[1].Weight, 2);
}

TEST(ClientJsonPlugin, EnumerationsAreNamesReadInAnyCaseOrAsNumbers) {
    Settings settings;
    settings.Language = SystemLanguage::fr;
    EXPECT_EQ(DumpJson(ClientJsonPlugin::ToJson(settings)),
              "{\"Language\":\"fr\",\"Count\":0,\"Volume\":1.0,\"Nickname\":\"\"}");
    struct Case {
        const char* Text;
        SystemLanguage Expected;
    };
    // Names match in any case. Numbers count by value, so 2 is de, and a number in quotes is
    // accepted too, so "1" is fr.
    for (const Case& c : {Case{"{\"Language\":\"en\"}", SystemLanguage::en}, Case{"{\"Language\":\"DE\"}", SystemLanguage::de},
                          Case{"{\"Language\":\"Fr\"}", SystemLanguage::fr}, Case{"{\"Language\":2}", SystemLanguage::de},
                          Case{"{\"Language\":\"1\"}", SystemLanguage::fr}}) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ClientJsonPlugin::DeserializeObject<Settings>(c.Text).Language, c.Expected);
    }
    // Refused are an unknown name, a number outside the enumeration (plain or quoted), a name with
    // a leading space, a boolean and a fraction. The message has to name the field.
    for (const char* text : {"{\"Language\":\"english\"}", "{\"Language\":7}", "{\"Language\":\"7\"}",
                             "{\"Language\":\" en\"}", "{\"Language\":true}", "{\"Language\":1.5}"}) {
        SCOPED_TRACE(text);
        const std::string error = ErrorOf([&] { ClientJsonPlugin::DeserializeObject<Settings>(text); });
        EXPECT_NE(error.find("Language"), std::string::npos) << error;
    }
    // A value outside the enumeration is not written as if it were one.
    EXPECT_NE(ErrorOf([] { ClientJsonPlugin::SerializeObject(static_cast<Medal>(3)); }), "");
}

TEST(ClientJsonPlugin, DatesHaveUpToThreeFractionDigitsAndNoPointWhenWhole) {
    struct Case {
        DateTime Date;
        const char* Text;
    };
    const DateTime base(2000, 1, 1, 0, 0, 0, DateTimeKind::Utc);
    // Trailing zeros are dropped but leading ones stay: 120 ms gives .12 and 5 ms gives .005. A
    // tick is 100 ns, so 1,239,999 ticks are 123.9999 ms and are cut to .123, while 9,999 ticks
    // fall just short of 1 ms and leave no fraction.
    const Case cases[] = {
        {base, "\"2000-01-01T00:00:00Z\""},
        {base + TimeSpan::FromMilliseconds(120), "\"2000-01-01T00:00:00.12Z\""},
        {base + TimeSpan::FromMilliseconds(100), "\"2000-01-01T00:00:00.1Z\""},
        {base + TimeSpan::FromMilliseconds(5), "\"2000-01-01T00:00:00.005Z\""},
        {base + TimeSpan::FromMilliseconds(999), "\"2000-01-01T00:00:00.999Z\""},
        {base + TimeSpan(1'239'999), "\"2000-01-01T00:00:00.123Z\""},  // truncated, not rounded
        {base + TimeSpan(9'999), "\"2000-01-01T00:00:00Z\""},
        {DateTime::MinValue, "\"0001-01-01T00:00:00Z\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClientJsonPlugin::SerializeObject(c.Date), c.Text);
    }
    // Local values are written as the UTC instant they stand for.
    const TimeSpan saved = engine::LocalTimeZone::UtcOffset();
    // Three hours ahead, the local value reads 03:00, yet the text must go back to 00:00Z.
    engine::LocalTimeZone::SetUtcOffset(TimeSpan(0, 3, 0, 0));
    EXPECT_EQ(ClientJsonPlugin::SerializeObject(base.ToLocalTime()), "\"2000-01-01T00:00:00Z\"");
    engine::LocalTimeZone::SetUtcOffset(saved);

    // Four spellings of one instant. Text without a zone is taken as UTC, a space may stand for
    // the T, and 02:00 at +02:00 is 00:00 UTC.
    for (const char* text : {"\"2000-01-01T00:00:00.12Z\"", "\"2000-01-01T00:00:00.120\"", "\"2000-01-01 00:00:00.12\"",
                             "\"2000-01-01T02:00:00.12+02:00\""}) {
        SCOPED_TRACE(text);
        const DateTime read = ClientJsonPlugin::DeserializeObject<DateTime>(text);
        EXPECT_EQ(read.Ticks(), (base + TimeSpan::FromMilliseconds(120)).Ticks());
        EXPECT_EQ(read.Kind(), DateTimeKind::Utc);
    }
    EXPECT_NE(ErrorOf([] { ClientJsonPlugin::DeserializeObject<DateTime>("\"yesterday\""); }).find("yesterday"),
              std::string::npos);
    // A bare number is refused as a date, not taken as a count of seconds.
    EXPECT_NE(ErrorOf([] { ClientJsonPlugin::DeserializeObject<DateTime>("946684800"); }), "");
}

TEST(ClientJsonPlugin, TimeSpansAreSecondsAndNullIsAbsence) {
    // 1 min 30 s 250 ms is 60 + 30 + 0.25 = 90.25 seconds.
    EXPECT_EQ(ClientJsonPlugin::SerializeObject(TimeSpan(0, 0, 1, 30, 250)), "90.25");
    EXPECT_EQ(ClientJsonPlugin::DeserializeObject<TimeSpan>("90.25").Ticks(), TimeSpan(0, 0, 1, 30, 250).Ticks());
    EXPECT_EQ(ClientJsonPlugin::DeserializeObject<TimeSpan>("-2").Ticks(), -2 * TimeSpan::TicksPerSecond);
    // So many seconds cannot fit in a 64-bit tick count, so the value is refused and not wrapped.
    // Clock-style text is no span in this form either.
    EXPECT_NE(ErrorOf([] { ClientJsonPlugin::DeserializeObject<TimeSpan>("1e300"); }), "");
    EXPECT_NE(ErrorOf([] { ClientJsonPlugin::DeserializeObject<TimeSpan>("\"00:01:30\""); }), "");

    // Null empties an optional, and any other field given null ends up at its default, so neither
    // counts as a wrong type.
    const Everything read = ClientJsonPlugin::DeserializeObject<Everything>(
        "{\"Rank\":null,\"DisplayName\":\"Ann\",\"I32\":null,\"Text\":null,\"Tags\":null,\"Custom\":null}");
    EXPECT_FALSE(read.Rank.has_value());
    EXPECT_EQ(read.DisplayName, "Ann");
    EXPECT_EQ(read.I32, 0);
    EXPECT_EQ(read.Text, "");
    EXPECT_TRUE(read.Tags.empty());
    EXPECT_TRUE(read.Custom.is_null());
}

TEST(ClientJsonPlugin, WrongTypesAreRefusedNamingTheField) {
    struct Case {
        const char* Text;
        const char* Path;
    };
    // The range cases sit just past the limit: 256 and -1 for U8, -129 for I8, 2147483648 for I32.
    // The paths show how nesting is written: a dot for a field, an index for a list, a quoted key
    // for a map.
    const Case cases[] = {
        {"{\"I32\":\"3\"}", "I32"},
        {"{\"Text\":3}", "Text"},
        {"{\"Flag\":1}", "Flag"},
        {"{\"Grade\":\"AB\"}", "Grade"},
        {"{\"U8\":256}", "U8"},
        {"{\"U8\":-1}", "U8"},
        {"{\"I8\":-129}", "I8"},
        {"{\"I32\":3.5}", "I32"},
        {"{\"I32\":2147483648}", "I32"},
        {"{\"U64\":-1}", "U64"},
        {"{\"I64\":9223372036854775808}", "I64"},
        {"{\"F32\":1e39}", "F32"},
        {"{\"F64\":\"1.5\"}", "F64"},
        {"{\"Tags\":{}}", "Tags"},
        {"{\"Tags\":[{\"TagValue\":\"a\"},{\"TagValue\":5}]}", "Tags[1].TagValue"},
        {"{\"Scores\":{\"a\":1,\"b\":\"x\"}}", "Scores[\"b\"]"},
        {"{\"Main\":[]}", "Main"},
        {"{\"Main\":{\"Weight\":false}}", "Main.Weight"},
        {"{\"Rank\":\"first\"}", "Rank"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::string error = ErrorOf([&] { ClientJsonPlugin::DeserializeObject<Everything>(c.Text); });
        // Searching backwards from position 0 can only match at the very start, so this tests that
        // the message begins with the path.
        EXPECT_EQ(error.rfind(c.Path, 0), 0u) << error;
    }
    // Here the root has the wrong type or the text breaks off, so the test asks only for some
    // message and not for a field path.
    EXPECT_NE(ErrorOf([] { ClientJsonPlugin::DeserializeObject<Everything>("[1]"); }), "");
    EXPECT_NE(ErrorOf([] { ClientJsonPlugin::DeserializeObject<Everything>("{\"I32\":"); }), "");
}

TEST(ClientJsonPlugin, NumbersFitTheirWidthAndFloatsRoundTripShortest) {
    // A whole number may be written as 3.0 or 1e2 and still fill an integer, unlike 3.5 above.
    // 16777217 is 2^24 + 1, which a float cannot hold, so it becomes 16777216.
    const Everything read = ClientJsonPlugin::DeserializeObject<Everything>(
        "{\"I32\":3.0,\"U8\":1e2,\"F32\":16777217,\"F64\":-0.0,\"I16\":-32768,\"U16\":65535}");
    EXPECT_EQ(read.I32, 3);
    EXPECT_EQ(read.U8, 100);
    EXPECT_EQ(read.F32, 16777216.0f);
    // An ordinary comparison treats -0.0 and 0.0 as equal, so the sign bit is asked for directly.
    EXPECT_TRUE(std::signbit(read.F64));
    EXPECT_EQ(read.I16, -32768);
    EXPECT_EQ(read.U16, 65535);

    EXPECT_EQ(ClientJsonPlugin::SerializeObject(0.1f), "0.1");
    // Eight digits are the fewest that read back as the same float here; a whole value keeps ".0",
    // so it still looks like a float.
    EXPECT_EQ(ClientJsonPlugin::SerializeObject(1.0f / 3.0f), "0.33333334");
    EXPECT_EQ(ClientJsonPlugin::SerializeObject(3.0f), "3.0");
    EXPECT_EQ(ClientJsonPlugin::SerializeObject(std::numeric_limits<float>::max()), "3.4028235e+38");
    // Every float written reads back with the same bits.
    std::uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        // The unsigned arithmetic wraps, and the fixed start gives the same sequence on each run.
        // Taking the states as raw bits reaches tiny, huge and negative floats alike.
        state = state * 1664525u + 1013904223u;
        const float value = std::bit_cast<float>(state);
        // Infinities and NaN have no JSON form; their refusal is checked below.
        if (!std::isfinite(value)) {
            continue;
        }
        const float back = ClientJsonPlugin::DeserializeObject<float>(ClientJsonPlugin::SerializeObject(value));
        // Comparing bits and not values also catches a lost sign of zero.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back), state) << ClientJsonPlugin::SerializeObject(value);
    }
    Everything bad;
    bad.F32 = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ErrorOf([&] { ClientJsonPlugin::SerializeObject(bad); }).rfind("F32", 0), 0u);
    // Each bad value is reset before the next is set, so the field named in the message can only
    // be the one under test.
    bad.F32 = 0;
    bad.F64 = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ErrorOf([&] { ClientJsonPlugin::SerializeObject(bad); }).rfind("F64", 0), 0u);
    bad.F64 = 0;
    // This byte on its own is not valid UTF-8, so the character cannot be written as JSON text.
    bad.Grade = '\xE9';
    EXPECT_EQ(ErrorOf([&] { ClientJsonPlugin::SerializeObject(bad); }).rfind("Grade", 0), 0u);
}

TEST(ClientJsonPlugin, RecordsUseTheirRuntimeClassAndOnlyPublicFields) {
    Settings settings;
    settings._name = "Secret";
    settings.Count = 3;
    // The static type is the base class, yet the output must hold the fields of Settings, the
    // object's real class, and leave out _name.
    const RecordBase& asBase = settings;
    EXPECT_EQ(DumpJson(ClientJsonPlugin::ToJson(asBase)),
              "{\"Language\":\"en\",\"Count\":3,\"Volume\":1.0,\"Nickname\":\"\"}");
    // Non-public fields are not read either; unknown members are ignored.
    const Settings read =
        ClientJsonPlugin::DeserializeObject<Settings>("{\"_name\":\"X\",\"Count\":5,\"Unknown\":[1,{}],\"mFileName\":\"f\"}");
    // "Prefs" is the value a fresh Settings starts with, so the "_name" in the text was passed
    // over.
    EXPECT_EQ(read._name, "Prefs");
    EXPECT_EQ(read.mFileName, "");
    EXPECT_EQ(read.Count, 5);
}

TEST(ClientJsonPlugin, BoxedDecodeForStagedValues) {
    // The type descriptor takes the place of the template argument, for callers that know the type
    // only at run time.
    const auto& type = engine::TypeOf<std::vector<Tag>>();
    const std::any box = ClientJsonPlugin::DeserializeBoxed(type, "[{\"TagValue\":\"a\",\"Weight\":1}]");
    // Throws std::bad_any_cast unless the box holds exactly this vector type, so it also checks
    // what was boxed.
    const auto& tags = std::any_cast<const std::vector<Tag>&>(box);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].Weight, 1);
    // The object is passed as a bare address, so the descriptor has to describe what it points to.
    EXPECT_EQ(ClientJsonPlugin::SerializeObject(type, &tags), "[{\"TagValue\":\"a\",\"Weight\":1}]");
    EXPECT_THROW(ClientJsonPlugin::DeserializeBoxed(type, "[{\"Weight\":\"1\"}]"), JsonError);
    EXPECT_THROW(ClientJsonPlugin::DeserializeBoxed(type, "[{"), JsonError);
}

TEST(JsonObjectSerializer, RendersSavedFieldsIncludingInheritedOnes) {
    Settings settings;
    settings._name = "DeviceSettings";
    settings._version = 2;
    settings._accessMode = RecordBase::AccessMode::ReadOnly;
    // This field is not among the saved ones and must be missing from the text, while _name,
    // _version and _accessMode appear although the client form leaves them out.
    settings.mFileName = "not saved";
    settings.Language = SystemLanguage::de;
    settings.Count = 7;
    settings.Volume = 0.25f;
    EXPECT_EQ(JsonObjectSerializer::Render(settings),
              "{\"_name\":\"DeviceSettings\",\"_version\":2,\"_accessMode\":1,\"Language\":2,\"Count\":7,\"Volume\":0.25,\"Nickname\":\"\"}");
    const RecordBase& asBase = settings;
    // Rendering through the base reference has to give the same text, derived fields included.
    EXPECT_EQ(JsonObjectSerializer::Render(asBase), JsonObjectSerializer::Render(settings));

    Everything e = Filled();
    const Json json = JsonObjectSerializer::RenderJson(e);
    // The same values as in the client text, in the saved form: Gold as 4, the date with all seven
    // fraction digits, and 1.5 s as 15,000,000 ticks.
    EXPECT_EQ(json["Award"], 4);
    EXPECT_EQ(json["When"], "2000-01-02T03:04:05.1200000Z");
    EXPECT_EQ(json["Span"], 15'000'000);
    EXPECT_EQ(DumpJson(json["Scores"]), "{\"zeta\":1,\"alpha\":2}");
    EXPECT_TRUE(json["DisplayName"].is_null());
}

TEST(JsonObjectSerializer, OverwriteKeepsEveryFieldTheTextDoesNotMention) {
    Everything e = Filled();
    e.Main.Weight = 9;
    JsonObjectSerializer::Overwrite("{\"I32\":5,\"Main\":{\"TagValue\":\"new\"},\"Tags\":[{\"Weight\":1}],"
                                    "\"Scores\":{\"only\":3},\"Rank\":null,\"When\":\"2010-05-06T07:08:09.0000000\"}",
                                    e);
    EXPECT_EQ(e.I32, 5);
    EXPECT_EQ(e.Main.TagValue, "new");
    EXPECT_EQ(e.Main.Weight, 9);  // nested records are overwritten in place
    ASSERT_EQ(e.Tags.size(), 1u);  // lists and maps are replaced whole
    // The new list element starts from defaults; the "fast" that stood at this index is not merged
    // into it.
    EXPECT_EQ(e.Tags[0].TagValue, "");
    EXPECT_EQ(e.Scores, (engine::OrderedMap<std::string, int>{{"only", 3}}));
    EXPECT_FALSE(e.Rank.has_value());
    EXPECT_EQ(e.When.Ticks(), DateTime(2010, 5, 6, 7, 8, 9).Ticks());
    // Without a Z the saved form leaves the kind open, whereas the client form reads such a text
    // as UTC.
    EXPECT_EQ(e.When.Kind(), DateTimeKind::Unspecified);
    // Everything else is as it was.
    Everything expected = Filled();
    // The mentioned fields are carried over from the result, so comparing the two renderings tests
    // that all the other saved fields kept their old values.
    expected.I32 = 5;
    expected.Main = e.Main;
    expected.Tags = e.Tags;
    expected.Scores = e.Scores;
    expected.Rank.reset();
    expected.When = e.When;
    EXPECT_EQ(JsonObjectSerializer::Render(e), JsonObjectSerializer::Render(expected));

    // Saved non-public fields are read, unsaved ones and unknown members are not.
    Settings settings;
    JsonObjectSerializer::Overwrite("{\"_version\":4,\"mFileName\":\"x\",\"Other\":1,\"Language\":1}", settings);
    EXPECT_EQ(settings._version, 4);
    EXPECT_EQ(settings.mFileName, "");
    EXPECT_EQ(settings.Language, SystemLanguage::fr);
    EXPECT_EQ(settings._name, "Prefs");
}

TEST(JsonObjectSerializer, RenderThenOverwriteRestoresTheObject) {
    const Everything original = Filled();
    Everything copy;
    // The target starts out with defaults, so whatever matches afterwards came through the text.
    JsonObjectSerializer::Overwrite(JsonObjectSerializer::Render(original), copy);
    EXPECT_EQ(JsonObjectSerializer::Render(copy), JsonObjectSerializer::Render(original));
    // The Z written for a UTC date is what brings its kind back.
    EXPECT_EQ(copy.When.Kind(), DateTimeKind::Utc);
    EXPECT_EQ(copy.Span, original.Span);
}

TEST(JsonObjectSerializer, BadTextLeavesTheObjectExactlyAsItWas) {
    Settings settings;
    settings.Count = 11;
    settings.Nickname = "kept";
    // The rendered text serves as a snapshot of the saved fields, to compare with after each
    // failed attempt.
    const std::string before = JsonObjectSerializer::Render(settings);
    // Most texts begin with a valid Count of 12 and fail later on, so a reader that stored fields
    // as it went would leave 12 behind instead of 11. The name "de" is refused because this form
    // takes enumerations as numbers, and 9 because it is no member.
    for (const char* text : {"{\"Count\":12,\"Nickname\":5}", "{\"Count\":12,\"Language\":\"de\"}", "{\"Count\":12,",
                             "[]", "\"text\"", "{\"Count\":12,\"Language\":9}", "{\"Count\":12,\"Volume\":1e39}"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(JsonObjectSerializer::Overwrite(text, settings), JsonError);
        EXPECT_EQ(JsonObjectSerializer::Render(settings), before);
    }
    const std::string error = ErrorOf([&] { JsonObjectSerializer::Overwrite("{\"Nickname\":[]}", settings); });
    EXPECT_EQ(error.rfind("Nickname", 0), 0u) << error;
}

}  // namespace
}  // namespace fixtures
