/*
 * Checks how database fields are fetched from, and written to, stored key-value texts through
 * bindings that map a key to a field. A refresh sends requests, decodes the reply over some frames
 * and then applies the values to the fields; a write turns fields back into texts. The tests fill
 * the fixture's stores, drive the connection frame by frame and compare fields, recorded calls and
 * log lines. Several cover failure, where the database must stay as it was, and resets, after
 * which work begun earlier must have no effect.
 */
#include "tests/core/BindingFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiln::testing {
namespace {

using engine::Json;
using engine::LogType;
using Strings = std::vector<std::string>;

// Adds a common set of bindings and matching stored texts to the base fixture. Tests that need
// other mappings build their own bindings.
class DataBindingTest : public BindingTest {
protected:
    // The title, player and read-only bindings of a game database.
    std::vector<std::shared_ptr<DatabaseBinding>> PlayerBindings() {
        // Bindings are applied in the order of this list, which the packed test checks through
        // LastAppliedBindings.
        return {DataBinding("Title", DataRequestType::TitleData,
                            {{"Greeting-Key", "Greeting"},
                             {"Count-Key", "Count"},
                             {"Ratio-Key", "Ratio"},
                             {"Flag-Key", "Flag"},
                             {"Level-Key", "Level"},
                             {"Config-Key", "Config"},
                             {"Motto-Key", "Motto"}}),
                DataBinding("Player", DataRequestType::UserData,
                            {{"UserData-Name", "Name"}, {"UserData-Coins", "Coins"}, {"UserData-Tags", "Tags"}}, true),
                DataBinding("ReadOnly", DataRequestType::UserReadOnlyData, {{"UserReadOnlyData-Rank", "Rank"}})};
    }

    void StoreSample() {
        // Stored values are texts, mostly JSON, so the greeting carries its own quotes with
        // escaped ones inside. Motto-Key has no entry, which gives the tests an absent key.
        TitleData = {{"Greeting-Key", "\"Hello \\\"you\\\"\""}, {"Count-Key", "5"}, {"Ratio-Key", "1.5"},
                     {"Flag-Key", "true"},  {"Level-Key", "\"Hard\""},           {"Config-Key", "{\"Language\":\"fr\",\"Volume\":3}"}};
        UserData = {{"UserData-Name", "\"Ada\""}, {"UserData-Coins", "120"}, {"UserData-Tags", "[\"fast\",\"new\"]"}};
        ReadOnlyData = {{"UserReadOnlyData-Rank", "7"}};
    }
};

TEST_F(DataBindingTest, TitleAndPlayerDataComeInOnePackedCallWithTheSameValuesAsSingleCalls) {
    StoreSample();
    auto packed = GameTestDatabase::Make(Connection, PlayerBindings());
    // Without names the refresh covers all three bindings, and they travel in a single request.
    EXPECT_EQ(Refresh(*packed), true);
    EXPECT_EQ(Service.Operations(), Strings{"GetPlayerCombinedInfo"});
    EXPECT_EQ(packed->Greeting, "Hello \"you\"");
    EXPECT_EQ(packed->Count, 5);
    EXPECT_EQ(packed->Ratio, 1.5f);
    EXPECT_TRUE(packed->Flag);
    EXPECT_EQ(packed->Level, Tier::Hard);
    EXPECT_EQ(packed->Config.Language, "fr");
    EXPECT_EQ(packed->Config.Volume, 3);
    EXPECT_EQ(packed->Motto, "old motto");  // an absent title-data key keeps the field's value
    EXPECT_EQ(packed->Name, "Ada");
    EXPECT_EQ(packed->Coins, 120);
    EXPECT_EQ(packed->Tags, (Strings{"fast", "new"}));
    EXPECT_EQ(packed->Rank, 7);
    EXPECT_EQ(packed->LastAppliedBindings(), (Strings{"Title", "Player", "ReadOnly"}));

    // Forgets the packed request, so that the checks below see only the calls made for the second
    // database.
    Service.Calls.clear();
    auto single = GameTestDatabase::Make(Connection, PlayerBindings());
    for (const char* name : {"Title", "Player", "ReadOnly"}) {
        EXPECT_EQ(Refresh(*single, Strings{name}), true);
    }
    EXPECT_EQ(Service.Operations(), (Strings{"GetTitleData", "GetUserData", "GetUserReadOnlyData"}));
    // The request names just the mapped keys, in mapping order, including Motto-Key, which has no
    // stored value.
    EXPECT_EQ(Service.Calls[0].Body["Keys"], (Json{"Greeting-Key", "Count-Key", "Ratio-Key", "Flag-Key", "Level-Key",
                                                   "Config-Key", "Motto-Key"}));
    // Comparing the whole rendered databases catches a difference in any serialised field, not
    // only in those checked one by one above.
    EXPECT_EQ(engine::JsonObjectSerializer::RenderJson(*single), engine::JsonObjectSerializer::RenderJson(*packed));
}

// A stored text read into fields of each kind; a text that does not read
// fails the refresh and leaves the database as it was.
TEST_F(DataBindingTest, StoredTextsReadIntoTheFieldsType) {
    struct Case {
        const char* Field;
        std::optional<std::string> Stored;  // none: the key is absent
        std::optional<Json> Expected;       // none: the refresh fails
    };
    // Count starts at -1, which tells an empty text, read as 0, from an absent key. 99999999999
    // does not fit an int and fails instead of wrapping. An enum is read from its number or from
    // its name in either case, and is rendered by name.
    const Case cases[] = {
        {"Count", "5", Json(5)},
        {"Count", " -12 ", Json(-12)},
        {"Count", "", Json(0)},
        {"Count", std::nullopt, Json(-1)},  // absent: the field keeps its value
        {"Count", "1.5", std::nullopt},
        {"Count", "99999999999", std::nullopt},
        {"Ratio", "1.5", Json(1.5)},
        {"Ratio", "1,5", std::nullopt},  // numbers are read in the invariant culture
        {"Flag", "True", Json(true)},
        {"Flag", "yes", std::nullopt},
        {"Greeting", "\"abc\"", Json("abc")},
        {"Greeting", "abc", Json("abc")},
        {"Greeting", "\"a\\\"b\\\\c\\u00e9\"", Json("a\"b\\c\u00e9")},
        {"Greeting", "\"\"abc\"", Json("abc")},  // not one JSON text: quotes stripped
        {"Greeting", "", Json("")},
        {"Level", "1", Json("Hard")},
        {"Level", "\"hard\"", Json("Hard")},
        {"Level", "\"Medium\"", std::nullopt},
        {"Config", "{\"Volume\":2}", Json{{"Language", ""}, {"Volume", 2}}},
        {"Config", "{Volume:2}", std::nullopt},
        {"Motto", "null", Json(nullptr)},
        {"Motto", "\"m\"", Json("m")},
        {"Tags", "[\"a\"]", Json{"a"}},
        {"Tags", "\"a\"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " <- " + c.Stored.value_or("(absent)"));
        // Each row begins with an empty store and a new database, so no value can carry over from
        // the row before.
        TitleData.clear();
        if (c.Stored.has_value()) {
            TitleData.insert_or_assign("key", *c.Stored);
        }
        auto database = GameTestDatabase::Make(Connection, {DataBinding("Title", DataRequestType::TitleData,
                                                                         {{"key", c.Field}})});
        // Taken before the refresh, so a failing row can show that no field changed, not just the
        // one mapped.
        const Json before = engine::JsonObjectSerializer::RenderJson(*database);
        Log.Clear();
        EXPECT_EQ(Refresh(*database), c.Expected.has_value());
        // Finding the field by name gives its type and address, so one loop can compare fields of
        // different types as JSON.
        const engine::FieldInfo& field = *engine::FieldTable::Of(*database).Find(c.Field);
        const Json value = engine::ClientJsonPlugin::ToJson(field.Type(), field.Address(*database));
        if (c.Expected.has_value()) {
            EXPECT_EQ(value, *c.Expected);
        } else {
            EXPECT_EQ(engine::JsonObjectSerializer::RenderJson(*database), before);
            // A failed read is reported once, not again by each layer it passes through.
            EXPECT_EQ(Log.Count(LogType::Exception), 1);
        }
    }
}

// What a binding writes, it reads back unchanged, whatever the text holds.
TEST_F(DataBindingTest, WrittenValuesReadBackUnchanged) {
    auto writer = GameTestDatabase::Make(Connection, PlayerBindings());
    ASSERT_EQ(Refresh(*writer, Strings{"Player"}), true);  // a Manual binding writes once fetched
    const std::string name = "Quote \" back\\slash \n tab\t \u00fcn\u00efc\u00f6de \"edge\"";
    writer->Name = name;
    writer->Coins = 42;
    // Tags is an optional field, and resetting it makes it null.
    writer->Tags.reset();
    // Drops the fetch from the record, so the write is the first call examined below.
    Service.Calls.clear();
    ASSERT_EQ(Write(*writer, Strings{"Player"}), true);

    ASSERT_EQ(Service.Operations(), Strings{"UpdateUserData"});
    const Json& body = Service.Calls[0].Body;
    // Texts are stored as JSON with quotes and escapes, which is what lets quotes and line breaks
    // survive. Numbers are stored bare.
    EXPECT_EQ(body["Data"], (Json{{"UserData-Name", Json(name).dump()}, {"UserData-Coins", "42"}}));
    EXPECT_EQ(body["KeysToRemove"], Json{"UserData-Tags"});  // a null field is removed, not written
    EXPECT_EQ(LastPermission, "Public");

    // A second database starts from its own initial values, so what it holds after the refresh has
    // come from the store.
    auto reader = GameTestDatabase::Make(Connection, PlayerBindings());
    ASSERT_EQ(Refresh(*reader, Strings{"Player"}), true);
    EXPECT_EQ(reader->Name, name);
    EXPECT_EQ(reader->Coins, 42);
    EXPECT_EQ(reader->Tags, std::nullopt);
}

TEST_F(DataBindingTest, OnlyPlayerAndPublisherDataCanBeWritten) {
    struct Case {
        DataRequestType Type;
        const char* Message;
    };
    const Case cases[] = {
        {DataRequestType::TitleData, "Request type TitleData does not support write."},
        {DataRequestType::UserReadOnlyData, "Request type UserReadOnlyData does not support write."},
        {DataRequestType::UserPublisherReadOnlyData, "Request type UserPublisherReadOnlyData does not support write."},
    };
    for (const Case& c : cases) {
        auto binding = DataBinding("B", c.Type, {{"k", "Count"}});
        // A binding that had to be fetched first could fail for that reason instead; this way the
        // write fails because of its request type.
        engine::JsonObjectSerializer::OverwriteFromJson({{"_refreshPolicy", 2}}, *binding);  // Optional: always valid
        auto database = GameTestDatabase::Make(Connection, {binding});
        Log.Clear();
        Service.Calls.clear();
        EXPECT_EQ(Write(*database), false);
        // The type is checked before anything is sent, so a refused write causes no traffic.
        EXPECT_TRUE(Service.Calls.empty());
        EXPECT_EQ(Log.Count(LogType::Exception), 1);
        EXPECT_TRUE(Logged(LogType::Exception, c.Message));
    }

    // Two mappings of one key cannot both be written.
    auto twice = DataBinding("Twice", DataRequestType::UserData, {{"k", "Count"}, {"k", "Coins"}});
    engine::JsonObjectSerializer::OverwriteFromJson({{"_refreshPolicy", 2}}, *twice);
    auto database = GameTestDatabase::Make(Connection, {twice});
    EXPECT_EQ(Write(*database), false);
    EXPECT_TRUE(Service.Calls.empty());
}

TEST_F(DataBindingTest, MappingsThatNameNoFieldOrNoKey) {
    TitleData = {{"a", "1"}, {"b", "2"}};
    auto missing = DataBinding("Missing", DataRequestType::TitleData, {{"a", "Count"}, {"b", "Nope"}});
    auto database = GameTestDatabase::Make(Connection, {missing});
    // The unknown field is already reported when the database is made, and only as a warning; the
    // failure comes with the refresh.
    EXPECT_TRUE(Log.Contains(LogType::Warning, "No field on database GameTestDatabase matching name Nope."));
    EXPECT_EQ(Refresh(*database), false);
    // Key a had a good value for Count, but one bad mapping fails the whole binding and nothing is
    // applied.
    EXPECT_EQ(database->Count, -1);
    EXPECT_TRUE(Logged(LogType::Exception, "No matching field Nope"));

    // Two mappings onto one field: the later value wins, with a warning.
    auto same = DataBinding("Same", DataRequestType::TitleData, {{"a", "Count"}, {"b", "Count"}});
    database = GameTestDatabase::Make(Connection, {same});
    EXPECT_EQ(Refresh(*database), true);
    // Key b is mapped last and stores 2, which replaces the 1 from key a before the values are
    // applied.
    EXPECT_EQ(database->Count, 2);
    EXPECT_TRUE(Log.Contains(LogType::Warning, "Unapplied data for Count already exists."));

    // Nothing mapped: nothing to apply.
    auto empty = DataBinding("Empty", DataRequestType::TitleData, {});
    database = GameTestDatabase::Make(Connection, {empty});
    // An empty mapping counts as success, with a warning in the log.
    EXPECT_EQ(Refresh(*database), true);
    EXPECT_TRUE(Log.Contains(LogType::Warning, "Attempted to apply empty database binding."));
}

// A database reset while a reply is being decoded (a log-out) is not
// touched by that decode, nor is the next fetch of the same binding.
TEST_F(DataBindingTest, ADecodeThatEndsAfterAResetIsDropped) {
    StoreSample();
    // Kept in a variable so that the test can ask the title binding for its state after the reset.
    auto bindings = PlayerBindings();
    auto database = GameTestDatabase::Make(Connection, bindings);
    int called = 0;
    database->Refresh(Strings{"Title"}, [&](bool) { ++called; });
    // Sends the request. No further step is made before the reset, since more frames could let the
    // decode finish and the test would miss its case.
    Connection->ProcessRequests(Step);
    Frame();  // the reply arrives and its decode starts
    ASSERT_EQ(Service.Count("GetTitleData"), 1);
    database->Reset();
    // A reset takes back the binding's validity, so its data has to be fetched again.
    EXPECT_FALSE(bindings[0]->IsValid());

    // The first reply carried 5. Storing 9 now tells which of the two replies reached the field.
    TitleData.insert_or_assign("Count-Key", "9");
    std::optional<bool> outcome;
    database->Refresh(Strings{"Title"}, [&](bool success) { outcome = success; });
    Frame();  // the dropped decode ends here
    // The end of the old decode must not complete the new refresh, and Count still has its initial
    // -1.
    EXPECT_FALSE(outcome.has_value());
    EXPECT_EQ(database->Count, -1);
    // Request, reply and decode each need frames. The loop stops as soon as there is an outcome,
    // and the limit of 80 turns a refresh that never ends into a failed check instead of a hang.
    for (int i = 0; i < 80 && !outcome.has_value(); ++i) {
        Connection->ProcessRequests(Step);
        Frame();
    }
    EXPECT_EQ(outcome, true);
    // The callback of a refresh cut off by a reset is dropped, not called with false.
    EXPECT_EQ(called, 0);
    EXPECT_EQ(database->Count, 9);
    // This warning would mean that the dropped decode had left a value for Count waiting when the
    // new one arrived.
    EXPECT_FALSE(Logged(LogType::Warning, "Unapplied data"));
}

// Title data the reply leaves out keeps its value; player data the reply
// leaves out goes back to the field type's default.
TEST_F(DataBindingTest, AnAbsentTitleDataKeyKeepsItsFieldAndAnAbsentPlayerKeyResetsIt) {
    StoreSample();
    auto database = GameTestDatabase::Make(Connection, PlayerBindings());
    // The first refresh moves both fields off their defaults, to 5 and 120, so that keeping and
    // resetting give different results below.
    ASSERT_EQ(Refresh(*database), true);
    ASSERT_EQ(database->Count, 5);
    ASSERT_EQ(database->Coins, 120);
    TitleData.erase("Count-Key");
    UserData.erase("UserData-Coins");
    ASSERT_EQ(Refresh(*database), true);
    EXPECT_EQ(database->Count, 5);
    EXPECT_EQ(database->Coins, 0);
    EXPECT_EQ(database->Ratio, 1.5f);
}

// Requests are reused: a reply still on its way when the database was reset
// must not pass for the reply of the fetch made after the reset, whether the
// request went alone or packed with others.
TEST_F(DataBindingTest, AReplyFromBeforeAResetIsNotTakenAsTheNextFetchs) {
    // Each pass makes new bindings and a new database but uses the fixture's connection again.
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed);
        StoreSample();
        auto bindings = PlayerBindings();
        auto database = GameTestDatabase::Make(Connection, bindings);
        // No names means a packed request for all the bindings, while one name sends that
        // binding's request alone. Both include the title data, so Count can be checked either
        // way.
        const std::optional<std::vector<std::string>> names =
            packed ? std::nullopt : std::optional<std::vector<std::string>>(Strings{"Title"});
        // Replies now wait in the service until the test releases them, which lets it choose when
        // each arrives.
        Service.HoldReplies = true;
        int abandoned = 0;
        database->Refresh(names, [&](bool) { ++abandoned; });
        // Steps until the first request has reached the service and its reply is held. Resetting
        // sooner could cancel it before it was sent.
        for (int i = 0; i < 80 && Service.HeldCount() < 1; ++i) {
            Connection->ProcessRequests(Step);
            Frame();
        }
        ASSERT_EQ(Service.HeldCount(), 1u);
        database->Reset();

        // The first request went out while 5 was stored, so 9 marks the fetch made after the
        // reset.
        TitleData.insert_or_assign("Count-Key", "9");
        std::optional<bool> outcome;
        database->Refresh(names, [&](bool success) { outcome = success; });
        // Waits for the second held reply, so that both are on their way at the same time.
        for (int i = 0; i < 80 && Service.HeldCount() < 2; ++i) {
            Connection->ProcessRequests(Step);
            Frame();
        }
        ASSERT_EQ(Service.HeldCount(), 2u);
        // Affects replies from here on; the two already held still have to be released by hand.
        Service.HoldReplies = false;
        // The old reply first, given time to be read, then the new one.
        Service.ReleaseFirstHeld();
        // Eight rounds give the old reply time to be decoded and, if it were wrongly accepted, to
        // be applied.
        for (int i = 0; i < 8; ++i) {
            Connection->ProcessRequests(Step);
            Frame();
        }
        // The new refresh must still be waiting for its own reply, with Count at its initial
        // value.
        EXPECT_FALSE(outcome.has_value());
        EXPECT_EQ(database->Count, -1);
        Service.ReleaseFirstHeld();
        for (int i = 0; i < 80 && !outcome.has_value(); ++i) {
            Connection->ProcessRequests(Step);
            Frame();
        }
        EXPECT_EQ(outcome, true);
        EXPECT_EQ(abandoned, 0);
        EXPECT_EQ(database->Count, 9);
        // A few more frames would reveal old data applied late over the 9.
        Frames(4);
        EXPECT_EQ(database->Count, 9);
        Service.Calls.clear();
    }
}

}  // namespace
}  // namespace kiln::testing
