/*
 * Drives the static SoundEngine through whole frames and checks what it records: bank loads and
 * their reference counts, posted events, parameters, states and switches. A bank request stays
 * pending until a frame or an explicit completion call finishes it, and its callback then appends
 * the outcome to a list in the fixture. Because the engine's state is static, the fixture resets
 * it before and after each test.
 */
#include <gtest/gtest.h>

#include "engine/audio/SoundEngine.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "tests/support/AllocationCounter.h"

#include <string>
#include <vector>

namespace engine {
namespace {

class SoundEngineTest : public ::testing::Test {
protected:
    SoundEngineTest() {
        // Clears whatever an earlier test left in the static state. Members are constructed before
        // this body runs, so the engine already exists here.
        SoundEngine::Reset();
        SoundEngine::Initialize();
    }
    ~SoundEngineTest() override { SoundEngine::Reset(); }

    void Frame() { engine.RunFrame(0.02f, 0.02, 0); }

    // Declared before the engine so that it is destroyed after it and can still take lines logged
    // during shutdown.
    LogCapture capture;
    Engine engine;
    std::vector<std::string> loads;
    // The callback captures the fixture by pointer, so it must not run once the fixture is gone. A
    // successful load of Music is noted as "Music:ok".
    SoundEngine::BankCallback Record() {
        return [this](const std::string& name, BankLoadResult result) {
            loads.push_back(name + (result == BankLoadResult::Success ? ":ok" : ":failed"));
        };
    }
};

TEST_F(SoundEngineTest, BankLoadsCompleteOnALaterFrameAndAreCounted) {
    SoundEngine::LoadBank("Music", Record());
    EXPECT_TRUE(loads.empty());
    EXPECT_FALSE(SoundEngine::IsBankLoaded("Music"));
    Frame();
    EXPECT_EQ(loads, (std::vector<std::string>{"Music:ok"}));
    EXPECT_TRUE(SoundEngine::IsBankLoaded("Music"));

    // A null callback is accepted, and loading a loaded bank again adds a reference. The count
    // goes to 2, so the first unload leaves the bank in place and the second removes it.
    SoundEngine::LoadBank("Music", nullptr);
    Frame();
    EXPECT_EQ(SoundEngine::BankReferenceCount("Music"), 2);
    EXPECT_TRUE(SoundEngine::UnloadBank("Music"));
    EXPECT_TRUE(SoundEngine::IsBankLoaded("Music"));
    EXPECT_TRUE(SoundEngine::UnloadBank("Music"));
    EXPECT_FALSE(SoundEngine::IsBankLoaded("Music"));
    EXPECT_FALSE(SoundEngine::UnloadBank("Music"));  // nothing left to undo
    EXPECT_FALSE(SoundEngine::UnloadBank("Never"));
}

TEST_F(SoundEngineTest, FailedAndHeldLoadsStillCallBackInOrder) {
    SoundEngine::SetBankFails("Broken", true);
    // With loads held, a frame no longer completes them; both stay pending until they are
    // completed by hand.
    SoundEngine::HoldBankLoads(true);
    SoundEngine::LoadBank("Broken", Record());
    SoundEngine::LoadBank("In_Game", Record());
    Frame();
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(SoundEngine::PendingBankLoads(), 2);
    // The returned count includes the failed load. Callbacks run in request order, and the failure
    // leaves no reference behind.
    EXPECT_EQ(SoundEngine::CompletePendingBankLoads(), 2);
    EXPECT_EQ(loads, (std::vector<std::string>{"Broken:failed", "In_Game:ok"}));
    EXPECT_EQ(SoundEngine::BankReferenceCount("Broken"), 0);
    EXPECT_EQ(SoundEngine::LoadedBanks(), (std::vector<std::string>{"In_Game"}));
}

TEST_F(SoundEngineTest, UnloadBeforeTheLoadCompletesLeavesTheBankOut) {
    SoundEngine::LoadBank("In_Game", Record());
    // Succeeds although nothing has loaded yet, because a pending request can be undone too. The
    // callback still reports success on the next frame, so it does not prove that the bank is
    // loaded afterwards.
    EXPECT_TRUE(SoundEngine::UnloadBank("In_Game"));
    Frame();
    EXPECT_EQ(loads, (std::vector<std::string>{"In_Game:ok"}));
    EXPECT_FALSE(SoundEngine::IsBankLoaded("In_Game"));
}

TEST_F(SoundEngineTest, EventsParametersStatesAndSwitchesAreRecordedPerObject) {
    GameObject* car = GameObject::Create("Car");
    const PlayingId engineLoop = SoundEngine::PostEvent("Play_Engine", car);
    // Posted without an object, this is recorded under kGlobalSoundObject, which keeps it out of
    // reach of StopAll(car).
    const PlayingId music = SoundEngine::PostEvent("Play_Music");
    EXPECT_NE(engineLoop, kInvalidPlayingId);
    EXPECT_NE(engineLoop, music);
    EXPECT_EQ(SoundEngine::PostedEventNames(car->GetInstanceID()), (std::vector<std::string>{"Play_Engine"}));
    EXPECT_EQ(SoundEngine::PostedEventNames(kGlobalSoundObject), (std::vector<std::string>{"Play_Music"}));

    SoundEngine::StopAll(car);
    EXPECT_FALSE(SoundEngine::IsPlaying(engineLoop));
    EXPECT_TRUE(SoundEngine::IsPlaying(music));
    EXPECT_EQ(SoundEngine::StopAllCalls(), (std::vector<SoundObjectId>{car->GetInstanceID()}));

    SoundEngine::SetRTPCValue("RPM", 50.0f, car);
    SoundEngine::SetRTPCValue("RPM", 75.0f, car);
    SoundEngine::SetRTPCValue("RPM", 10.0f);
    EXPECT_EQ(SoundEngine::GetRTPCValue("RPM", car), 75.0f);
    EXPECT_EQ(SoundEngine::GetRTPCValue("RPM"), 10.0f);
    // A parameter never set gives nullopt, distinct from a stored zero.
    EXPECT_EQ(SoundEngine::GetRTPCValue("Gear", car), std::nullopt);
    // Counts calls, not distinct values: two for the car and one global make 3, though the car's
    // second value replaced its first.
    EXPECT_EQ(SoundEngine::RTPCSetCount(), 3);

    SoundEngine::SetState("ApplicationState", "Menu");
    SoundEngine::SetState("ApplicationState", "Race");
    EXPECT_EQ(SoundEngine::GetState("ApplicationState"), "Race");
    // GetState gives only the latest value, while the change list keeps both.
    EXPECT_EQ(SoundEngine::StateChanges().size(), 2u);

    SoundEngine::SetSwitch("Surface", "Gravel", car);
    EXPECT_EQ(SoundEngine::GetSwitch("Surface", car), "Gravel");
    EXPECT_EQ(SoundEngine::GetSwitch("Surface", nullptr), std::nullopt);
}

// A long race posts events every step: the record keeps the latest in call
// order, forgets the oldest, and posting allocates nothing, a name's first
// post included.
TEST_F(SoundEngineTest, TheEventRecordKeepsTheLatestEventsWithoutAllocating) {
    constexpr std::size_t limit = SoundEngine::RecordedEventLimit;
    const std::string impact = "Play_Collision_Wall_Impact_Heavy";  // longer than a short string
    const PlayingId first = SoundEngine::PostEvent("Play_Skid");
    std::size_t allocations = 0;
    PlayingId last = kInvalidPlayingId;
    {
        kiln::test::AllocationCounter counter;
        SoundEngine::PostEvent(impact);
        // Twice the limit forces the record to drop old entries. The count is even, so the last
        // index is odd and posts Play_Skid, with the impact just before it, as the checks below
        // expect.
        for (std::size_t i = 0; i < 2 * limit; ++i) {
            last = SoundEngine::PostEvent(i % 2 == 0 ? std::string_view(impact) : std::string_view("Play_Skid"));
        }
        // Read before any expectation runs, since the test framework may allocate as well.
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0u);
    const auto& events = SoundEngine::PostedEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_LE(events.size(), limit);
    EXPECT_EQ(events.back().Id, last);
    EXPECT_EQ(events.back().Name, "Play_Skid");
    EXPECT_EQ(events[events.size() - 2].Name, impact);
    // Ids one apart show that the kept events are a contiguous run, with no gap where old ones
    // were dropped.
    for (std::size_t i = 1; i < events.size(); ++i) {
        EXPECT_EQ(events[i].Id, events[i - 1].Id + 1);
    }
    // Its entry was pushed out by the 2 * limit + 1 later posts, and a forgotten event no longer
    // counts as playing.
    EXPECT_FALSE(SoundEngine::IsPlaying(first));
    EXPECT_TRUE(SoundEngine::IsPlaying(last));
}

TEST_F(SoundEngineTest, NothingPlaysBeforeInitialisation) {
    // Undoes the fixture's initialisation. The hold must be set before Initialize, which otherwise
    // takes effect at once.
    SoundEngine::Reset();
    SoundEngine::HoldInitialization(true);
    SoundEngine::Initialize();
    EXPECT_FALSE(SoundEngine::IsInitialized());
    // An early event is dropped, not queued: it gets the invalid id, leaves no record and is named
    // in a warning.
    EXPECT_EQ(SoundEngine::PostEvent("Play_Music"), kInvalidPlayingId);
    EXPECT_TRUE(SoundEngine::PostedEvents().empty());
    EXPECT_TRUE(capture.Contains(LogType::Warning, "Sound engine not initialised; event dropped: Play_Music"));
    // Releasing the hold finishes the earlier Initialize; no second call is needed.
    SoundEngine::HoldInitialization(false);
    EXPECT_TRUE(SoundEngine::IsInitialized());
}

}  // namespace
}  // namespace engine
