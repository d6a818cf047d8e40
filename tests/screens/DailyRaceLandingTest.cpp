// The daily race landing screen against the local service in process, with
// the shipped seed's daily rotation: the server clock moves across the end
// of a race the player drove, the screen claims its reward once (also when
// the first answer is lost) and shows the next race, and the balance grows
// by what the race's rules give.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabCloudScriptAPI.h"
#include "backend/client/PlayFabInProcessTransport.h"
#include "core/backend/PlayFabClientLibrary.h"
#include "core/backend/PlayFabDataDatabaseBinding.h"
#include "core/backend/PlayFabDataDatabaseConnection.h"
#include "data/DatabaseResolver.h"
#include "data/Globals.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/PlayerDataBindings.h"
#include "data/TitleData.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/tasks/WorkerPool.h"
#include "frontend/ConnectivityOverlay.h"
#include "screens/events/DailyRaceLanding.h"
#include "screens/postrace/RewardSplash.h"
#include "ui/transitions/UITransitionController.h"
#include "ui/dialogs/GenericDialogs.h"
#include "service/BackendService.h"
#include "service/ServiceStore.h"
#include "tests/engine/StorageTestSupport.h"
#include "tests/screens/EventsTestSupport.h"

namespace kiln::test {
namespace {

// A minimal concrete component, giving the resolver a host on a game object for its routines.
class RoutineHost : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RoutineHost>(*this); }
};

// A confirm dialog that was closed with Confirm.
class ConfirmedDialog : public ConfirmDialogController {
public:
    // The result is set up front, so when a test hands focus back to the landing, the screen reads
    // a confirmed retry without the dialog ever being shown.
    ConfirmedDialog() { mResult = DialogResult::Confirm; }
};

// Runs the screen, the client and the service in one process on one shared clock. RaceAndFinish
// prepares a finished race with a reward due, Enter starts the claim, Settle waits for it, and
// Balance reads the result back from the service. Answers arrive through the dispatcher, so
// nothing completes unless Until is running frames.
class DailyRaceLandingTest : public EventsWidgetTest {
protected:
    // The service's clock reads the fixture's time through this object, so assigning a new time
    // moves the service at once, with no restart.
    DailyRaceLandingTest()
        : mService(Settings(mFolder.Path() / "backend.sqlite3", [this] { return now; })),
          mClient(engine.dispatcher(),
                  std::make_unique<backend::PlayFabInProcessTransport>(engine.dispatcher(), mService), "kiln"),
          mCloudScript(mClient),
          mPool(2) {
        // The title data reads the same time as the service, so both sides agree on which race is
        // running and which has ended.
        TitleData::SetServerClock([this] { return now; });
        PlayFabClientLibrary::Install(mClient, mCloudScript);
        backend::LoginWithCustomIDRequest login;
        login.CustomId = "landing-test";
        login.CreateAccount = true;
        login.TitleId = "kiln";
        bool signedIn = false;
        mClient.LoginWithCustomID(
            login, [&signedIn](const std::shared_ptr<const backend::LoginResult>&) { signedIn = true; },
            [](const backend::PlayFabError& error) { ADD_FAILURE() << error.ErrorMessage; });
        // The login answer needs frames to be delivered. Its player id is used further down for
        // the resolver and the screen, so the sign-in has to finish first.
        EXPECT_TRUE(Until([&] { return signedIn; }));

        auto titleBinding = std::make_shared<PlayFabDataDatabaseBinding>(mConnection, TitleData::DataMappings(), mPool,
                                                                         engine.dispatcher());
        // Sets the binding's serialized name field the way an asset would, before the title is
        // created over it.
        engine::JsonObjectSerializer::OverwriteFromJson({{"_name", std::string(Globals::TitleDataKey_All)}},
                                                        *titleBinding);
        title = TitleData::Asset(mConnection, {titleBinding});
        title->Initialize();
        player = MakeBackEndPlayerData(mConnection, mPool, engine.dispatcher());
        player->Initialize();

        mHost = engine::GameObject::Create("Resolver");
        DatabaseResolver::Sources sources;
        sources.RoutineHost = mHost->AddComponent<RoutineHost>();
        // Title and player are handed over as functions, so the resolver looks up the current
        // object when it asks.
        sources.Title = [this] { return title.get(); };
        sources.Player = [this] { return player.get(); };
        sources.Menu = &menu;
        sources.PlayerId = mClient.PlayFabId();
        sources.DeviceId = "test-device";
        // Reports a successful load without filling in anything, so the menu state lives only in
        // memory and carries over when a test builds a second screen.
        menu.SetSerializer(std::make_shared<CountingSerializer>(true));
        menu.OnDeserialized();
        mResolver = DatabaseResolver::CreateInstance(std::move(sources));
        // Both databases are loaded before the screen is built, so its first visit works on
        // complete data.
        EXPECT_TRUE(Refresh(*title));
        EXPECT_TRUE(Refresh(*player));

        BuildScreen();
    }

    // The order matters: the screen and the resolver reach the title and player through raw
    // pointers, so they go first. The library is uninstalled while the client it was given still
    // exists, and the clock is removed because it captures this fixture.
    ~DailyRaceLandingTest() override {
        screen.reset();
        mResolver.reset();
        player.reset();
        title.reset();
        PlayFabClientLibrary::Uninstall();
        TitleData::SetServerClock(nullptr);
    }

    // Static because it is called from the constructor's initializer list, before the fixture is
    // fully built.
    static backend::BackendServiceSettings Settings(const std::filesystem::path& database,
                                                    std::function<engine::DateTime()> clock) {
        backend::BackendServiceSettings settings;
        settings.DatabasePath = database.string();
        settings.ContentFolder = std::filesystem::path(KILN_CONTENT_DIR) / "backend";
        settings.PasswordIterations = 1000;
        settings.Clock = std::move(clock);
        return settings;
    }

    DailyRaceModeButtonWidget* Widget(engine::GameObject* parent, const std::string& widgetName) {
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(widgetName);
        object->transform()->SetParent(parent->transform());
        auto* widget = object->AddComponent<DailyRaceModeButtonWidget>();
        auto* button = object->AddComponent<PlayablesButton>();
        // Only these three states get an entry; the others the landing can show, such as Default,
        // have none here.
        for (const char* state : {"Challenge", "Locked", "LockedPrize"}) {
            button->_buttonStates.push_back({state, "Idle", "Pressed", "Disabled", "Selected", "Highlighted"});
        }
        widget->Button = button;
        return widget;
    }

    // Can be called again to imitate a new launch: view and controller are new, while title,
    // player, menu and splash stay the same objects. Whatever the new screen knows of earlier
    // visits must therefore come from those.
    void BuildScreen() {
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>("DailyRaceLanding");
        view = object->AddComponent<DailyRaceLandingView>();
        view->_dailyRaceButtonWidget = Widget(object, "DailyRaceButton");
        view->_proCupButtonWidget = Widget(object, "ProCupButton");
        view->_previousDailyRaceButtonWidget = Widget(object, "PreviousDailyRaceButton");
        view->_previousProCupButtonWidget = Widget(object, "PreviousProCupButton");
        screen = std::make_unique<DailyRaceLandingController>();
        screen->Sources.Title = title.get();
        screen->Sources.Player = player.get();
        screen->Sources.Menu = &menu;
        screen->Sources.PlayerId = mClient.PlayFabId();
        screen->_connectivityErrorOverlayController = &overlay;
        screen->_rewardSplashTransition.ToController = &splash;
        screen->_rewardSplashTransition.FocusTag = "RewardSplash";
        screen->_retryRewardClaimDialogTransition.ToController = &retry;
        // The tag identifies which dialog gave the focus back; the retry test passes the same text
        // to FocusLost.
        screen->_retryRewardClaimDialogTransition.FocusTag = "RetryClaim";
        screen->SetupInstance(mScreens, view);
    }

    // Runs frames and pending requests until the condition holds, or gives up after ten real
    // seconds. The condition is tested first, so one that already holds costs no frame. The race
    // clock does not advance here; only a test moves it.
    bool Until(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine.RunFrame(0.1f, 0.1);
            mConnection->ProcessRequests(10.0f);
            // Gives the worker threads time to finish their part between frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool Refresh(Database& database) {
        std::optional<bool> outcome;
        database.Refresh(std::nullopt, [&outcome](bool success) { outcome = success; });
        // A timeout and a reported failure both give false; the outcome is read only once it has
        // arrived.
        return Until([&] { return outcome.has_value(); }) && *outcome;
    }
    // Lets the claim and its refresh run to the end.
    bool Settle() {
        // Returns true at once when no claim is running, so a test that needs proof that one
        // started checks IsClaimingRewards before calling this.
        return Until([&] { return !screen->IsClaimingRewards(); });
    }

    // A verified time on the race's statistic, with its ghost, as the ghost web service records it.
    void Race(const TitleData::DailyRaceScheduleItem& item, std::int32_t time) {
        auto tx = mService.Store().Begin();
        // Stores the time inverted so that a faster lap is a larger number and Max keeps the best
        // one: 50000 ms becomes 2147433647, while a slower 60000 ms would give 2147423647 and be
        // ignored.
        backend::UpdateStatistic(tx, mClient.PlayFabId(), item.StatisticName(), 2147483647 - time,
                                 backend::StatisticUpdate::Max, now);
        // Written in the same transaction as the statistic, so the service never sees the time
        // without its ghost.
        backend::SqliteStatement ghost = tx.Prepare(
            "INSERT INTO ghosts(title_id, track_id, player_id, time_ms, bytes, uploaded_at) VALUES(?1, ?2, ?3, ?4, ?5, 0)");
        const std::vector<std::uint8_t> bytes{0};
        ghost.Bind(1, "kiln").Bind(2, item.TrackId()).Bind(3, mClient.PlayFabId()).Bind(4, time).BindBlob(5, bytes);
        ghost.Run();
        tx.Commit();
    }
    std::int32_t Balance(const std::string& currency) {
        // Refreshes first, so the figure is what the service holds now and not what the client
        // remembered from before a claim.
        EXPECT_TRUE(Refresh(*player));
        return player->GetCurrencyBalance(currency);
    }
    void Enter() {
        // Both steps of an arrival run back to back with no frame between them, so a claim started
        // here is still in progress when the test checks for it.
        screen->BeforeTransitionIn();
        screen->TransitionInComplete();
    }

    // Races the running event, then moves the clock past its end: the
    // landing's current button shows the next race. The amount the finished
    // race's rules give the player, or -1.
    std::int32_t RaceAndFinish(std::string& racedId, std::int32_t& startingBalance) {
        // The fatal assertions below need a function returning void, so the work sits in a lambda.
        // If one fails, the lambda ends early, this stays -1, and the caller's check for a
        // positive amount stops the test.
        std::int32_t expected = -1;
        [&] {
            const TitleData::DailyRaceScheduleItem* raced = title->CurrentDailyRaceScheduleItem();
            ASSERT_NE(raced, nullptr);
            racedId = raced->UniqueId();
            Race(*raced, 50000);
            ASSERT_TRUE(Refresh(*player));
            startingBalance = Balance("EC");

            // While the race runs there is nothing to claim; its button shows the player's rating.
            player->CompleteTutorial(PlayerData::Tutorials::League_Introduction);
            player->CompleteTutorial(PlayerData::Tutorials::Daily_Introduction);
            std::optional<bool> written;
            player->Write(std::vector<std::string>{std::string(Globals::PlayerDataKey_Tutorial)},
                          [&written](bool success) { written = success; });
            // Waits for the write to be confirmed, since the refreshes further down load the
            // player's data again.
            ASSERT_TRUE(Until([&] { return written.has_value(); }) && *written);
            Enter();
            EXPECT_FALSE(screen->IsClaimingRewards());
            EXPECT_TRUE(view->_dailyRaceButtonWidget->gameObject()->activeSelf());
            EXPECT_FALSE(view->_proCupButtonWidget->gameObject()->activeSelf());
            screen->BeforeTransitionOut();

            // Past midnight the race is over and its rewards are due.
            now = now + engine::TimeSpan::FromSeconds(13 * 3600);
            // Thirteen hours after noon on 28 December is 01:00 on the 29th. The title is loaded
            // again at the new time before the current and previous races are compared. The log
            // text is built only if this assertion fails.
            ASSERT_TRUE(Refresh(*title)) << [&] {
                std::string all;
                for (const auto& line : capture.Lines()) all += line.Message + "\n";
                return all;
            }();
            const TitleData::DailyRaceScheduleItem* next = title->CurrentDailyRaceScheduleItem();
            ASSERT_NE(next, nullptr);
            EXPECT_NE(next->UniqueId(), racedId);
            const TitleData::DailyRaceScheduleItem* previous = title->PreviousDailyRaceScheduleItem();
            ASSERT_NE(previous, nullptr);
            EXPECT_EQ(previous->UniqueId(), racedId);
            // The rank below is calculated from the track's standings, which arrive
            // asynchronously, so the ratings must be there before going on.
            title->FetchTrackStatistics(previous->TrackId(), true);
            ASSERT_TRUE(Until([&] { return title->FindTrack(previous->TrackId())->TrackSkillRatings().has_value(); }));
            ASSERT_TRUE(Refresh(*player));

            // What the race's rules give for the player's standing.
            const TitleData::Track* track = title->FindTrack(previous->TrackId());
            const PlayerData::TrackResult* result = player->FindTrackResult(previous->TrackId());
            ASSERT_NE(result, nullptr);
            const std::int32_t rank =
                previous->CalculateRank(track->TrackSkillGhosts(), result->Time(), result->SkillRating(), mClient.PlayFabId(), false);

            // Calculated from the title's rules on the client side, apart from the claim, so
            // comparing it with the balance checks the service's payment against an independent
            // figure.
            expected = previous->CalculateRewardForSkillRating(result->SkillRating()) + previous->GetRewardForRank(rank);
        }();
        return expected;
    }

    // Members are built in this order: the folder holds the database file and the time feeds the
    // clock, so both must precede the service and outlive it.
    engine::TemporaryFolder mFolder;
    engine::DateTime now = engine::DateTime(2026, 12, 28, 12, 0, 0, engine::DateTimeKind::Utc);
    backend::BackendService mService;
    backend::PlayFabClientAPI mClient;
    backend::PlayFabCloudScriptAPI mCloudScript;
    engine::WorkerPool mPool;
    std::shared_ptr<PlayFabDataDatabaseConnection> mConnection = std::make_shared<PlayFabDataDatabaseConnection>();
    engine::GameObject* mHost = nullptr;
    std::unique_ptr<DatabaseResolver> mResolver;
    NoScreenManager mScreens;

    std::unique_ptr<TitleData> title;
    std::unique_ptr<PlayerData> player;
    MenuState menu;
    ConnectivityErrorOverlayController overlay;
    // Held outside the controller, so the announced race ids can still be read after the screen
    // has been replaced.
    RewardSplashController splash;
    ConfirmedDialog retry;
    DailyRaceLandingView* view = nullptr;
    std::unique_ptr<DailyRaceLandingController> screen;
};

TEST_F(DailyRaceLandingTest, TheFinishedRaceIsClaimedAndAnnouncedAndTheNextRaceIsShown) {
    std::string racedId;
    std::int32_t startingBalance = 0;
    const std::int32_t expected = RaceAndFinish(racedId, startingBalance);
    ASSERT_GT(expected, 0);
    Enter();
    EXPECT_TRUE(screen->IsClaimingRewards());
    ASSERT_TRUE(Settle());
    // Exactly one id is expected: the finished race is announced once, and as a daily race rather
    // than a pro cup.
    EXPECT_EQ(splash.DailyRaceUniqueIds, (std::vector<std::string>{racedId}));
    EXPECT_TRUE(splash.DailyRaceProCupUniqueIds.empty());
    ASSERT_TRUE(screen->PendingTransition().has_value());
    EXPECT_EQ(screen->PendingTransition()->ToController.Get(), &splash);
    EXPECT_EQ(Balance("EC"), startingBalance + expected);
    // The claim keeps what it paid, which the race's splash shows.
    const PlayerData::ClaimedDailyReward* paid = player->FindClaimedDailyReward(racedId);
    ASSERT_NE(paid, nullptr);
    EXPECT_EQ(paid->RatingReward + paid->RankReward, expected);
    // The current button is the next race's, with no time on it yet.
    EXPECT_EQ(view->_dailyRaceButtonWidget->ButtonState(), "Default");
}

TEST_F(DailyRaceLandingTest, AClaimWhoseAnswerIsLostPaysOnce) {
    std::string racedId;
    std::int32_t startingBalance = 0;
    const std::int32_t expected = RaceAndFinish(racedId, startingBalance);
    ASSERT_GT(expected, 0);

    // The first answer is lost on the way back: the service pays, the screen offers a retry.
    backend::InjectedFault lost;
    lost.DropReply = true;
    lost.Times = 1;
    // Injected after RaceAndFinish, so that none of the setup's calls can use up the single fault
    // and it hits the claim.
    mService.InjectFault("ExecuteFunction", lost);
    Enter();
    EXPECT_TRUE(screen->IsClaimingRewards());
    // Input is blocked while the claim is in flight and must come back even though the claim
    // failed.
    EXPECT_FALSE(view->Interactable());
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(view->Interactable());
    ASSERT_TRUE(screen->PendingTransition().has_value());
    EXPECT_EQ(screen->PendingTransition()->ToController.Get(), &retry);
    // The money has already arrived although the screen only knows of a failure, which is what
    // makes the retry below a test against paying twice.
    EXPECT_EQ(Balance("EC"), startingBalance + expected);

    // The retry pays nothing more, and the race the lost answer paid is announced.
    screen->ClearTransitions();
    // Imitates the dialog opening and closing: focus leaves under the retry tag, then returns in
    // two steps, and the preset Confirm makes the screen claim again.
    screen->FocusLost(false, "RetryClaim");
    screen->BeforeFocusRegained();
    screen->FocusRegained();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(splash.DailyRaceUniqueIds, (std::vector<std::string>{racedId}));
    ASSERT_TRUE(screen->PendingTransition().has_value());
    EXPECT_EQ(screen->PendingTransition()->ToController.Get(), &splash);
    EXPECT_EQ(Balance("EC"), startingBalance + expected);
    EXPECT_TRUE(player->HasClaimedDailyReward(racedId));

    // Coming back starts no claim, and the next race is the current button.
    screen->BeforeTransitionOut();
    Enter();
    EXPECT_FALSE(screen->IsClaimingRewards());
    EXPECT_EQ(Balance("EC"), startingBalance + expected);
}

TEST_F(DailyRaceLandingTest, ASplashLostWithItsAnswerShowsOnTheNextLaunchOnce) {
    std::string racedId;
    std::int32_t startingBalance = 0;
    const std::int32_t expected = RaceAndFinish(racedId, startingBalance);
    ASSERT_GT(expected, 0);

    // The answer is lost and the player leaves instead of retrying.
    backend::InjectedFault lost;
    lost.DropReply = true;
    lost.Times = 1;
    mService.InjectFault("ExecuteFunction", lost);
    Enter();
    ASSERT_TRUE(Settle());
    // The visit ends without any focus calls, so the dialog's preset Confirm is never consulted
    // and no retry runs.
    screen->ClearTransitions();
    screen->BeforeTransitionOut();
    EXPECT_TRUE(splash.DailyRaceUniqueIds.empty());

    // The next launch: a new screen over the saved menu state and fresh data.
    ASSERT_TRUE(Refresh(*player));
    // The reward is already on record before the new screen exists, so the splash that follows
    // announces an earlier payment and not a new one.
    ASSERT_TRUE(player->HasClaimedDailyReward(racedId));
    // The menu state is the same object as before, so the note of the owed splash reaches the new
    // screen through it.
    BuildScreen();
    Enter();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(splash.DailyRaceUniqueIds, (std::vector<std::string>{racedId}));
    ASSERT_TRUE(screen->PendingTransition().has_value());
    EXPECT_EQ(screen->PendingTransition()->ToController.Get(), &splash);
    EXPECT_EQ(Balance("EC"), startingBalance + expected);

    // Shown once: the visit after it announces nothing and keeps nothing owed.
    splash.DailyRaceUniqueIds.clear();
    // The pending splash transition is dropped and the list emptied beforehand, so whatever turns
    // up afterwards can only come from the next visit.
    screen->ClearTransitions();
    screen->BeforeTransitionOut();
    Enter();
    EXPECT_FALSE(screen->IsClaimingRewards());
    EXPECT_TRUE(splash.DailyRaceUniqueIds.empty());
    EXPECT_FALSE(screen->PendingTransition().has_value());
    for (const auto& [key, seen] : *menu.SeenEvents) {
        // Searching from position 0 gives 0 only when the key starts with the prefix, so any other
        // result means that this entry is not an owed splash.
        EXPECT_NE(key.rfind(DailyRaceLandingController::OwedSplashKeyPrefix, 0), 0u) << key;
    }
    EXPECT_EQ(Balance("EC"), startingBalance + expected);
}

}  // namespace
}  // namespace kiln::test
