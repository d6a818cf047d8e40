// The resolver's background loops on a frame loop with a fake server clock
// and a player data whose bindings answer as scripted.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/storage/DatabaseBinding.h"
#include "core/storage/DatabaseConnection.h"
#include "data/DatabaseResolver.h"
#include "data/Globals.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace kiln::testing {
namespace {

// Answers every write and fetch at once with the next scripted outcome
// (success when none is scripted), and counts them.
class ScriptedBinding final : public DatabaseBinding {
    KILN_REFLECT(ScriptedBinding)

public:
    // The name is one of the player data keys, by which a queued write or refresh picks its
    // bindings.
    explicit ScriptedBinding(std::string name) { _name = std::move(name); }
    DatabaseConnection* Connection() const override { return nullptr; }

    // Used from the front, one for each write or fetch. {false} means fail once and succeed from
    // then on.
    std::deque<bool> Outcomes;
    int Writes = 0;
    int Fetches = 0;

protected:
    // Completes inside the call, so the resolver has its answer before its own call returns. The
    // attempt is counted first and therefore counts even when it fails.
    void OnWrite(Database&) override {
        ++Writes;
        OnWriteComplete(Next());
    }
    // Leaves the player data alone, so a refresh does not overwrite the fields a test has set
    // directly.
    void Apply(Database&) override {}
    void Clear() override {}
    void OnFetch() override {
        ++Fetches;
        OnFetchComplete(Next());
    }

private:
    bool Next() {
        if (Outcomes.empty()) {
            return true;
        }
        const bool outcome = Outcomes.front();
        Outcomes.pop_front();
        return outcome;
    }
};

KILN_FIELD_TABLE(ScriptedBinding, DatabaseBinding)

// Records the challenge evaluations and answers them as scripted.
class ScriptedConnection final : public DatabaseConnection {
    KILN_REFLECT(ScriptedConnection)

public:
    std::deque<bool> EvaluateOutcomes;
    int Evaluations = 0;

    // Only the challenge evaluation is counted and answered; the callback of another function is
    // not called. The outcome is taken off the queue before the callback runs, so an evaluation
    // started from inside it would get the next one.
    void Run(const std::string& functionName, const engine::Json&, std::function<void(bool)> onComplete) override {
        if (functionName == PlayerData::EvaluateChallengesFunctionName) {
            ++Evaluations;
            const bool outcome = EvaluateOutcomes.empty() ? true : EvaluateOutcomes.front();
            if (!EvaluateOutcomes.empty()) {
                EvaluateOutcomes.pop_front();
            }
            onComplete(outcome);
        }
    }

protected:
    void RunForResult(const std::string&, const engine::Json&, const engine::TypeDescriptor&,
                      std::function<void(std::any)> onComplete) override {
        onComplete(std::any());
    }
    void ProcessReadRequests(const DatabaseRequestList&) override {}
    void ProcessWriteRequests(const DatabaseRequestList&) override {}
};

KILN_FIELD_TABLE(ScriptedConnection, DatabaseConnection)

class Host : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Host>(*this); }
};

// The resolver, scripted bindings and engine run on one simulated time. A test calls SetChallenges
// if it needs valid sets, then Start, and moves on with Run or Frame.
class ResolverLoopsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock reads mNow on each call, so moving that field moves the server time the loops
        // see.
        TitleData::SetServerClock([this] { return mNow; });
        TitleData::Fields title;
        title.Parameters = TitleData::TitleParameters{};
        // Matches the version SetChallenges gives its collection, so that those sets count as
        // current.
        title.Parameters->ChallengesVersion = 1;
        Title.SetBoundFields(std::move(title));
        Title.OnRefreshed();
        Tutorial = std::make_shared<ScriptedBinding>(std::string(Globals::PlayerDataKey_Tutorial));
        Challenges = std::make_shared<ScriptedBinding>(std::string(Globals::PlayerDataKey_Challenges));
        Details = std::make_shared<ScriptedBinding>(std::string(Globals::PlayerDataKey_Details));
        Player = PlayerData::Asset(Connection, {Tutorial, Challenges, Details});
        Player->Initialize();
        // Bindings can be written once fetched.
        Player->Refresh();
        // The refresh above has already fetched each binding; the counters restart so that tests
        // see only their own traffic.
        Tutorial->Fetches = Challenges->Fetches = Details->Fetches = 0;
        Menu.OnDeserialized();
    }
    void TearDown() override {
        // The resolver goes before the clock it may still read. The clock captures this fixture
        // and has to be cleared before the fixture is destroyed.
        Resolver.reset();
        TitleData::SetServerClock(nullptr);
    }

    // Challenge sets valid for `validSeconds` from now.
    void SetChallenges(double validSeconds) {
        PlayerData::Fields fields;
        PlayerData::ChallengeRewardsCollection collection;
        collection.Version = 1;
        // The reset time is counted from the simulated clock, so it comes due as frames are run
        // and not with real time.
        collection.UTCResetTime = (mNow + engine::TimeSpan::FromSeconds(validSeconds)).ToRoundTripString();
        PlayerData::ChallengeReward set;
        set.UniqueId = "u1";
        set.Id = "none";
        collection.RewardSets = {set};
        fields.Challenges = collection;
        // The server's summary is the menu state's: nothing to write at start.
        fields.GameSummaryCache.emplace();
        fields.GameSummaryCache->Index = 1;
        Player->SetBoundFields(std::move(fields));
        Player->OnRefreshed();
    }

    // Creating the resolver starts its loops, and a loop may act before this returns, so the
    // fields and scripted outcomes have to be in place beforehand.
    void Start() {
        DatabaseResolver::Sources sources;
        sources.RoutineHost = mObject->AddComponent<Host>();
        sources.Title = [this] { return &Title; };
        sources.Player = [this] { return Player.get(); };
        sources.Menu = &Menu;
        Resolver = DatabaseResolver::CreateInstance(std::move(sources));
    }

    // One frame of `seconds`; the server clock moves with it.
    void Frame(float seconds = 0.1f) {
        // The clock moves before the frame, so the loops compare against the time at the end of
        // the step.
        mNow = mNow + engine::TimeSpan::FromSeconds(seconds);
        mEngine.RunFrame(seconds, seconds);
    }
    void Run(double seconds, float step = 0.1f) {
        // The small margin keeps rounding in the summed steps from adding a frame: 0.3 s in steps
        // of 0.1 is three frames.
        for (double t = 0; t < seconds - 1e-6; t += step) {
            Frame(step);
        }
    }

    engine::LogCapture Log;
    engine::Engine mEngine;
    engine::GameObject* mObject = engine::GameObject::Create("Host");
    engine::DateTime mNow{2026, 6, 1, 12, 0, 0, engine::DateTimeKind::Utc};
    std::shared_ptr<ScriptedConnection> Connection = std::make_shared<ScriptedConnection>();
    std::shared_ptr<ScriptedBinding> Tutorial;
    std::shared_ptr<ScriptedBinding> Challenges;
    std::shared_ptr<ScriptedBinding> Details;
    TitleData Title;
    std::unique_ptr<PlayerData> Player;
    MenuState Menu;
    std::unique_ptr<DatabaseResolver> Resolver;
};

// The first write goes out inside the queue call, at 0 s. The requests at 0.3 s and 0.6 s fall
// into its pause and share one write, made by 5.1 s. The pause after that one is over by 10.3 s
// with nothing left to send.
TEST_F(ResolverLoopsTest, WritesQueuedDuringAWriteOrItsPauseGoTogetherInTheNext) {
    SetChallenges(86400);
    Start();
    const std::vector<std::string> tutorial{std::string(Globals::PlayerDataKey_Tutorial)};
    Resolver->QueueSilentPlayerDataWrite(tutorial);
    EXPECT_EQ(Tutorial->Writes, 1);
    Run(0.3);
    Resolver->QueueSilentPlayerDataWrite(tutorial);
    Run(0.3);
    Resolver->QueueSilentPlayerDataWrite(tutorial);
    EXPECT_EQ(Tutorial->Writes, 1);
    Run(4.5);
    EXPECT_EQ(Tutorial->Writes, 2);
    EXPECT_TRUE(Resolver->PendingPlayerDataWrite());  // the pause after the last write
    Run(5.2);
    EXPECT_EQ(Tutorial->Writes, 2);
    EXPECT_FALSE(Resolver->PendingPlayerDataWrite());
}

// Giving up matters because a pending write holds submissions back. After 60 s the attempts have
// stopped at the resolver's maximum and nothing is pending any more.
TEST_F(ResolverLoopsTest, AWriteThatKeepsFailingGivesUpSoSubmissionsAreNotBlocked) {
    SetChallenges(86400);
    Start();
    // Once the list is empty the binding answers with success, so it is filled with far more than
    // one failure.
    Tutorial->Outcomes.assign(100, false);
    Resolver->QueueSilentPlayerDataWrite({std::string(Globals::PlayerDataKey_Tutorial)});
    Run(60.0);
    EXPECT_EQ(Tutorial->Writes, Resolver->PlayerDataMaximumAttempts);
    EXPECT_FALSE(Resolver->PendingPlayerDataWrite());
}

// The details fetch fails at 0 s, and the challenges queued meanwhile wait with it. Nothing has
// moved at 1.5 s; by 2.5 s the retry has fetched both.
TEST_F(ResolverLoopsTest, AFailedRefreshIsRetriedTwoSecondsLaterWithWhatWasQueued) {
    SetChallenges(86400);
    Start();
    Details->Outcomes = {false};
    Resolver->QueuePlayerDataRefresh(std::string(Globals::PlayerDataKey_Details));
    EXPECT_EQ(Details->Fetches, 1);
    Resolver->QueuePlayerDataRefresh(std::string(Globals::PlayerDataKey_Challenges));
    Run(1.5);
    EXPECT_EQ(Details->Fetches, 1);
    EXPECT_EQ(Challenges->Fetches, 0);
    Run(1.0);
    EXPECT_EQ(Details->Fetches, 2);
    EXPECT_EQ(Challenges->Fetches, 1);
}

TEST_F(ResolverLoopsTest, RefusedEvaluationsBackOffByTwoSecondsUpToThirty) {
    // Five refusals and then a success. The limit starts at 2 s and grows by 2 before each wait,
    // which gives 4, 6, 8, 10 and 12 s.
    Connection->EvaluateOutcomes = {false, false, false, false, false, true};
    Start();  // no challenge sets: the evaluator asks at once
    EXPECT_EQ(Connection->Evaluations, 1);
    // Seconds between one evaluation and the next, in whole frames of 0.5 s.
    std::vector<int> pauses;
    int seen = 1;
    int frames = 0;
    // The five waits add up to 40 s, or 80 frames, so the limit of 200 only stops a loop that no
    // longer evaluates.
    for (int frame = 0; frame < 200 && seen < 6; ++frame) {
        Frame(0.5f);
        ++frames;
        if (Connection->Evaluations > seen) {
            seen = Connection->Evaluations;
            // Two frames make a second, and the integer division drops an odd one: 8 or 9 frames
            // both count as 4 s.
            pauses.push_back(frames / 2);
            frames = 0;
        }
    }
    EXPECT_EQ(pauses, (std::vector<int>{4, 6, 8, 10, 12}));
    EXPECT_EQ(Resolver->ChallengesRateLimitSeconds(), 2);  // the sixth succeeded
}

// The sets expire after 45 s. Nothing is asked at 44 s and one evaluation has been made by 45.5 s,
// long before a five-minute check would come round.
TEST_F(ResolverLoopsTest, ChallengeSetsAreLookedAtWhenTheyResetNotOnlyEveryFiveMinutes) {
    SetChallenges(45);
    Start();
    EXPECT_EQ(Connection->Evaluations, 0);
    Run(44.0);
    EXPECT_EQ(Connection->Evaluations, 0);
    Run(1.5);
    EXPECT_EQ(Connection->Evaluations, 1);
}

}  // namespace
}  // namespace kiln::testing
