/*
 * Checks how the data manager turns configured stores into live records and databases, finds them
 * by name or class, refreshes them over time and drops them again. A test first fills the
 * manager's store lists with templates, then calls Initialize, which sorts out invalid and
 * duplicate stores, and then CreateInstances, which makes the clones that lookups return.
 * DestroyInstances ends that life, and CreateInstances can follow it to begin another, as at a new
 * login. Fetches go through a fake connection: Update or Refresh asks, NextPass shows what was
 * asked for, and CompleteAll answers. Time comes from a clock and from frame lengths that the
 * tests set themselves.
 */
#include "core/storage/DataManager.h"

#include "tests/core/DatabaseFixtures.h"
#include "tests/core/RecordFixtures.h"

#include "engine/log/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kiln::testing {
namespace {

using Policy = DatabaseBinding::DatabaseBindingRefreshPolicy;
using Names = std::vector<std::string>;

// Adds nothing to Settings but a type of its own, which is what the lookups by exact class need.
class DerivedSettings : public Settings {
    KILN_REFLECT(DerivedSettings)
};
KILN_FIELD_TABLE(DerivedSettings, Settings)

// Counts what the data manager asks of it; loading sets Count to 42.
class CountingSerializer : public Serializer {
public:
    int Loads = 0;
    int Saves = 0;
    std::vector<std::string> FileNames;

    // Reports success without writing, so a test reads the number of saves and no file is
    // involved.
    bool Serialize(Serializable&) override {
        ++Saves;
        return true;
    }
    // The 42 marks a record as loaded, since one that is merely made has a Count of 0. Records
    // that are not Settings are counted but left unchanged.
    bool Deserialize(Serializable& serializable) override {
        ++Loads;
        FileNames.push_back(serializable.FileName());
        if (auto* settings = dynamic_cast<Settings*>(&serializable)) {
            settings->Count = 42;
        }
        return true;
    }
};

// Makes the template of a record, manual and with version -1 unless told otherwise.
template <typename T = Settings>
std::shared_ptr<Serializable> Record(const std::string& name, bool automatic = false, std::int32_t version = -1) {
    auto record = std::make_shared<T>(MakeRecord<T>(name, version));
    // The load policy is set by its serialized field name: 1 loads the record when instances are
    // made, 0 leaves it alone.
    engine::JsonObjectSerializer::OverwriteFromJson({{"_loadPolicy", automatic ? 1 : 0}}, *record);
    return record;
}

class DataManagerTest : public ::testing::Test {
protected:
    void AddRecord(std::shared_ptr<Serializable> record, std::shared_ptr<Serializer> serializer = nullptr) {
        auto store = std::make_unique<DataManager::SerializableDataStore>();
        // Without a serializer of its own a record shares the counting one, so the counts add up
        // over all such records of a test.
        store->_serializer = serializer ? serializer : Counting;
        store->_serializable = std::move(record);
        Manager._serializables.push_back(std::move(store));
    }
    void AddDatabase(std::shared_ptr<Database> database) {
        auto store = std::make_unique<DataManager::DatabaseDataStore>();
        store->_database = std::move(database);
        Manager._databases.push_back(std::move(store));
    }
    // A database "Test" with an interval binding A, a manual binding B and an
    // optional binding C.
    std::shared_ptr<TestDatabase> MakeDatabase() {
        const Policy policies[] = {Policy::Interval, Policy::Manual, Policy::Optional};
        std::vector<std::shared_ptr<DatabaseBinding>> bindings;
        for (int i = 0; i < 3; ++i) {
            auto binding = std::make_shared<FakeBinding>(Connection, Events);
            // The index gives the name and the policy together: 0 is "A" with Interval, 1 is "B"
            // with Manual, 2 is "C" with Optional. All three get the same interval of 300.
            binding->Configure(std::string(1, static_cast<char>('A' + i)), policies[i], 300);
            // Kept a second time so that a test can ask a binding directly; Binding[1] is B.
            Binding.push_back(binding);
            bindings.push_back(binding);
        }
        return TestDatabase::Make("Test", Connection, std::move(bindings));
    }
    // What the connection hands over at its next pass.
    std::vector<Names> NextPass() {
        // Lets the connection gather the waiting requests into batches; the result has one list of
        // names per batch and is empty if nothing was asked for.
        Connection->ProcessRequests(10.0f);
        std::vector<Names> tags;
        for (const FakeConnection::Batch& batch : Connection->Batches) {
            tags.push_back(batch.Tags);
        }
        // Emptied so that the next pass shows new requests alone. The fetches themselves stay open
        // until CompleteAll answers them.
        Connection->Batches.clear();
        return tags;
    }

    FixedClock Clock;
    engine::LogCapture Log;
    EventLog Events;
    std::shared_ptr<CountingSerializer> Counting = std::make_shared<CountingSerializer>();
    std::shared_ptr<FakeConnection> Connection = std::make_shared<FakeConnection>();
    std::vector<std::shared_ptr<FakeBinding>> Binding;
    // Declared last and so destroyed first, while the connection, the serializer and the event log
    // it works with still exist.
    DataManager Manager;
};

TEST_F(DataManagerTest, RecordsAndDatabasesShareOneKeySpace) {
    // The record takes the key "Shared" first, so the database of that name is the one turned
    // away. Asking for a name through the wrong kind of lookup throws, while an unknown name gives
    // null.
    AddRecord(Record("Shared"));
    AddDatabase(TestDatabase::Make("Shared", Connection, {}));
    AddDatabase(TestDatabase::Make("Own", Connection, {}));
    Manager.Initialize();
    Manager.CreateInstances();

    EXPECT_TRUE(Log.Contains(engine::LogType::Error, "Duplicate database exists for key Shared."));
    ASSERT_NE(Manager.GetSerializable("Shared"), nullptr);
    EXPECT_EQ(Manager.GetSerializable("Shared")->Name(), "Shared");
    // The database that lost its name is never made.
    EXPECT_THROW(Manager.GetDatabase("Shared"), std::invalid_argument);
    EXPECT_EQ(Manager.GetDatabase<TestDatabase>()->Name(), "Own");
    EXPECT_THROW(Manager.GetSerializable("Own"), std::invalid_argument);
    EXPECT_EQ(Manager.GetDatabase("Nope"), nullptr);
    EXPECT_EQ(Manager.GetSerializable("Nope"), nullptr);
}

TEST_F(DataManagerTest, InvalidAndDuplicateStoresAreSkipped) {
    AddRecord(Record("First"));
    AddRecord(Record("First", true));  // a duplicate: the first stays
    AddRecord(nullptr);
    // Pushed by hand because AddRecord would fill in the counting serializer, and this store is
    // meant to have none.
    Manager._serializables.push_back(std::make_unique<DataManager::SerializableDataStore>());
    Manager._serializables.back()->_serializable = Record("NoSerializer");
    // An empty store and a null pointer in its place are both reported as invalid and passed over.
    Manager._databases.push_back(std::make_unique<DataManager::DatabaseDataStore>());
    Manager._databases.push_back(nullptr);
    Manager.Initialize();
    Manager.CreateInstances();

    const std::vector<engine::LogLine> lines = Log.Lines();
    std::vector<std::string> errors;
    for (const engine::LogLine& line : lines) {
        if (line.Type == engine::LogType::Error) {
            errors.push_back(line.Message);
        }
    }
    // Records are examined before databases, each list in its own order, and one bad store does
    // not stop the ones behind it: two invalid records and two invalid databases give four
    // messages after the duplicate.
    EXPECT_EQ(errors, (std::vector<std::string>{"Duplicate serializable exists for key First.",
                                                "Invalid Serializable DataStore", "Invalid Serializable DataStore",
                                                "Invalid Database DataStore", "Invalid Database DataStore"}));
    EXPECT_EQ(Counting->Loads, 0);  // the Automatic duplicate was never made
    EXPECT_EQ(Manager.GetSerializable("NoSerializer"), nullptr);
}

TEST_F(DataManagerTest, LookupByClassTakesTheFirstExactMatch) {
    // Placed before the plain Settings on purpose. A lookup that accepted derived classes would
    // return "Derived" below instead of "First".
    AddRecord(Record<DerivedSettings>("Derived"));
    AddRecord(Record("First"));
    AddRecord(Record("Second"));
    auto derived = std::make_shared<DerivedTestDatabase>();
    engine::JsonObjectSerializer::OverwriteFromJson({{"_name", "DerivedDb"}}, *derived);
    AddDatabase(derived);
    AddDatabase(TestDatabase::Make("Db", Connection, {}));
    Manager.Initialize();

    // Initialize alone makes no instances, so the lookup comes back empty until CreateInstances
    // has run.
    EXPECT_EQ(Manager.GetSerializable<Settings>(), nullptr);  // nothing made yet
    Manager.CreateInstances();
    EXPECT_EQ(Manager.GetSerializable<Settings>()->Name(), "First");
    EXPECT_EQ(Manager.GetSerializable<DerivedSettings>()->Name(), "Derived");
    EXPECT_EQ(Manager.GetDatabase<TestDatabase>()->Name(), "Db");
    EXPECT_EQ(Manager.GetDatabase<DerivedTestDatabase>()->Name(), "DerivedDb");
    EXPECT_EQ(Manager.GetDatabase<Database>(), nullptr);  // no instance is exactly the base
}

TEST_F(DataManagerTest, CreateInstancesMakesClonesAndLoadsOnlyAutomaticRecords) {
    auto automatic = Record("Auto", true, 2);
    auto manual = Record("Manual");
    AddRecord(automatic);
    AddRecord(manual);
    auto database = MakeDatabase();
    database->A = 5;
    AddDatabase(database);
    Manager.Initialize();
    Manager.CreateInstances();

    auto* loaded = static_cast<Settings*>(Manager.GetSerializable("Auto"));
    // The manager hands out a clone and not the configured template, so changes made in play leave
    // the template as it was.
    EXPECT_NE(loaded, automatic.get());
    EXPECT_EQ(loaded->Count, 42);
    // Version 2 becomes part of the file name. The single entry also shows that the manual record
    // was not loaded.
    EXPECT_EQ(Counting->FileNames, (Names{"Auto_2"}));
    EXPECT_EQ(static_cast<Settings*>(Manager.GetSerializable("Manual"))->Count, 0);
    EXPECT_EQ(loaded->GetSerializer(), Counting);

    auto* db = Manager.GetDatabase<TestDatabase>();
    EXPECT_NE(db, database.get());
    // The 5 was set on the template before Initialize, so the clone carries the template's values
    // over.
    EXPECT_EQ(db->A, 5);
    EXPECT_EQ(db->Bindings().size(), 3u);  // initialised
    EXPECT_TRUE(NextPass().empty());       // and nothing fetched

    Manager.DestroyInstances();
    EXPECT_EQ(Counting->Saves, 0);  // nothing is saved on the way out
}

TEST_F(DataManagerTest, TheTickRefreshesRunOutIntervalBindingsAtMostOnceASecond) {
    AddDatabase(MakeDatabase());
    Manager.Initialize();
    Manager.CreateInstances();

    // Frames of 0.4 s: the check runs on every third frame, and the 0.2 s
    // over the second are dropped.
    std::vector<int> checks;
    // The sums are 0.4, 0.8 and 1.2, so frame 3 checks and the count starts again from zero,
    // giving 1.2 once more at frame 6. Had the extra 0.2 been kept, the second check would have
    // come around frame 5.
    for (int frame = 1; frame <= 6; ++frame) {
        Manager.Update(0.4f);
        if (!NextPass().empty()) {
            checks.push_back(frame);
            Connection->CompleteAll(false);  // the fetch fails: asked again at the next check
        }
    }
    EXPECT_EQ(checks, (std::vector<int>{3, 6}));

    // Only the interval binding is ever asked for.
    Manager.Update(1.0f);
    // A step of one second is enough for a check by itself. B and C stay out although they were
    // not fetched either.
    EXPECT_EQ(NextPass(), (std::vector<Names>{{"A"}}));
    // While it is in flight it is not asked again.
    Manager.Update(1.0f);
    EXPECT_TRUE(NextPass().empty());
    Connection->CompleteAll(true, 8);
    EXPECT_EQ(Manager.GetDatabase<TestDatabase>()->A, 8);

    // Valid until its interval has run out.
    Clock.Advance(299);
    Manager.Update(1.0f);
    EXPECT_TRUE(NextPass().empty());
    Clock.Advance(1);
    Manager.Update(1.0f);
    EXPECT_EQ(NextPass(), (std::vector<Names>{{"A"}}));
    // Checks that found nothing due must pass quietly and not log an error each second.
    EXPECT_FALSE(Log.Contains(engine::LogType::Error, "No matching bindings found."));
}

TEST_F(DataManagerTest, DestroyThenCreateGivesFreshInstances) {
    AddRecord(Record("Prefs"));
    AddDatabase(MakeDatabase());
    Manager.Initialize();
    Manager.CreateInstances();
    // Both values are changed on the live instances, to see whether the change outlasts them.
    Manager.GetDatabase<TestDatabase>()->A = 5;
    static_cast<Settings*>(Manager.GetSerializable("Prefs"))->Count = 5;

    Manager.DestroyInstances();
    // After the teardown lookups by class and by name give null; the known names do not throw.
    EXPECT_EQ(Manager.GetDatabase<TestDatabase>(), nullptr);
    EXPECT_EQ(Manager.GetDatabase("Test"), nullptr);
    EXPECT_EQ(Manager.GetSerializable<Settings>(), nullptr);
    Manager.Update(1.0f);  // stores without instances do nothing

    Manager.CreateInstances();
    // Back to the template's values, -1 and 0: the second set is cloned afresh and owes nothing to
    // the first.
    EXPECT_EQ(Manager.GetDatabase<TestDatabase>()->A, -1);
    EXPECT_EQ(static_cast<Settings*>(Manager.GetSerializable("Prefs"))->Count, 0);
}

TEST_F(DataManagerTest, LogOutWithAFetchInFlightLeavesTheNextLoginUntouched) {
    AddDatabase(MakeDatabase());
    Manager.Initialize();
    Manager.CreateInstances();
    // Without a list of names a refresh covers all the bindings, the manual and the optional one
    // included, and they go out in one batch. Its callback must stay silent once the instances are
    // gone.
    Manager.GetDatabase<TestDatabase>()->Refresh(std::nullopt, [&](bool) { Events.push_back("old login told"); });
    EXPECT_EQ(NextPass(), (std::vector<Names>{{"A", "B", "C"}}));
    // The instances go while the batch is unanswered, so the replies will find a different login
    // in place.
    Manager.DestroyInstances();

    Manager.CreateInstances();
    auto* db = Manager.GetDatabase<TestDatabase>();
    // The old login's replies arrive now.
    Connection->CompleteAll(true, 6);
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(db->A, -1);
    EXPECT_FALSE(db->IsRefreshing());
    // A late reply does not make a binding look fetched: B cannot be written yet.
    EXPECT_FALSE(Binding[1]->IsValid());

    bool refreshed = false;
    db->Refresh(std::nullopt, [&](bool success) { refreshed = success; });
    // All three are asked for again, so the unanswered fetch of the old login does not block the
    // new one.
    EXPECT_EQ(NextPass(), (std::vector<Names>{{"A", "B", "C"}}));
    Connection->CompleteAll(true, 7);
    EXPECT_TRUE(refreshed);
    EXPECT_EQ(db->A, 7);
}

}  // namespace
}  // namespace kiln::testing
