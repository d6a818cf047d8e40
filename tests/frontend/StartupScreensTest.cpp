/*
 * Checks the startup code without a window, a network or a real sound device: picking and
 * measuring performance tiers, culling by tier, the connectivity overlay, the login screens and
 * the wait for ghost downloads. The tests play the part of the main loop, calling Step, Update,
 * OnUpdate or RunFrame by hand with chosen frame times, so that time-outs and animations give the
 * same result on every run. Device, quality and sound state is static and outlives a single test,
 * which is why it is reset around the tests that change it. The login and race tests share one
 * fixture whose context points at the fixture's own members.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "backend/client/PlayFabClientModels.h"
#include "core/app/KilnApplication.h"
#include "data/LocalisationData.h"
#include "engine/audio/SoundEngine.h"
#include "engine/device/Device.h"
#include "ui/audio/WwiseSoundManager.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIView.h"
#include "ui/views/UIViewCache.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/rendering/QualitySettings.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/scene/Transform.h"
#include "engine/storage/SettingsStore.h"
#include "frontend/ConnectivityOverlay.h"
#include "frontend/StartupScreens.h"
#include "frontend/TierCalculator.h"
#include "tests/engine/StorageTestSupport.h"
#include "vehicles/PerformanceSettings.h"
#include "vehicles/Tiering.h"
#include "engine/assets/AssetSystem.h"

namespace kiln::test {
namespace {

using HeartbeatResult = PlayFabPlayerSession::HeartbeatResult;

// The text a lookup gives for an id without a string. The login tests mostly load no strings, so
// finding this text on a screen shows which id the screen asked for.
std::string Missing(std::string_view id) {
    return std::string(LocalisationData::MissingStringPrefix) + std::string(id) +
           std::string(LocalisationData::MissingStringPostfix);
}

// ---- Device tiers ----

PerformanceTier Tier(const std::string& name, PerformanceTier::QualityLevels level, int graphicsTier, int memory) {
    // The fields not set here keep their defaults, so a test that needs another one, such as a
    // culled layer, sets it itself.
    PerformanceTier tier;
    tier.DisplayName = name;
    tier.QualityLevel = level;
    tier.AutoDetectGraphicsTier = graphicsTier;
    tier.RequiredSystemMemorySize = memory;
    return tier;
}

// Four tiers whose demands do not rise steadily: the last asks no more of the device than the
// first, while the third needs graphics tier 3. That lets a test tell climbing step by step from
// simply taking the highest tier that fits.
class PerformanceSettingsTest : public ::testing::Test {
protected:
    PerformanceSettingsTest() {
        engine::Device::Reset();
        engine::QualitySettings::Reset();
        // A quality level is a position in this list. It is not the tier index: tier 1, Medium,
        // uses level 2 and tier 2, High, uses level 3.
        engine::QualitySettings::SetNames({"VeryLow", "Low", "Medium", "High", "VeryHigh"});
        using Q = PerformanceTier::QualityLevels;
        for (const PerformanceTier& tier : {Tier("Low", Q::Low, 0, 1024), Tier("Medium", Q::Medium, 1, 2048),
                                            Tier("High", Q::High, 3, 2048), Tier("Ultra", Q::VeryHigh, 0, 1024)}) {
            PerformanceTierObject entry;
            entry.Tier = tier;
            settings._performanceTierObjects.push_back(entry);
        }
        // The subscriber list is static and the handler captures this fixture, so the destructor
        // has to unsubscribe. Otherwise a later test's ApplyTier would write into a destroyed
        // vector.
        subscription = PerformanceSettings::SubscribeApplyTiering([this](const PerformanceTier& tier) {
            heard.push_back(tier.DisplayName);
        });
    }
    ~PerformanceSettingsTest() override {
        PerformanceSettings::UnsubscribeApplyTiering(subscription);
        engine::Device::Reset();
        engine::QualitySettings::Reset();
    }

    PerformanceSettings settings;
    // Names of the applied tiers in the order in which the event reported them.
    std::vector<std::string> heard;
    int subscription = 0;
};

// Detection climbs from tier 0 and stops below the first tier the device cannot meet. With 1500
// MB, tier 1 fails on its 2048 MB and the answer is 0. With 512 MB even tier 0 is out of reach,
// yet the answer is still 0 and not -1, so a detected device does get a tier.
TEST_F(PerformanceSettingsTest, AutoDetectClimbsWhileEveryTierBelowIsAvailable) {
    struct Case {
        int memory;
        int graphicsTier;
        std::int32_t expected;
    };
    // Tier 2 needs graphics tier 3; tier 3 (available) is never reached past it.
    for (const Case& c : {Case{4096, 2, 1}, Case{4096, 3, 3}, Case{1500, 3, 0}, Case{512, 3, 0}}) {
        engine::Device::SetSystemMemorySize(c.memory);
        engine::Device::SetGraphicsTier(c.graphicsTier);
        settings.AutoDetectDeviceTier();
        EXPECT_EQ(settings.CurrentTierIndex(), c.expected) << c.memory << " MB, graphics " << c.graphicsTier;
    }
    // One past the last tier, and the index that stands for no tier. Both have to answer false
    // rather than read outside the list.
    EXPECT_FALSE(settings.DeviceTierIsAvailable(4));
    EXPECT_FALSE(settings.DeviceTierIsAvailable(-1));
}

TEST_F(PerformanceSettingsTest, ApplyTierSetsTheQualityLevelOnlyOnChangeAndAlwaysTellsTheSubscribers) {
    // Starting at Medium's own level makes the next call one that changes no level but must still
    // reach the subscribers.
    engine::QualitySettings::SetQualityLevel(2);
    settings.ApplyTier(1);  // Medium: the level is already 2
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2);
    settings.ApplyTier(2);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 3);
    settings.ApplyTier(9);  // outside the list: nothing
    engine::LogCapture log;
    // A null tier is logged and otherwise ignored: High stays current and no subscriber is called.
    settings.ApplyTier(static_cast<const PerformanceTier*>(nullptr));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Attempted to assign a null performance tier."));
    // Two entries for four calls: the index outside the list and the null pointer raise no event.
    EXPECT_EQ(heard, (std::vector<std::string>{"Medium", "High"}));
    EXPECT_EQ(settings.CurrentTier()->DisplayName, "High");
}

TEST_F(PerformanceSettingsTest, TiersAreMatchedByNameAndTheFirstOfTwoEqualNamesCounts) {
    // Before a tier has been applied the index is -1, so callers must not use it as a list
    // position unchecked.
    EXPECT_EQ(settings.CurrentTierIndex(), -1);
    // A copy has a different address from the list's entry, so the index can only be found by
    // name. Entries 1 and 3 are then both called Medium, and the search from the front gives 1.
    PerformanceTier copy = settings._performanceTierObjects[1].Tier;
    settings._performanceTierObjects[3].Tier.DisplayName = "Medium";
    settings.ApplyTier(&copy);
    EXPECT_EQ(settings.CurrentTierIndex(), 1);
}

TEST_F(PerformanceSettingsTest, AHandlerMayUnsubscribeWhileTheEventIsRaised) {
    int second = 0;
    int id = 0;
    // The handler captures id by reference because its value is known only once Subscribe has
    // returned. It removes itself while the event is being raised, so raising must survive a
    // change to the subscriber list.
    id = PerformanceSettings::SubscribeApplyTiering([&](const PerformanceTier&) {
        ++second;
        PerformanceSettings::UnsubscribeApplyTiering(id);
    });
    settings.ApplyTier(0);
    settings.ApplyTier(0);
    EXPECT_EQ(second, 1);
    // The fixture's own handler still hears both calls, so the removal neither skips nor drops its
    // neighbour.
    EXPECT_EQ(heard.size(), 2u);
}

// The calculator over synthetic frame times.
class TierCalculatorTest : public PerformanceSettingsTest {
protected:
    // Steps frames of `frameTime` until the calculator stops; the frames taken.
    int Measure(float frameTime, int limit = 100000) {
        // Begin throws if this calculator is still running, so a test that cuts a measurement
        // short with the limit cannot call Measure again on it. The limit keeps a calculator that
        // never finishes from hanging the test run.
        calculator.Begin(&settings);
        int frames = 0;
        while (calculator.State == TierCalculator::States::Running && frames < limit) {
            calculator.Step(frameTime);
            ++frames;
        }
        return frames;
    }
    TierCalculator calculator;
};

// At 30 frames a second a tier passes. Tier 0 is applied and passes, then tier 1 does the same,
// and tier 2 is refused by the device before it is applied, which leaves 1 as the result.
TEST_F(TierCalculatorTest, ResultsFollowTheFrameRateAndTheDevice) {
    engine::Device::SetGraphicsTier(2);  // tier 2 is not available
    Measure(1.0f / 30.0f);
    EXPECT_EQ(calculator.CalculatedTierIndex, 1);
    EXPECT_EQ(calculator.State, TierCalculator::States::Success);
    EXPECT_EQ(heard, (std::vector<std::string>{"Low", "Medium"}));  // tier 2 never applied

    TierCalculator slow;
    slow.Begin(&settings);
    while (slow.State == TierCalculator::States::Running) slow.Step(1.0f / 20.0f);
    EXPECT_EQ(slow.CalculatedTierIndex, 0);  // tier 0 failing still gives 0
}

// The frame rate is cut to a whole number before it is compared with 28. A frame time of 1/28 s
// plus 0.0000001 s gives about 27.9999, which becomes 27 and fails at tier 0, while 1/28 s itself
// passes all four tiers and ends at 3.
TEST_F(TierCalculatorTest, ExactlyTwentyEightFramesASecondPasses) {
    engine::Device::SetGraphicsTier(3);
    Measure(1.0f / 28.0f + 1e-7f);  // a hair above 1/28 s truncates to 27
    EXPECT_EQ(calculator.CalculatedTierIndex, 0);
    TierCalculator exact;
    exact.Begin(&settings);
    while (exact.State == TierCalculator::States::Running) exact.Step(1.0f / 28.0f);
    EXPECT_EQ(exact.CalculatedTierIndex, 3);
}

TEST_F(TierCalculatorTest, ElevenFramesAreSkippedAndLongFramesAreClamped) {
    // With a single tier the frame count covers exactly one measurement.
    settings._performanceTierObjects.resize(1);
    // 11 skipped, then 1 s of 1/30 s frames (30 recorded, the last takes the
    // timer to 0 or just below), then the judging frame.
    const int frames = Measure(1.0f / 30.0f);
    // The sum is 42 frames. One more is allowed because thirty float steps of 1/30 s may leave a
    // sliver of the second over.
    EXPECT_GE(frames, 11 + 30 + 1);
    EXPECT_LE(frames, 11 + 31 + 1);
    // A one-second stall counts as 1/15 s: 15 frames fill the second.
    TierCalculator stalled;
    stalled.Begin(&settings);
    int stalledFrames = 0;
    while (stalled.State == TierCalculator::States::Running) {
        stalled.Step(1.0f);
        ++stalledFrames;
    }
    // Eleven skipped, fifteen or sixteen recorded depending on rounding, and one that judges: at
    // most 28.
    EXPECT_LE(stalledFrames, 11 + 16 + 1);
    EXPECT_EQ(stalled.CalculatedTierIndex, 0);  // 15 frames a second fails
    // Begin suspends collection, and finishing lifts it again even when the tier failed.
    EXPECT_FALSE(stalled.CollectionSuspended());
}

// The null check comes before collection is suspended, so a refused start leaves nothing to undo.
// A second start on a running calculator is refused with a logic_error instead of restarting the
// measurement.
TEST_F(TierCalculatorTest, BeginRefusesMissingSettingsAndASecondStart) {
    EXPECT_THROW(calculator.Begin(nullptr), std::invalid_argument);
    EXPECT_FALSE(calculator.CollectionSuspended());
    calculator.Begin(&settings);
    EXPECT_TRUE(calculator.CollectionSuspended());
    try {
        calculator.Begin(&settings);
        FAIL() << "a second start was accepted";
    } catch (const std::logic_error& error) {
        // The text is compared in full, so rewording it in the calculator fails here.
        EXPECT_STREQ(error.what(), "Cannot not begin test when already running");
    }
}

// ---- Connectivity overlay ----

// ---- Culling groups ----

TEST(TieringTest, TheSharedGroupingsLoadOnceEnabledAndAreFoundByTheirFirstName) {
    engine::Engine engine;
    // The template names its component by type, so the types must be registered before the
    // template is read.
    RegisterTieringComponents();
    engine::TemporaryFolder content;
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before the asset system looks at the folder.
    std::ofstream(content.Path() / "Skidvane.TieringDB.template.json") << R"({"version": 1, "root": {
        "name": "TieringDB", "components": [{"type": "TieringDB", "fields": {"Groupings": [
            {"Name": "Props", "CullingMode": 1, "CullDistance": 150, "Enabled": false},
            {"Name": "Props", "CullDistance": 20},
            {"Name": "Trees", "Enabled": false}]}}]}})";
    {
        // The block ends this asset system before the one for the shipped content is created.
        engine::AssetSystem assets(content.Path());
        engine::LogCapture log;
        TieringDB* shared = TieringDB::Get();
        EXPECT_EQ(log.Count(engine::LogType::Error), 0);
        ASSERT_NE(shared, nullptr);
        // A second call hands back the same object and does not load again.
        EXPECT_EQ(TieringDB::Get(), shared);
        ASSERT_EQ(shared->Groupings.size(), 3u);
        // The file turns Props and Trees off, yet they are on after loading: the stored Enabled
        // value does not carry over.
        for (const TieringDB::Grouping& grouping : shared->Groupings) EXPECT_TRUE(grouping.Enabled) << grouping.Name;
        ASSERT_NE(shared->GetGrouping("Props"), nullptr);
        // Two groupings are called Props. The distance of 150 belongs to the first and 20 to the
        // second, so this shows which one the lookup returns.
        EXPECT_EQ(shared->GetGrouping("Props")->CullDistance, 150.0f);
        EXPECT_EQ(shared->GetGrouping("Props")->CullingMode, TieringDB::Grouping::CullingModes::Distance);
        EXPECT_EQ(shared->GetGrouping("Rocks"), nullptr);
        // Drops the shared object, so that the next Get reads the shipped groupings and not the
        // ones from the temporary folder.
        TieringDB::Release();
    }
    // The shipped groupings read as well.
    engine::AssetSystem shipped(KILN_CONTENT_DIR);
    ASSERT_NE(TieringDB::Get(), nullptr);
    EXPECT_FALSE(TieringDB::Get()->Groupings.empty());
    TieringDB::Release();
}

TEST(TieringTest, AGroupIsSwitchedOffExactlyOnTiersThatCullItsLayer) {
    engine::Engine engine;
    engine::GameObject* object = engine::GameObject::Create("Bushes");
    object->SetLayer(5);
    // The group looks up its object's layer, here 5, in the tier's CulledLayers. A non-zero entry
    // switches the object off and a zero entry switches it on again.
    auto* group = object->AddComponent<TieringGroup>();
    PerformanceTier culling;
    culling.CulledLayers[5] = 1;
    PerformanceTier other;
    other.CulledLayers[4] = 1;
    PerformanceTier shortTable;
    // A table of three entries does not reach layer 5. Such a layer counts as not culled, so the
    // lookup must check the size first.
    shortTable.CulledLayers.resize(3);
    group->ApplyTiering(culling);
    EXPECT_FALSE(object->activeSelf());
    group->ApplyTiering(other);
    EXPECT_TRUE(object->activeSelf());
    // Culls the object again, so that the short table has to switch it back on and not merely
    // leave it alone.
    group->ApplyTiering(culling);
    group->ApplyTiering(shortTable);
    EXPECT_TRUE(object->activeSelf());
    // Disabling the group also switches the object off, although the last tier applied did not
    // cull it.
    group->SetEnabled(false);
    EXPECT_FALSE(object->activeSelf());
}

TEST(ConnectivityOverlayTest, AResolveWaitsForFocusAndSuccessHidesWithoutTheError) {
    ConnectivityErrorOverlayController overlay;
    overlay.Show();
    // The result arrives while the overlay is still coming in, so it is only kept. The first
    // update brings focus, the second acts on the result and starts the way out, and the third
    // hides the overlay.
    overlay.Resolve(std::string());
    EXPECT_EQ(overlay.State(), ConnectivityErrorOverlayController::States::TransitioningIn);
    overlay.Update(0.1f);  // focus
    EXPECT_EQ(overlay.State(), ConnectivityErrorOverlayController::States::HasFocus);
    overlay.Update(0.1f);
    EXPECT_EQ(overlay.State(), ConnectivityErrorOverlayController::States::TransitioningOut);
    EXPECT_NE(overlay.View.Segment(), ConnectivityOverlay::ErrorAnimationName);
    overlay.Update(0.1f);
    EXPECT_FALSE(overlay.Shown());
}

TEST(ConnectivityOverlayTest, TheConnectingSegmentStretchesThenHoldsAndAnErrorPlaysToItsEnd) {
    ConnectivityErrorOverlayController overlay;
    // The one-second Connecting segment is spread over this time, so it plays at half speed here.
    overlay.IdealDuration = 2.0f;
    overlay.Show();
    overlay.Update(0.0f);  // focus
    overlay.Update(0.5f);
    // The segment shows the time reached before this update's own step is added, which is why two
    // updates of 0.5 s show 0.5 s and not 1 s.
    overlay.Update(0.5f);  // the playhead of 0.5 s of 2 s: a quarter of the 1 s segment
    EXPECT_EQ(overlay.View.Segment(), "Connecting");
    EXPECT_FLOAT_EQ(overlay.View.AnimationTime(), 0.25f);
    overlay.Update(0.5f);
    EXPECT_EQ(overlay.View.Segment(), "Connecting");
    EXPECT_FLOAT_EQ(overlay.View.AnimationTime(), 0.5f);
    // Four updates of 0.5 s since focus make up the 2 s. From here the overlay holds until it is
    // given a result.
    overlay.Update(0.5f);  // the ideal duration is reached
    EXPECT_EQ(overlay.View.Segment(), "Hold");
    overlay.Resolve(std::string("no connection"));
    overlay.Update(0.1f);
    EXPECT_EQ(overlay.View.Segment(), "Error");
    EXPECT_EQ(overlay.View.ErrorText(), "no connection");
    // One second into a segment of 1.5 s the overlay must still be up, so that the error can be
    // read to its end.
    overlay.Update(1.0f);
    EXPECT_TRUE(overlay.Shown());
    overlay.Update(1.0f);  // the 1.5 s segment has ended
    EXPECT_EQ(overlay.State(), ConnectivityErrorOverlayController::States::TransitioningOut);
    // By the time the overlay leaves, the 2 s set above have been replaced by 1 s, so a caller
    // that wants another duration has to set it for each showing.
    EXPECT_FLOAT_EQ(overlay.IdealDuration, 1.0f);
}

TEST(ConnectivityOverlayTest, ContinueDropsAPendingErrorWithAWarning) {
    engine::LogCapture log;
    ConnectivityErrorOverlayController overlay;
    overlay.Show();
    overlay.Resolve(std::string("late"));
    // Called before focus, while the error is still waiting. Two updates later the overlay has
    // focus and stays there, where a kept result would already have sent it on its way out.
    overlay.Continue();
    overlay.Update(0.1f);
    overlay.Update(0.1f);
    EXPECT_EQ(overlay.State(), ConnectivityErrorOverlayController::States::HasFocus);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Continuing connectivity overlay from error state."));
}

// ---- Authentication ----

class RecordingAuthentication : public AuthenticationController {
public:
    using AuthenticationController::AuthenticationController;
    std::string_view Name() const override { return "Test"; }
    // Counts how often the base class reports the game data as ready. The override below only
    // counts, so a test sees the moment of entry without a further screen being started.
    int ready = 0;

protected:
    void OnGameDataReady() override { ++ready; }
};

// Gives the login and race screens a context made of plain pointers to the members below. Screens
// are locals of a test and so are destroyed before the members they point to.
class AuthenticationTest : public ::testing::Test {
protected:
    AuthenticationTest() : store(folder.Path() / "settings.json") {
        object = engine::GameObject::Create("Application");
        application = object->AddComponent<KilnApplication>();
        context.Engine = &engine;
        context.Application = application;
        context.Settings = &store;
        context.Localisation = &localisation;
    }
    engine::Engine engine;
    // Must stay above store, whose path is built from it. Members are built from the top down, and
    // destroyed in reverse, so the folder also outlives the store.
    engine::TemporaryFolder folder;
    engine::SettingsStore store;
    LocalisationData localisation;
    engine::GameObject* object = nullptr;
    KilnApplication* application = nullptr;
    StartupContext context;
};

// An HTTP code of 400 stands for an error the service itself returned, and 0 for a request that
// got no answer. The screens treat the two differently even when the error code is the same.
backend::PlayFabError Answered(backend::PlayFabErrorCode code, int httpCode = 400) {
    backend::PlayFabError error;
    error.Error = code;
    error.HttpCode = httpCode;
    return error;
}

TEST_F(AuthenticationTest, TheFirstScreenWaitsForBothBanksBeforeItLeaves) {
    engine::SoundEngine::Reset();
    engine::SoundEngine::Initialize();
    // Held loads stay pending until the test completes them, so the screen can be watched while it
    // waits.
    engine::SoundEngine::HoldBankLoads(true);
    WwiseSoundManager sound;
    sound._banks = {{"Application", 1}, {"Music", 2}};
    context.Sound = &sound;
    InitialLoadController screen(context);
    screen.OnBeforeTransitionIn();
    screen.OnTransitionInComplete();
    // Runs the engine's frame before the screen's update, so the screen sees whatever that frame
    // has finished.
    const auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            engine.RunFrame(1.0f / 30.0f, 1.0 / 30.0);
            screen.OnUpdate(1.0f / 30.0f, 1.0f / 30.0f);
        }
    };
    frames(5);
    EXPECT_FALSE(screen.Finalised());
    EXPECT_EQ(screen.PendingLoadOperations(), 2);
    EXPECT_FALSE(screen.TakeTransition().has_value());
    // The return value is the number of loads let go, one for each of the two banks.
    EXPECT_EQ(engine::SoundEngine::CompletePendingBankLoads(), 2);
    frames(2);
    EXPECT_TRUE(screen.Finalised());
    EXPECT_EQ(screen.TakeTransition(), std::optional<std::string>("InitialAuthentication"));
    // The sound engine is static, so the hold has to be lifted and the state cleared for later
    // tests.
    engine::SoundEngine::HoldBankLoads(false);
    engine::SoundEngine::Reset();
}

TEST_F(AuthenticationTest, EachLoginFailureShowsItsStringInTheLoginState) {
    struct Case {
        AuthenticationErrorCode code;
        std::optional<backend::PlayFabError> error;
        std::string_view id;
    };
    using Code = backend::PlayFabErrorCode;
    const std::vector<Case> cases{
        {AuthenticationErrorCode::PlayFabError, Answered(Code::AccountBanned), "AUTHENTICATION_BANNED_USER_ERROR"},
        // A ban the service did not answer with is a connection error.
        {AuthenticationErrorCode::PlayFabError, Answered(Code::AccountBanned, 0), "CONNECTION_ERROR"},
        {AuthenticationErrorCode::PlayFabIdError, std::nullopt, "AUTHENTICATION_INVALID_USER_ERROR"},
        {AuthenticationErrorCode::AuthenticationInProgress, std::nullopt, "CONNECTION_ERROR"},
        {AuthenticationErrorCode::PlayFabError, Answered(Code::AccountNotFound), "CONNECTION_ERROR"},
    };
    // One screen goes through all the cases, so each failure must replace the text left by the one
    // before.
    RecordingAuthentication screen(context);
    screen.IsNewGame = true;
    for (const Case& c : cases) {
        screen.OnLoginFailed(c.code, c.error);
        // No session: the login state, with the new-game button.
        EXPECT_EQ(screen.Shown().ErrorText, Missing(c.id)) << c.id;
        EXPECT_TRUE(screen.Shown().NewGame);
        EXPECT_FALSE(screen.Shown().Retry);
        EXPECT_EQ(screen.Shown().Segment, "State_Login");
    }
}

// A stored id is deleted only when it was turned down, by an answered error or as an invalid id.
// With HTTP code 0, or no error at all, nothing is known about the id, and deleting it would cost
// a player the account over a lost connection.
TEST_F(AuthenticationTest, ARefusedCustomIdIsDeletedAndOneWithoutAnAnswerIsKept) {
    RecordingAuthentication screen(context);
    struct Case {
        AuthenticationErrorCode code;
        std::optional<backend::PlayFabError> error;
        bool kept;
    };
    for (const Case& c : {Case{AuthenticationErrorCode::PlayFabError, Answered(backend::PlayFabErrorCode::Unknown, 0), true},
                          Case{AuthenticationErrorCode::PlayFabError, std::nullopt, true},
                          Case{AuthenticationErrorCode::PlayFabError, Answered(backend::PlayFabErrorCode::AccountNotFound), false},
                          Case{AuthenticationErrorCode::PlayFabIdError, std::nullopt, false}}) {
        // Stored afresh for each case, because a refusal in the case before has removed it.
        store.SetString("CustomId", "abc");
        screen.OnLoginCustomIdFailed(c.code, c.error);
        EXPECT_EQ(store.Has("CustomId"), c.kept);
    }
    // With no stored id and no account dialog to open, the login state returns.
    screen.OnLoginPlayFabPressed();
    EXPECT_EQ(screen.Shown().Segment, "State_Login");
}

TEST_F(AuthenticationTest, HeartbeatResultsMapToTheirMessages) {
    RecordingAuthentication screen(context);
    const engine::DateTime now(2026, 3, 14, 15, 0, 0, engine::DateTimeKind::Utc);
    const engine::DateTime expiry = now + engine::TimeSpan::FromSeconds(3725.0);  // 1 h 2 min 5 s
    // Only this id gets a real string, with a place for the remaining time. The other results
    // below still show their missing-string text.
    localisation.AddLocalisationStrings({{"AUTHENTICATION_OTHER_DEVICE", "busy for {0}"}});
    // Of the 1 h 2 min 5 s left, the message takes the minutes and seconds parts, giving 02:05.
    EXPECT_EQ(screen.HeartbeatErrorMessage(HeartbeatResult::DeviceError, expiry, now), "busy for 02:05");
    // A valid heartbeat has no message at all, which is different from an empty one.
    EXPECT_EQ(screen.HeartbeatErrorMessage(HeartbeatResult::Valid, expiry, now), std::nullopt);
    EXPECT_EQ(screen.HeartbeatErrorMessage(HeartbeatResult::VersionError, expiry, now),
              Missing("AUTHENTICATION_VERSION_MISMATCH"));
    EXPECT_EQ(screen.HeartbeatErrorMessage(HeartbeatResult::NotAuthenticated, expiry, now),
              Missing("NOT_AUTHENTICATED_ERROR"));
    for (HeartbeatResult other : {HeartbeatResult::Invalid, HeartbeatResult::ConnectionError}) {
        EXPECT_EQ(screen.HeartbeatErrorMessage(other, expiry, now), Missing("CONNECTION_ERROR"));
    }
}

TEST_F(AuthenticationTest, TheDataWaitTimesOutOnceUnlessTheDataIsReadyOnThatFrame) {
    bool ready = false;
    // Captured by reference, so that setting ready later in the test is seen by the next update.
    context.GameDataIsReady = [&ready] { return ready; };
    RecordingAuthentication screen(context);
    screen.StartGameDataSync();
    for (int frame = 0; frame < 50; ++frame) screen.OnUpdate(0.1f, 0.1f);  // 5.0 s: not above
    EXPECT_TRUE(screen.WaitingForGameData());
    // The 51st step takes the wait past 5 s. The screen stops waiting and offers a retry, and the
    // data is not reported as ready.
    screen.OnUpdate(0.1f, 0.1f);
    EXPECT_FALSE(screen.WaitingForGameData());
    EXPECT_EQ(screen.Shown().ErrorText, Missing("AUTHENTICATION_TIME_OUT"));
    EXPECT_TRUE(screen.Shown().Retry);
    EXPECT_EQ(screen.ready, 0);

    // Readiness is checked first: data that lands on the time-out frame enters.
    screen.StartGameDataSync();
    for (int frame = 0; frame < 50; ++frame) screen.OnUpdate(0.1f, 0.1f);
    ready = true;
    screen.OnUpdate(0.1f, 0.1f);
    EXPECT_EQ(screen.ready, 1);
    EXPECT_FALSE(screen.WaitingForGameData());
}

TEST_F(AuthenticationTest, TheProbeDecidesWhetherTheDeviceHasAnAccount) {
    InitialAuthenticationController screen(context);
    struct Case {
        std::optional<std::size_t> userDataEntries;  // none: no user data in the answer
        bool isNewGame;
    };
    // An empty set of user data means a new game, and two entries mean an existing one. An answer
    // without user data says nothing about it and is not taken as new. The screen is reused, so
    // the second case also has to clear the flag set by the first.
    for (const Case& c : {Case{0u, true}, Case{2u, false}, Case{std::nullopt, false}}) {
        backend::LoginResult result;
        if (c.userDataEntries) {
            result.InfoResultPayload.emplace();
            result.InfoResultPayload->UserData.emplace();
            for (std::size_t i = 0; i < *c.userDataEntries; ++i) {
                (*result.InfoResultPayload->UserData)["key" + std::to_string(i)] = backend::UserDataRecord{};
            }
        }
        screen.OnLoginSuccess(result);
        EXPECT_EQ(screen.IsNewGame, c.isNewGame);
        EXPECT_TRUE(screen.HasInitialLogInResult());
    }
    engine::LogCapture log;
    InitialAuthenticationController fresh(context);
    // An unknown account is still a definite answer, so the probe is over and the player starts a
    // new game.
    fresh.OnLoginFailure(Answered(backend::PlayFabErrorCode::AccountNotFound));
    EXPECT_TRUE(fresh.IsNewGame);
    EXPECT_TRUE(fresh.HasInitialLogInResult());
    InitialAuthenticationController offline(context);
    offline.OnLoginFailure(Answered(backend::PlayFabErrorCode::ConnectionError, 0));
    EXPECT_FALSE(offline.HasInitialLogInResult());  // retried after the pause
    InitialAuthenticationController banned(context);
    // Set beforehand so that the check below shows the ban clearing it: a banned account exists
    // and is not a new game.
    banned.IsNewGame = true;
    banned.OnLoginFailure(Answered(backend::PlayFabErrorCode::AccountBanned));
    EXPECT_FALSE(banned.IsNewGame);
    EXPECT_TRUE(banned.HasInitialLogInResult());
}

TEST_F(AuthenticationTest, TheLoginViewStatesShowTheirButtons) {
    // A view without a PlayFab button: that button is never offered.
    engine::GameObject* root = engine::GameObject::Create<engine::RectTransform>("Login");
    auto* view = root->AddComponent<LoginView>();
    // Makes a button on its own child object, so that each can be shown or hidden without touching
    // the others.
    const auto button = [root](const std::string& name) {
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(name);
        object->transform()->SetParent(root->transform());
        return object->AddComponent<engine::Button>();
    };
    view->RetryButton = button("Retry");
    view->NewGameButton = button("NewGame");
    view->DeviceButton = button("Device");
    view->ShowLoginState(false, "text");
    EXPECT_TRUE(view->Shown().Device);
    EXPECT_TRUE(view->DeviceButton->gameObject()->activeSelf());
    EXPECT_FALSE(view->NewGameButton->gameObject()->activeSelf());
    // The state leaves out a button the view does not have, so callers need not check for it.
    EXPECT_FALSE(view->Shown().PlayFab);
    EXPECT_EQ(view->Shown().ErrorText, "text");
    view->ShowRetryState("again");
    EXPECT_TRUE(view->RetryButton->gameObject()->activeSelf());
    EXPECT_FALSE(view->DeviceButton->gameObject()->activeSelf());
    view->ShowConnectingState();
    // While connecting there is nothing to press, and the error text from the retry state is gone.
    EXPECT_FALSE(view->Shown().AwaitsInput());
    EXPECT_EQ(view->Shown().Segment, "State_Connecting");
    EXPECT_TRUE(view->Shown().ErrorText.empty());
    view->ShowConnectedState();
    EXPECT_EQ(view->Shown().Segment, "State_Connected");
    engine::Object::DestroyImmediate(root);
}

// ---- Load race: the ghost wait ----

class GhostWait : public LoadRaceController {
public:
    using LoadRaceController::LoadRaceController;
    std::string_view Name() const override { return "GhostWait"; }
};

TEST_F(AuthenticationTest, TheRaceWaitsAtMostTwoSecondsForGhostDownloads) {
    GhostWait screen(context);
    screen.OnBeforeTransitionIn();
    engine.RunFrame(1.0f / 30.0f);
    EXPECT_TRUE(screen.Finalised());  // nothing registered: at once
    // Coming in again starts a new wait and clears the finished state of the last one.
    screen.OnBeforeTransitionIn();
    // Registering adds one download to the wait and returns the callback that reports its end. It
    // is left uncalled here, so only the time limit can end the wait.
    auto done = screen.RegisterGhostDownload();
    int frames = 0;
    while (!screen.Finalised() && frames < 1000) {
        engine.RunFrame(1.0f / 30.0f);
        ++frames;
    }
    // Two seconds at 30 frames a second are 60 frames. The range allows for rounding and for the
    // frame on which the wait begins or ends.
    EXPECT_GE(frames, 59);  // about 2 s of 1/30 s frames
    EXPECT_LE(frames, 62);
    // Reports that come after the wait has given up must do no harm, nor may they count towards
    // the next wait.
    done(false);
    done(true);  // a second report counts once
    screen.OnBeforeTransitionIn();
    auto quick = screen.RegisterGhostDownload();
    // The only download has reported, so the wait ends inside this call, with no frame run in
    // between.
    quick(true);
    EXPECT_TRUE(screen.Finalised());
}

}  // namespace
}  // namespace kiln::test
