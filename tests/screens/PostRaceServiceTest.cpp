// The post-race flow against the embedded back end over a database file:
// the submitted time, medal and experience come back in the player data and
// the screens show the same figures; a back end that goes away between the
// finish and the submission loses nothing, and the time counts once after a
// restart.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <memory>
#include <string>

#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabInProcessTransport.h"
#include "data/DatabaseResolver.h"
#include "data/Globals.h"
#include "engine/assets/AssetSystem.h"
#include "engine/tasks/MainThreadDispatcher.h"
#include "race/modes/HeadlessModeRun.h"
#include "screens/postrace/HeadlessPostRace.h"
#include "service/BackendService.h"
#include "tests/screens/PostRaceFixture.h"

namespace kiln::test {
namespace {

// The in-process transport, or no answer at all while the back end is down.
class SwitchableTransport final : public backend::IPlayFabTransport {
public:
    SwitchableTransport(engine::MainThreadDispatcher& dispatcher, backend::BackendService& service)
        : mDispatcher(dispatcher), mInner(dispatcher, service) {}
    bool down = false;
    // The flag is read for each call, so the connection can be cut in the middle of a session.
    // While it is down, the call is dropped before it reaches the service.
    void Send(backend::PlayFabCall call, ReplyHandler onReply) override {
        if (down) {
            // The error goes through the dispatcher instead of being delivered inside Send, so the
            // caller gets its answer after Send has returned, even for a refused call.
            mDispatcher.Post([onReply = std::move(onReply)] {
                backend::PlayFabTransportReply reply;
                reply.Error = "connection refused";
                onReply(std::move(reply));
            });
            return;
        }
        mInner.Send(std::move(call), std::move(onReply));
    }

private:
    engine::MainThreadDispatcher& mDispatcher;
    backend::PlayFabInProcessTransport mInner;
};

constexpr const char* kTrack = "usa_easy_01";
// Milliseconds: the screens show this as 58.000 s.
constexpr std::int32_t kTime = 58000;  // silver

// One run of the game: the service over the file, a login and the player's data.
class Session {
public:
    // Members are initialised in the order they are declared, so the service exists before the
    // transport that refers to it, and the transport before the client. The client takes ownership
    // of the transport, and the raw pointer is kept just to switch the connection off.
    Session(engine::Engine& engine, const std::filesystem::path& folder)
        : mService(Settings(folder)), mTransport(new SwitchableTransport(engine.dispatcher(), mService)),
          mClient(engine.dispatcher(), std::unique_ptr<backend::IPlayFabTransport>(mTransport), "kiln"),
          mServed(LoadServedSeedTitleData(KILN_CONTENT_DIR, engine::DateTime::UtcNow())) {
        backend::LoginWithCustomIDRequest login;
        login.CustomId = "post-race-test";
        login.CreateAccount = true;
        login.TitleId = "kiln";
        bool signedIn = false;
        mClient.LoginWithCustomID(
            login, [&signedIn](const std::shared_ptr<const backend::LoginResult>&) { signedIn = true; },
            [](const backend::PlayFabError& error) { ADD_FAILURE() << error.ErrorMessage; });
        // The reply arrives while frames run, so the login is pumped. The short sleep gives the
        // waiting real time as well, and the bound ends the loop when no answer comes.
        for (int i = 0; i < 10000 && !signedIn; ++i) {
            engine.RunFrame(1.0f / 30.0f, 1.0f / 30.0f, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(signedIn);
        // The list of owed results lies in the same folder as the database, so a second session
        // over that folder finds both.
        Player = std::make_unique<BackEndPlayer>(engine, mClient, *mServed.Title, mClient.PlayFabId(), "device-1",
                                                 folder / "owed-results.json");
        mBackEnd = std::make_unique<PlayerDataResultBackEnd>(Player->Player());
    }
    // Player is declared before the service, the client and the title data, so by default it would
    // be destroyed after them. It is released here first because it was built on the client and
    // the title data.
    ~Session() { Player.reset(); }

    ClaimServices Services() {
        ClaimServices services;
        services.Player = &Player->Player();
        services.Title = mServed.Title.get();
        services.Menu = &Player->Menu();
        services.BackEnd = mBackEnd.get();
        services.Owed = &Player->Owed();
        services.DeviceId = Player->DeviceId();
        DatabaseResolver* resolver = Player->Resolver();
        // Captures the resolver pointer. Without a resolver the answer is that no write is
        // pending.
        services.PendingPlayerDataWrite = [resolver] { return resolver != nullptr && resolver->PendingPlayerDataWrite(); };
        return services;
    }
    PostRaceData Data() {
        // Filled with pointers borrowed from the session, so the result must not be used after the
        // session has ended.
        PostRaceData data;
        data.Title = mServed.Title.get();
        data.Player = &Player->Player();
        data.Menu = &Player->Menu();
        data.PlayerId = Player->PlayerId();
        return data;
    }
    HeadlessPostRaceResult RunPostRace() {
        // The time already stored for the track is passed in as the one to beat. It is -1 as long
        // as the player has none.
        Player->Menu().StartRaceSession(kTrack, RaceType::Campaign, Player->Player().GetTrackFinishTime(kTrack));
        Player->Menu().ActiveRaceSession->SetNewLapTime(kTime);
        ClaimServices services = Services();
        return RunHeadlessPostRace(
            services, Data(), Player->RoutineHost(),
            [this](const std::function<bool()>& done) { return Player->Pump(done, 20.0f); }, nullptr);
    }
    // Called after construction, so the login has already gone through and the later calls are the
    // ones that fail.
    void SetDown(bool down) { mTransport->down = down; }

    std::unique_ptr<BackEndPlayer> Player;

private:
    // Static because the constructor calls it while the first members are still being set up.
    static backend::BackendServiceSettings Settings(const std::filesystem::path& folder) {
        backend::BackendServiceSettings settings;
        // A file instead of a database in memory, so stored results survive the end of a session.
        settings.DatabasePath = (folder / "service.sqlite3").string();
        settings.ContentFolder = std::filesystem::path(KILN_CONTENT_DIR) / "backend";
        settings.PasswordIterations = 1000;
        return settings;
    }

    backend::BackendService mService;
    SwitchableTransport* mTransport;
    backend::PlayFabClientAPI mClient;
    ServedSeedTitleData mServed;
    std::unique_ptr<PlayerDataResultBackEnd> mBackEnd;
};

bool HasLine(const HeadlessPostRaceResult& result, const std::string& prefix, const std::string& text) {
    for (const std::string& line : result.Lines) {
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a prefix test. Both parts must be in the same line: "results:" with "medal Silver"
        // does not match a silver medal reported under "session tally:".
        if (line.rfind(prefix, 0) == 0 && line.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST(PostRaceServiceTest, ACampaignBestIsStoredAndTheScreensShowTheSameFigures) {
    engine::LogCapture log;
    engine::Engine engine;
    engine::AssetSystem assets(KILN_CONTENT_DIR);  // the game's texts, as kiln has them
    engine::TemporaryFolder folder;
    Session session(engine, folder.Path());
    const HeadlessPostRaceResult result = session.RunPostRace();
    // The assertion prints the lines of the run on failure, since they show how far the flow got.
    ASSERT_EQ(result.Status, ResultClaim::ResultStatus::Complete) << ::testing::PrintToString(result.Lines);

    PlayerData& player = session.Player->Player();
    const PlayerData::TrackResult* stored = player.FindTrackResult(kTrack);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Time(), kTime);
    EXPECT_EQ(stored->Medal(), Medal::Silver);
    EXPECT_GT(player.Points(), 0);
    // The experience board's statistic on the service.
    ASSERT_TRUE(session.Player->Refresh(std::vector<std::string>{std::string(Globals::PlayerDataKey_Statistics)}));
    EXPECT_EQ(player.GetStatistic(std::string(Globals::Statistic_XP)), player.Points());
    // The accepted time has left the list of owed results, so it would not be sent again.
    EXPECT_TRUE(session.Player->Owed().Entries().empty());

    // The screens' figures are the stored ones.
    EXPECT_EQ(result.ResultMedal, Medal::Silver);
    // The player was new, so the experience earned in this run equals the total points.
    EXPECT_EQ(result.ExperienceEarned, player.Points());
    EXPECT_EQ(result.Level, player.Level());
    EXPECT_TRUE(HasLine(result, "results:", "time 58.000 s")) << ::testing::PrintToString(result.Lines);
    EXPECT_TRUE(HasLine(result, "results:", "medal Silver")) << ::testing::PrintToString(result.Lines);
    // Texts, not their ids: the header and the track's resolved name.
    EXPECT_TRUE(HasLine(result, "results: Run complete, USA Easy 0", ""));
    EXPECT_TRUE(HasLine(result, "progression:", "run flag 58.000 s"));
    EXPECT_TRUE(HasLine(result, "reward summary:", "experience +" + std::to_string(player.Points())));
    EXPECT_TRUE(HasLine(result, "session tally:", "silver")) << ::testing::PrintToString(result.Lines);
}

TEST(PostRaceServiceTest, ATimeOwedWhenTheBackEndWentAwayIsSubmittedOnceAfterARestart) {
    engine::LogCapture log;
    engine::Engine engine;
    engine::TemporaryFolder folder;
    {
        Session session(engine, folder.Path());
        // The back end goes away after the login and before the run, so the finish is recorded but
        // the submission gets no answer.
        session.SetDown(true);
        const HeadlessPostRaceResult result = session.RunPostRace();
        EXPECT_EQ(result.Status, ResultClaim::ResultStatus::Failed);
        // The failed claim leaves the time in the owed list, which is what carries it over the
        // restart.
        ASSERT_EQ(session.Player->Owed().Entries().size(), 1u);
        // The game is killed here.
    }
    std::int32_t points = 0;
    {
        // The first session has ended with its scope, so this one starts from what is in the
        // folder alone.
        Session restarted(engine, folder.Path());
        ASSERT_EQ(restarted.Player->Owed().Entries().size(), 1u);
        // The service never received the time, so the player has none stored. It is known just
        // from the owed entry.
        EXPECT_EQ(restarted.Player->Player().GetTrackFinishTime(kTrack), -1);
        // One owed entry, one submission. Afterwards the list is empty and the time is part of the
        // player's data.
        EXPECT_EQ(restarted.Player->SubmitOwed(), 1);
        EXPECT_TRUE(restarted.Player->Owed().Entries().empty());
        EXPECT_EQ(restarted.Player->Player().GetTrackFinishTime(kTrack), kTime);
        points = restarted.Player->Player().Points();
        EXPECT_GT(points, 0);

        // The same submission arriving again changes nothing.
        restarted.Player->Owed().Add({kTrack, kTime, "device-1"});
        // The repeated entry is submitted like the first and counts as handled, yet it must add no
        // experience.
        EXPECT_EQ(restarted.Player->SubmitOwed(), 1);
        ASSERT_TRUE(restarted.Player->Refresh(std::nullopt));
        // Checked after a full refresh, in the player's points and in the service's statistic,
        // since a repeat counted twice could show in either.
        EXPECT_EQ(restarted.Player->Player().Points(), points);
        EXPECT_EQ(restarted.Player->Player().GetStatistic(std::string(Globals::Statistic_XP)), points);
    }
}

}  // namespace
}  // namespace kiln::test
