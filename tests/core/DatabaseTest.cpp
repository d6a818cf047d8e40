/*
 * Drives a database of three one-int bindings over a fake connection and checks how refresh and
 * write cycles start, merge, fail and finish. A Refresh or Write starts its bindings, which queue
 * requests; a processing pass hands those to the fake, and nothing completes until a test calls
 * CompleteAll or completes a request by hand. The shared event log then shows the order of
 * applies, the refreshed hook, subscribers and callbacks. The later tests drive the connection
 * directly and check when passes come due, what each hands over, and what happens to requests
 * queued during a pass.
 */
#include "tests/core/DatabaseFixtures.h"

#include "engine/log/LogCapture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kiln::testing {
namespace {

using Policy = DatabaseBinding::DatabaseBindingRefreshPolicy;
using Names = std::vector<std::string>;

// A database A, B, C over one fake connection, initialised as the data
// manager does it.
class DatabaseTest : public ::testing::Test {
protected:
    // Runs after the members below are built, so the bindings can take the address of Events and
    // share the one connection.
    DatabaseTest() {
        for (const char* name : {"A", "B", "C"}) {
            auto binding = std::make_shared<FakeBinding>(Connection, Events);
            // The policy is left at Manual, so a binding here must be fetched successfully before
            // it accepts a write.
            binding->Configure(name);
            Binding.push_back(binding);
        }
        Db = TestDatabase::Make("Test", Connection, {Binding[0], Binding[1], Binding[2]});
        Db->Events = &Events;
        Db->Initialize();
    }

    // One processing pass of the connection, now.
    void Pass() {
        // Five seconds is the longest wait the interval test below sees between passes that find
        // work, so one call hands over whatever is queued, however far the interval has grown.
        // Replies still need CompleteAll.
        Connection->ProcessRequests(5.0f);
    }

    // A callback that appends its name and outcome to the event log.
    Database::Callback Record(const std::string& name) {
        // The name is copied but the log is reached through this, so the callback must not run
        // after the fixture is gone.
        return [this, name](bool success) { Events.push_back(name + (success ? " true" : " false")); };
    }

    // Replaces the global time source until the fixture is destroyed. Time stands still unless a
    // test advances it, which lets refresh times be compared for equality.
    FixedClock Clock;
    engine::LogCapture Log;
    // Declared before the bindings and the database because both keep raw pointers to it; members
    // are destroyed in reverse order, so the log outlives them.
    EventLog Events;
    std::shared_ptr<FakeConnection> Connection = std::make_shared<FakeConnection>();
    std::vector<std::shared_ptr<FakeBinding>> Binding;
    std::unique_ptr<TestDatabase> Db;
};

TEST_F(DatabaseTest, RefreshWithoutNamesFetchesEveryBindingAndAppliesThemInOrder) {
    Db->Refresh(std::nullopt, Record("done"));
    Pass();
    ASSERT_EQ(Connection->Batches.size(), 1u);
    EXPECT_EQ(Connection->Batches[0].Tags, (Names{"A", "B", "C"}));
    // The requests have been handed over but not answered, so the cycle is still open.
    EXPECT_TRUE(Db->IsRefreshing());

    Connection->CompleteAll(true, 7);
    // All bindings apply before the refreshed hook runs, and the caller's callback comes last, so
    // a callback can read every new value.
    EXPECT_EQ(Events, (EventLog{"apply A", "apply B", "apply C", "refreshed", "done true"}));
    EXPECT_EQ(Db->A, 7);
    EXPECT_EQ(Db->C, 7);
    EXPECT_EQ(Db->LastAppliedBindings(), (Names{"A", "B", "C"}));
    EXPECT_TRUE(Db->IsValid());
    EXPECT_FALSE(Db->IsRefreshing());
    EXPECT_EQ(Binding[0]->Cleared, 2);  // once at Initialize, once after Apply
}

TEST_F(DatabaseTest, RefreshMatchingNothingFailsAtOnce) {
    // An empty list is not the same as nullopt: nullopt selects every binding, an empty list
    // selects none and is an error.
    const std::vector<std::optional<Names>> cases = {Names{}, Names{"Nope"}};
    for (const std::optional<Names>& names : cases) {
        Events.clear();
        Log.Clear();
        Db->Refresh(names, Record("refresh"));
        Db->Write(names, Record("write"));
        // Both callbacks have run without any pass, so a caller waiting on one is answered even
        // when nothing was started.
        EXPECT_EQ(Events, (EventLog{"refresh false", "write false"}));
        // One error from Refresh and one from Write; the log is cleared for each case so that the
        // count is exact.
        EXPECT_EQ(Log.Count(engine::LogType::Error), 2);
        EXPECT_TRUE(Log.Contains(engine::LogType::Error, "No matching bindings found."));
        EXPECT_FALSE(Db->IsRefreshing());
    }
    // A pass now would hand over anything the failed calls had queued by mistake.
    Pass();
    EXPECT_TRUE(Connection->Batches.empty());

    // Unknown names beside a known one are ignored.
    Db->Refresh(Names{"Nope", "B"});
    Pass();
    ASSERT_EQ(Connection->Batches.size(), 1u);
    EXPECT_EQ(Connection->Batches[0].Tags, (Names{"B"}));
}

TEST_F(DatabaseTest, ARefreshMadeDuringACycleJoinsIt) {
    Db->Refresh(Names{"A"}, Record("cb1"));
    // A is already being fetched, so this adds just B to the open cycle. The price is that cb1,
    // which asked for A alone, also waits for B.
    Db->Refresh(Names{"A", "B"}, Record("cb2"));
    Pass();
    ASSERT_EQ(Connection->Batches.size(), 1u);
    EXPECT_EQ(Connection->Batches[0].Tags, (Names{"A", "B"}));  // A once, B once

    // B reports first; the cycle waits for A.
    auto b = Connection->Pending[1];
    // The result is set by hand because CompleteAll would give A and B the same value, and the
    // test needs to tell them apart.
    static_cast<FakeRequest&>(*b).Result = 2;
    // Taken out of the list so that CompleteAll below does not complete B a second time.
    Connection->Pending.pop_back();
    b->Complete(true);
    EXPECT_TRUE(Events.empty());

    Connection->CompleteAll(true, 1);
    // B answered first, yet A is applied first: nothing is applied until the cycle ends, and then
    // it goes in binding order.
    EXPECT_EQ(Events, (EventLog{"apply A", "apply B", "refreshed", "cb1 true", "cb2 true"}));
    EXPECT_EQ(Db->LastAppliedBindings(), (Names{"A", "B"}));
    EXPECT_EQ(Db->A, 1);
    EXPECT_EQ(Db->B, 2);
    EXPECT_EQ(Db->C, -1);
}

TEST_F(DatabaseTest, AFailedCycleAppliesNothingAndTellsNoSubscriber) {
    RecordingSubscriber subscriber(Events, "screen");
    Db->Subscribe(subscriber);
    // A successful cycle on C first leaves a known list of applied bindings, so the failed cycle
    // can be shown not to touch it.
    Db->Refresh(Names{"C"});
    Pass();
    Connection->CompleteAll(true, 3);
    ASSERT_EQ(Db->LastAppliedBindings(), (Names{"C"}));
    Events.clear();

    Db->Refresh(Names{"A", "B"}, Record("done"));
    Pass();
    auto a = Connection->Pending[0];
    auto b = Connection->Pending[1];
    // Both requests are held in locals and completed by hand, one with success and one with
    // failure.
    Connection->Pending.clear();
    static_cast<FakeRequest&>(*a).Result = 1;
    a->Complete(true);
    b->Complete(false);

    // A single failure fails the whole cycle: A's value is not applied, and neither the hook nor
    // the subscriber runs, but the callback still hears false.
    EXPECT_EQ(Events, (EventLog{"done false"}));
    EXPECT_EQ(Db->A, -1);
    EXPECT_EQ(Db->B, -1);
    EXPECT_EQ(Db->LastAppliedBindings(), (Names{"C"}));
    // A fetched successfully: it counts as refreshed although its data was dropped.
    EXPECT_TRUE(Binding[0]->IsValid());
    EXPECT_FALSE(Binding[1]->IsValid());
    EXPECT_EQ(Db->GetLastRefreshTimeUTC("A"), Clock.Now());
    EXPECT_EQ(Db->GetLastRefreshTimeUTC("B"), engine::DateTime::MinValue);
    // An unknown name gives the same answer as a binding that has not been refreshed, so MinValue
    // alone cannot tell the two apart.
    EXPECT_EQ(Db->GetLastRefreshTimeUTC("Nope"), engine::DateTime::MinValue);

    // Refreshing only the failed binding applies only that one.
    Events.clear();
    Db->Refresh(Names{"B"}, Record("again"));
    Pass();
    Connection->CompleteAll(true, 5);
    EXPECT_EQ(Events, (EventLog{"apply B", "refreshed", "screen told of Test", "again true"}));
    // A's value from the failed cycle is not applied late by this successful one.
    EXPECT_EQ(Db->A, -1);
    EXPECT_EQ(Db->B, 5);
    EXPECT_EQ(Db->LastAppliedBindings(), (Names{"B"}));
}

TEST_F(DatabaseTest, SubscribersAreToldOncePerRefreshInOrderAndNeverOfWrites) {
    RecordingSubscriber first(Events, "first");
    RecordingSubscriber second(Events, "second");
    Db->Subscribe(first);
    Db->Subscribe(second);
    // The second subscription is refused with a warning, so the log below shows first once, in its
    // original place.
    Db->Subscribe(first);
    EXPECT_TRUE(Log.Contains(engine::LogType::Warning, "Subscribers already contains entry for RecordingSubscriber"));

    Db->Refresh(std::nullopt, Record("done"));
    Pass();
    Connection->CompleteAll(true);
    EXPECT_EQ(Events, (EventLog{"apply A", "apply B", "apply C", "refreshed", "first told of Test",
                                "second told of Test", "done true"}));

    Events.clear();
    // Accepted because the refresh above made these Manual bindings valid.
    Db->Write(std::nullopt, Record("written"));
    Pass();
    Connection->CompleteAll(true);
    EXPECT_EQ(Events, (EventLog{"written true"}));

    Db->Unsubscribe(first);
    // Unsubscribing someone who is not subscribed is harmless apart from the warning.
    Db->Unsubscribe(first);
    EXPECT_TRUE(Log.Contains(engine::LogType::Warning, "No matching subscriber found for RecordingSubscriber"));
    Events.clear();
    Db->Refresh(Names{"A"});
    Pass();
    Connection->CompleteAll(true);
    EXPECT_EQ(Events, (EventLog{"apply A", "refreshed", "second told of Test"}));
}

TEST_F(DatabaseTest, ASubscriberMayUnsubscribeAnotherWhileBeingTold) {
    struct Remover : IDatabaseSubscriber {
        IDatabaseSubscriber* Other = nullptr;
        void OnDatabaseRefresh(Database& database) override { database.Unsubscribe(*Other); }
    } remover;
    RecordingSubscriber removed(Events, "removed");
    remover.Other = &removed;
    // The remover subscribes first so that it is told first and takes the other out before its
    // turn. The subscribers may therefore change during the telling, and one removed by then must
    // not be called.
    Db->Subscribe(remover);
    Db->Subscribe(removed);
    Db->Refresh(Names{"A"});
    Pass();
    Connection->CompleteAll(true);
    EXPECT_EQ(Events, (EventLog{"apply A", "refreshed"}));
}

TEST_F(DatabaseTest, WritesNeedAValidBinding) {
    struct Case {
        Policy RefreshPolicy;
        bool Fetched;
        double SecondsLater;
        bool Written;
    };
    // The boundary is exact: with an interval of 300 s a fetch still counts after 299 s and no
    // longer after 300 s. Optional needs no fetch at all, while the other policies refuse a write
    // without one.
    const Case cases[] = {
        {Policy::Optional, false, 0, true},
        {Policy::Manual, false, 0, false},
        {Policy::Manual, true, 1e6, true},   // never expires
        {Policy::Interval, true, 299, true},
        {Policy::Interval, true, 300, false},  // the interval has run out
        {Policy::Interval, false, 0, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.RefreshPolicy));
        EventLog events;
        // Each case has its own connection, binding and database, so no validity carries over. The
        // clock is shared and keeps its advances, which is harmless because each fetch is stamped
        // with the current time.
        auto connection = std::make_shared<FakeConnection>();
        auto binding = std::make_shared<FakeBinding>(connection, events);
        binding->Configure("A", test.RefreshPolicy, 300);
        auto db = TestDatabase::Make("Test", connection, {binding});
        db->Initialize();
        if (test.Fetched) {
            db->Refresh();
            connection->ProcessRequests(5.0f);
            connection->CompleteAll(true);
        }
        Clock.Advance(test.SecondsLater);
        // Leaves just what the write logs for the check below.
        Log.Clear();
        // Starts empty so that a missing callback fails the comparison too: an empty optional
        // equals neither true nor false.
        std::optional<bool> outcome;
        db->Write(std::nullopt, [&](bool success) { outcome = success; });
        connection->ProcessRequests(5.0f);
        connection->CompleteAll(true);
        EXPECT_EQ(outcome, test.Written);
        EXPECT_EQ(Log.Contains(engine::LogType::Error, "Attempting to write database binding before valid."),
                  !test.Written);
        EXPECT_FALSE(db->IsWriting());
    }
}

TEST_F(DatabaseTest, CyclesThatEndInsideTheirStartStillCallBack) {
    // Every binding of the cycle fails before reaching the connection.
    for (auto& binding : Binding) {
        binding->FailAtStart = true;
    }
    Db->Refresh(std::nullopt, Record("refresh"));
    // One event, not three: each binding reports failure while the cycle is still starting, and
    // the cycle must wait until all are started before it ends.
    EXPECT_EQ(Events, (EventLog{"refresh false"}));
    EXPECT_FALSE(Db->IsRefreshing());

    // Writes of never-fetched manual bindings are refused inside Write.
    for (auto& binding : Binding) {
        binding->FailAtStart = false;
    }
    Events.clear();
    Db->Write(std::nullopt, Record("write"));
    EXPECT_EQ(Events, (EventLog{"write false"}));

    // One binding failing at its start and one still in flight: one cycle.
    Binding[0]->FailAtStart = true;
    Events.clear();
    Db->Refresh(Names{"A", "B"}, Record("mixed"));
    // A has already failed, but the callback waits for B, which is still in flight.
    EXPECT_TRUE(Events.empty());
    Pass();
    Connection->CompleteAll(true);
    EXPECT_EQ(Events, (EventLog{"mixed false"}));
    // B's fetch succeeded, yet its value is dropped along with the cycle.
    EXPECT_EQ(Db->B, -1);
}

TEST_F(DatabaseTest, ACallbackThatRefreshesAgainStartsANewCycle) {
    int calls = 0;
    Db->Refresh(Names{"A"}, [&](bool) {
        if (++calls == 1) {
            // Runs while the first cycle is calling back. Its callbacks must be detached before
            // they are called, otherwise retry would be answered by the cycle that just ended.
            Db->Refresh(Names{"A"}, Record("retry"));
        }
    });
    Pass();
    Connection->CompleteAll(true, 1);
    EXPECT_TRUE(Db->IsRefreshing());
    EXPECT_EQ(Events, (EventLog{"apply A", "refreshed"}));

    Pass();
    Connection->CompleteAll(true, 2);
    // The first callback belonged to the first cycle and is not called again by the second.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Events, (EventLog{"apply A", "refreshed", "apply A", "refreshed", "retry true"}));
    EXPECT_EQ(Db->A, 2);
}

TEST_F(DatabaseTest, StartingWhatIsRunningOnlyWarns) {
    // Called on the binding itself, because a second Database refresh would join the running cycle
    // and not reach this warning.
    Binding[0]->Fetch();
    Binding[0]->Fetch();
    EXPECT_TRUE(Log.Contains(engine::LogType::Warning, "Attempted to fetch database binding when already syncing."));

    auto optional = std::make_shared<FakeBinding>(Connection, Events);
    // Optional lets the write start without a fetch; the name A is needed because the binding
    // looks up the database field of that name.
    optional->Configure("A", Policy::Optional);
    auto db = TestDatabase::Make("Other", Connection, {optional});
    db->Initialize();
    optional->Write(*db);
    optional->Write(*db);
    EXPECT_TRUE(Log.Contains(engine::LogType::Warning, "Attempted to write database binding when already writing."));
    EXPECT_EQ(Log.Count(engine::LogType::Warning), 2);
    // The repeated starts queued nothing more. No pass has run, so each first request is still
    // waiting in its queue.
    EXPECT_EQ(Connection->ReadRequests().size(), 1u);
    EXPECT_EQ(Connection->WriteRequests().size(), 1u);
}

TEST_F(DatabaseTest, ResetDropsQueuedCallbacksAndBindingState) {
    Db->Refresh(std::nullopt, Record("dropped"));
    Pass();
    // Comes after the pass, so the requests are already with the source and can no longer be
    // withdrawn from the queue.
    Db->Reset();
    EXPECT_FALSE(Db->IsRefreshing());
    EXPECT_FALSE(Db->IsValid());

    // The replies still on their way reach nothing.
    Connection->CompleteAll(true, 9);
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(Db->A, -1);
    // A late success does not even mark the binding as refreshed.
    EXPECT_FALSE(Binding[0]->IsValid());
}

TEST_F(DatabaseTest, RepliesAfterTheInstanceIsGoneReachNothing) {
    // The clone uses the same binding objects as Db, so those bindings outlive it and will still
    // receive the replies.
    auto clone = Database::Instantiate(*Db);
    clone->Initialize();
    clone->Refresh(std::nullopt, Record("gone"));
    Pass();
    clone.reset();  // without Reset, so the bindings still wait for their replies
    Connection->CompleteAll(true, 4);
    EXPECT_TRUE(Events.empty());
    // The replies must not land in the other database that shares the bindings either.
    EXPECT_EQ(Db->A, -1);
}

TEST_F(DatabaseTest, InstantiateCopiesFieldsAndSharesBindingsAndConnection) {
    // A value other than the default -1, so that a copied field can be told from a freshly
    // constructed one.
    Db->A = 11;
    auto clone = Database::Instantiate(*Db);
    ASSERT_TRUE(engine::IsExactly<TestDatabase>(*clone));
    EXPECT_EQ(clone->Name(), "Test");
    EXPECT_EQ(static_cast<TestDatabase&>(*clone).A, 11);
    EXPECT_EQ(clone->Connection(), Connection);
    EXPECT_TRUE(clone->Bindings().empty());  // until it is initialised

    clone->Initialize();
    EXPECT_EQ(clone->Bindings().at("B"), Binding[1].get());
    // Two databases have now initialised this binding, the fixture's and the clone.
    EXPECT_EQ(Binding[1]->Prepared, 1);  // OnPrepare runs once per binding object
}

TEST_F(DatabaseTest, NamesDefaultToTheClassName) {
    auto binding = std::make_shared<FakeBinding>(Connection, Events);
    auto db = TestDatabase::Make("", Connection, {binding});
    db->Initialize();
    EXPECT_EQ(db->Name(), "TestDatabase");
    EXPECT_TRUE(db->Bindings().contains("FakeBinding"));
}

TEST_F(DatabaseTest, TwoBindingsOfOneNameStopInitialize) {
    // The same object stands in the list twice, so the name A occurs twice and a lookup by name
    // would be ambiguous.
    auto db = TestDatabase::Make("Test", Connection, {Binding[0], Binding[1], Binding[0]});
    EXPECT_THROW(db->Initialize(), std::invalid_argument);
}

TEST_F(DatabaseTest, RunGoesToTheConnection) {
    std::optional<bool> ran;
    Db->Run("Heartbeat", engine::Json{{"DeviceId", "d"}}, [&](bool success) { ran = success; });
    EXPECT_EQ(ran, true);

    // Wrapped as std::string on purpose: std::any keeps the exact type, and a bare literal would
    // be stored as a const char pointer that cannot be read back as a string.
    Connection->RunResult = std::string("42");
    std::string typed;
    Db->Run<std::string>("Echo", engine::Json::object(), [&](std::string value) { typed = value; });
    EXPECT_EQ(typed, "42");

    // An empty result reaches the typed callback as a value-initialised int. Starting fallback at
    // -1 shows that the 0 came from the callback.
    Connection->RunResult.reset();
    int fallback = -1;
    Db->Run<int>("Count", engine::Json::object(), [&](int value) { fallback = value; });
    EXPECT_EQ(fallback, 0);

    ASSERT_EQ(Connection->Runs.size(), 3u);
    EXPECT_EQ(Connection->Runs[0].FunctionName, "Heartbeat");
    EXPECT_EQ(Connection->Runs[0].Parameter["DeviceId"], "d");
}

// The connection's processing passes.

TEST(DatabaseConnectionTest, TheIntervalGrowsWhileEveryPassFindsWorkAndFallsBackAfterAnEmptyOne) {
    FakeConnection connection;
    auto request = std::make_shared<FakeRequest>();
    request->Data = "r";
    bool queueing = true;
    for (std::int32_t now = 0; now <= 32000; now += 100) {
        connection.NowMillis = now;
        // Keeps one request waiting until queueing stops, so each pass up to 20 s finds work.
        if (queueing && !connection.PendingRequests()) {
            connection.QueueReadRequest(request);
        }
        connection.ProcessRequests(now == 0 ? 0.0f : 0.1f);
        if (now == 20000) {
            queueing = false;  // the pass at 25 s finds nothing
        }
        // The empty pass at 25 s resets the wait to 1 s, so the request queued at 25.1 s goes out
        // at 26 s. That pass found work, so the wait grows to 2 s and the request queued at 26.1 s
        // goes out at 28 s.
        if (now == 25100 || now == 26100) {
            connection.QueueReadRequest(request);
        }
    }
    std::vector<std::int32_t> gaps;
    for (std::size_t i = 1; i < connection.Batches.size(); ++i) {
        gaps.push_back(connection.Batches[i].AtMillis - connection.Batches[i - 1].AtMillis);
    }
    EXPECT_EQ(connection.Batches.front().AtMillis, 0);  // the first tick processes at once
    // Work is handed over at 0, 1, 3, 6, 10, 15 and 20 s, the wait growing by 1 s up to 5 s. The
    // gap of 6 s spans the empty pass at 25 s, which records no batch.
    EXPECT_EQ(gaps, (std::vector<std::int32_t>{1000, 2000, 3000, 4000, 5000, 5000, 6000, 2000}));
}

TEST(DatabaseConnectionTest, OvershootIsCarriedSoTheScheduleDoesNotDrift) {
    FakeConnection connection;
    auto request = std::make_shared<FakeRequest>();
    // With work at every pass, passes are due 0, 1 and 3 s from the start;
    // frames of 0.3 s reach them at 0.3, 1.2 and 3.0 s (not 3.3 s).
    std::vector<std::int32_t> handed;
    for (std::int32_t frame = 1; frame <= 10; ++frame) {
        connection.NowMillis = frame * 300;
        connection.QueueReadRequest(request);
        connection.ProcessRequests(0.3f);
        // Emptied after each pass, so a batch found here was handed over in this very frame.
        if (!connection.Batches.empty()) {
            handed.push_back(connection.Batches.back().AtMillis);
            connection.Batches.clear();
            connection.Pending.clear();
        }
    }
    EXPECT_EQ(handed, (std::vector<std::int32_t>{300, 1200, 3000}));
}

TEST(DatabaseConnectionTest, WritesAreHandedOverBeforeReads) {
    FakeConnection connection;
    auto read = std::make_shared<FakeRequest>();
    read->Data = "read";
    auto write = std::make_shared<FakeRequest>();
    write->Data = "write";
    // The read is queued first, so the order seen below comes from the connection and not from the
    // order of queueing.
    connection.QueueReadRequest(read);
    connection.QueueWriteRequest(write);
    EXPECT_TRUE(connection.PendingRequests());
    connection.ProcessRequests(0.0f);
    ASSERT_EQ(connection.Batches.size(), 2u);
    EXPECT_TRUE(connection.Batches[0].Write);
    EXPECT_EQ(connection.Batches[0].Tags, (Names{"write"}));
    EXPECT_FALSE(connection.Batches[1].Write);
    EXPECT_FALSE(connection.PendingRequests());
}

// Completes every request while it is being handed over, as a source that
// answers at once does.
class AnsweringConnection : public FakeConnection {
    KILN_REFLECT(AnsweringConnection)

protected:
    void ProcessReadRequests(const DatabaseRequestList& requests) override {
        // The base records the batch and moves the requests to Pending; completing them here runs
        // their callbacks while ProcessRequests is still on the stack, so those callbacks can
        // queue new requests in the middle of a pass.
        FakeConnection::ProcessReadRequests(requests);
        CompleteAll(true, 1);
    }
    void ProcessWriteRequests(const DatabaseRequestList& requests) override {
        FakeConnection::ProcessWriteRequests(requests);
        CompleteAll(true);
    }
};
KILN_FIELD_TABLE(AnsweringConnection, FakeConnection)

TEST(DatabaseConnectionTest, ARequestQueuedFromACompletionGoesAtTheNextPass) {
    EventLog events;
    auto connection = std::make_shared<AnsweringConnection>();
    auto binding = std::make_shared<FakeBinding>(connection, events);
    binding->Configure("A", Policy::Optional);
    auto db = TestDatabase::Make("Test", connection, {binding});
    db->Initialize();

    // A write whose completion starts a fetch: that read still goes in this
    // pass. Each fetch's completion starts another: those wait a pass each.
    int refreshes = 0;
    // Held in a std::function so that it can hand itself to the next refresh. It is captured by
    // reference and must stay alive until the last cycle has ended.
    std::function<void(bool)> again = [&](bool) {
        if (++refreshes < 3) {
            db->Refresh(Names{"A"}, again);
        }
    };
    db->Write(Names{"A"}, [&](bool) { db->Refresh(Names{"A"}, again); });

    connection->ProcessRequests(0.0f);
    // The write completes and queues a read, which goes out in the same pass because reads follow
    // writes. That read completes, raises the count to 1 and queues the next one, which must wait.
    EXPECT_EQ(refreshes, 1);
    ASSERT_EQ(connection->Batches.size(), 2u);
    EXPECT_TRUE(connection->Batches[0].Write);
    EXPECT_EQ(connection->ReadRequests().size(), 1u);  // kept, not dropped

    connection->ProcessRequests(5.0f);
    EXPECT_EQ(refreshes, 2);
    connection->ProcessRequests(5.0f);
    EXPECT_EQ(refreshes, 3);
    // The third completion finds the count at 3 and starts nothing more, so the queues run dry.
    EXPECT_FALSE(connection->PendingRequests());
    EXPECT_FALSE(db->IsRefreshing());
}

}  // namespace
}  // namespace kiln::testing
