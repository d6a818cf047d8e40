// The player data and its resolver against the local service in process,
// with the shipped seed: a submitted time comes back through a refresh as
// the resolved best time, medal and experience, and a later login on a fresh
// client finds the same values on the service.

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
#include "service/BackendService.h"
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
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/tasks/WorkerPool.h"
#include "tests/engine/StorageTestSupport.h"

namespace kiln::testing {
namespace {

// An empty component that gives the resolver something in the scene to attach its routines to. It
// has no state, so Clone is a plain copy.
class ResolverHost : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ResolverHost>(*this); }
};

// One login of one player on a fresh client, engine and set of databases,
// against a service over the given database file.
class Login {
public:
    // Builds everything in dependency order: sign in, load the title, load the player, then create
    // the resolver on data that is already there. The steps use EXPECT because GoogleTest's fatal
    // assertions cannot be used in a constructor, so a failed step is reported and the following
    // ones still run.
    explicit Login(const std::filesystem::path& database)
        : mService(Settings(database)),
          mClient(mEngine.dispatcher(),
                  std::make_unique<backend::PlayFabInProcessTransport>(mEngine.dispatcher(), mService), "kiln"),
          mCloudScript(mClient),
          mPool(2) {
        // Paired with Uninstall in the destructor. The library is shared by the whole process, so
        // two Login objects must not be alive at the same time.
        PlayFabClientLibrary::Install(mClient, mCloudScript);
        backend::LoginWithCustomIDRequest login;
        login.CustomId = "player-data-test";
        login.CreateAccount = true;
        login.TitleId = "kiln";
        // The answer arrives through the dispatcher while Until runs frames, not inside the
        // LoginWithCustomID call, which is why a flag is set and waited for.
        bool signedIn = false;
        mClient.LoginWithCustomID(
            login, [&signedIn](const std::shared_ptr<const backend::LoginResult>&) { signedIn = true; },
            [](const backend::PlayFabError& error) { ADD_FAILURE() << error.ErrorMessage; });
        EXPECT_TRUE(Until([&] { return signedIn; }));

        auto titleBinding = std::make_shared<PlayFabDataDatabaseBinding>(mConnection, TitleData::DataMappings(), mPool,
                                                                         mEngine.dispatcher());
        // The binding takes its key from the _name field, filled here through the serializer. It
        // is named before the TitleData is built around it.
        engine::JsonObjectSerializer::OverwriteFromJson({{"_name", std::string(Globals::TitleDataKey_All)}},
                                                        *titleBinding);
        Title = TitleData::Asset(mConnection, {titleBinding});
        Title->Initialize();
        Player = MakeBackEndPlayerData(mConnection, mPool, mEngine.dispatcher());
        Player->Initialize();
        // Title and player are fetched with no list of names, and both before CreateInstance, so
        // that the resolver's first pass finds complete data.
        EXPECT_TRUE(Refresh(*Title, std::nullopt));
        EXPECT_TRUE(Refresh(*Player, std::nullopt));

        mHostObject = engine::GameObject::Create("Resolver");
        // The resolver gets getters and plain pointers, not ownership. Login keeps the objects and
        // has to drop the resolver before them.
        DatabaseResolver::Sources sources;
        sources.RoutineHost = mHostObject->AddComponent<ResolverHost>();
        sources.Title = [this] { return Title.get(); };
        sources.Player = [this] { return Player.get(); };
        sources.Menu = &Menu;
        // The id is known only after the sign-in above has been answered.
        sources.PlayerId = mClient.PlayFabId();
        sources.DeviceId = "test-device";
        Menu.OnDeserialized();
        Resolver = DatabaseResolver::CreateInstance(std::move(sources));
    }

    // The public members are declared before the engine, service and connection, so left alone
    // they would be destroyed after them. Resetting them here, resolver first, ends them while
    // everything they refer to is still alive. The client library is uninstalled last, before the
    // client itself goes.
    ~Login() {
        Resolver.reset();
        Player.reset();
        Title.reset();
        PlayFabClientLibrary::Uninstall();
    }

    // Returns true only if the refresh was answered and succeeded. The optional tells "no answer
    // yet" from "answered with failure": Until waits for a value of either kind, and the second
    // half of the condition then reads it.
    bool Refresh(Database& database, const std::optional<std::vector<std::string>>& names) {
        std::optional<bool> outcome;
        database.Refresh(names, [&outcome](bool success) { outcome = success; });
        return Until([&] { return outcome.has_value(); }) && *outcome;
    }

    // Drives the whole setup from the calling thread until the condition holds, and returns false
    // after ten seconds of real time. The condition is tested first, so one that already holds
    // costs no frame. A frame counts as 0.1 s for the engine but takes about a millisecond of real
    // time, so a simulated pause of 5 s passes in 50 turns.
    bool Until(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            mEngine.RunFrame(0.1f, 0.1);
            mConnection->ProcessRequests(10.0f);
            // Yields real time to the worker threads, whose results come back through the
            // dispatcher in a later frame.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    backend::PlayFabClientAPI& Client() { return mClient; }

    std::unique_ptr<TitleData> Title;
    std::unique_ptr<PlayerData> Player;
    MenuState Menu;
    std::unique_ptr<DatabaseResolver> Resolver;

private:
    // Static because it runs in the initialiser list, before the members exist. Two logins given
    // the same database path work on the same stored player, while the content folder is the one
    // shipped with the project.
    static backend::BackendServiceSettings Settings(const std::filesystem::path& database) {
        backend::BackendServiceSettings settings;
        settings.DatabasePath = database.string();
        settings.ContentFolder = std::filesystem::path(KILN_CONTENT_DIR) / "backend";
        settings.PasswordIterations = 1000;
        return settings;
    }

    // Declaration order matters here: members are constructed in this order, whatever the
    // initialiser list says. The client's transport takes the engine's dispatcher and the service,
    // so both have to come before mClient, and mCloudScript has to follow it.
    engine::Engine mEngine;
    backend::BackendService mService;
    backend::PlayFabClientAPI mClient;
    backend::PlayFabCloudScriptAPI mCloudScript;
    engine::WorkerPool mPool;
    std::shared_ptr<PlayFabDataDatabaseConnection> mConnection = std::make_shared<PlayFabDataDatabaseConnection>();
    engine::GameObject* mHostObject = nullptr;
};

// The first block submits and refreshes, the second opens a new Login on the same database file.
// 58000 ms is 850 ms inside the silver limit of 58850, so the expected medal is Silver.
TEST(PlayerDataServiceTest, ASubmittedTimeIsResolvedAfterARefreshAndComesBackOnTheNextLogin) {
    engine::LogCapture log;
    engine::TemporaryFolder folder;
    const std::filesystem::path database = folder.Path() / "service.sqlite3";
    const std::string track = "usa_easy_01";  // silver limit 58850 ms
    // Declared outside both blocks because the experience granted in the first login is what the
    // second has to find.
    std::int32_t expectedXP = 0;
    {
        Login login(database);
        EXPECT_EQ(login.Player->GetTrackFinishTime(track), -1);
        EXPECT_EQ(login.Player->Points(), 0);

        // Two levels of optional: the outer one says that the callback has run, the inner one
        // whether it brought a result. A submission that failed would fill the outer and leave the
        // inner empty.
        std::optional<std::optional<PlayerData::RetryResult>> submitted;
        login.Player->SubmitTrackResult(track, 58000, "test-device",
                                        [&submitted](std::optional<PlayerData::RetryResult> r) { submitted = r; });
        ASSERT_TRUE(login.Until([&] { return submitted.has_value(); }));
        ASSERT_TRUE(submitted->has_value());
        EXPECT_FALSE((*submitted)->Retry);

        // The track record and the XP statistic are held under separate keys, so both are named.
        // The checks below read the refreshed copy, not what the submission left in memory.
        ASSERT_TRUE(login.Refresh(*login.Player, std::vector<std::string>{
                                                     std::string(Globals::PlayerDataKey_Tracks),
                                                     std::string(Globals::PlayerDataKey_Statistics)}));
        const PlayerData::TrackResult* result = login.Player->FindTrackResult(track);
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(result->Resolved());
        EXPECT_EQ(result->Time(), 58000);
        EXPECT_EQ(result->Medal(), Medal::Silver);
        // Not verified by a ghost upload yet: known only from the record.
        EXPECT_EQ(result->Status(), GhostStatus::Local);
        EXPECT_GT(result->XPEarnedFromTrack(), 0);
        // Compares the experience worked out for the time with the amount stored in the record;
        // the two have to agree. The amount itself is not fixed here, only that it is above zero.
        EXPECT_EQ(result->ExpectedXPForTime(), result->XPEarnedFromTrack());
        expectedXP = result->XPEarnedFromTrack();
        EXPECT_EQ(login.Player->Points(), expectedXP);
        EXPECT_EQ(login.Player->GetStatistic("XP"), expectedXP);
        EXPECT_EQ(login.Player->Level(), login.Title->LevelForPoints(expectedXP));
        // The tally runs Bronze, Silver, Gold, so a single Silver sits in the middle.
        EXPECT_EQ(login.Player->MedalTally(), (std::array<std::int32_t, 3>{0, 1, 0}));
        const PlayerData::TierResult& tier = *login.Player->TierResults().at("usa_easy");
        EXPECT_FALSE(tier.LockStates[1]);  // the medal opened the next track
    }
    {
        // The first Login has left its scope, so its client library is uninstalled before this one
        // installs its own. Nothing is submitted here: the values come from the refresh in the
        // constructor.
        Login again(database);
        const PlayerData::TrackResult* result = again.Player->FindTrackResult(track);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->Time(), 58000);
        EXPECT_EQ(result->Medal(), Medal::Silver);
        EXPECT_EQ(again.Player->Points(), expectedXP);
        EXPECT_EQ(again.Player->Level(), again.Title->LevelForPoints(expectedXP));
    }
}

// CompleteTutorial changes the player data in memory; the step reaches the service through the
// write queued on the resolver. A second login on the same file then shows what was stored.
TEST(PlayerDataServiceTest, TutorialStepsAndTheSessionSummaryAreWrittenAndReadBack) {
    engine::LogCapture log;
    engine::TemporaryFolder folder;
    const std::filesystem::path database = folder.Path() / "service.sqlite3";
    {
        Login login(database);
        login.Player->CompleteTutorial(PlayerData::Tutorials::Race_Complete);
        login.Resolver->QueueSilentPlayerDataWrite({std::string(Globals::PlayerDataKey_Tutorial),
                                                    std::string(Globals::PlayerDataKey_GameSummary)});
        // The write counts as pending until the pause after it is over, so this wait also runs
        // through that pause in simulated time.
        ASSERT_TRUE(login.Until([&] { return !login.Resolver->PendingPlayerDataWrite(); }));
    }
    Login again(database);
    EXPECT_TRUE(again.Player->HasCompletedTutorial(PlayerData::Tutorials::Race_Complete));
    ASSERT_TRUE(again.Player->GameSummaryCache().has_value());
    EXPECT_EQ(again.Player->CachedGameSummaryIndex(), 1);
}

// The email goes straight through the client API and the country code through the player data.
// Both are stored under the details key, so one refresh of that key brings them back together.
TEST(PlayerDataServiceTest, TheContactEmailAndCountryCodeAreThePlayersDetails) {
    engine::LogCapture log;
    engine::TemporaryFolder folder;
    Login login(folder.Path() / "service.sqlite3");
    // A new account has no contact email, which reads as an empty optional rather than an empty
    // string.
    EXPECT_FALSE(login.Player->ContactEmail().has_value());
    bool added = false;
    backend::AddOrUpdateContactEmailRequest request;
    request.EmailAddress = "driver@example.com";
    login.Client().AddOrUpdateContactEmail(
        request, [&added](const auto&) { added = true; },
        [](const backend::PlayFabError& error) { ADD_FAILURE() << error.ErrorMessage; });
    ASSERT_TRUE(login.Until([&] { return added; }));
    // Left empty until the callback runs, so that a refusal ends the wait at once and is caught by
    // the EXPECT below instead of by the time limit.
    std::optional<bool> reset;
    login.Player->ResetCountryCode(std::string("GB"), [&reset](bool success) { reset = success; });
    ASSERT_TRUE(login.Until([&] { return reset.has_value(); }));
    EXPECT_TRUE(*reset);
    ASSERT_TRUE(login.Refresh(*login.Player, std::vector<std::string>{std::string(Globals::PlayerDataKey_Details)}));
    EXPECT_EQ(login.Player->ContactEmail(), std::optional<std::string>("driver@example.com"));
    EXPECT_EQ(login.Player->CountryCode(), std::optional<std::string>("GB"));
}

}  // namespace
}  // namespace kiln::testing
