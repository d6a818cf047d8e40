// A campaign race picked in the menu: the pre-race screen starts it, the race
// screen runs it over the menu's frames, the post-race screens submit it, and
// the menu starts again from its root.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/client/PlayFabInProcessTransport.h"
#include "engine/json/Json.h"
#include "engine/loop/Engine.h"
#include "tests/engine/StorageTestSupport.h"
#include "frontend/HeadlessGame.h"
#include "frontend/StartupFlow.h"
#include "screens/race/HeadlessTimedRace.h"
#include "tests/screens/MenuLaunchSupport.h"

namespace kiln::test {
namespace {

// Keeps the body of every game-function call that submits a track result;
// with LoseAnswers, the service takes each one and its answer is lost.
class SubmissionRecorder final : public backend::IPlayFabEndpoint {
public:
    // Keeps only a reference: the next endpoint must outlive every call made through this one.
    explicit SubmissionRecorder(backend::IPlayFabEndpoint& next) : mNext(next) {}
    // Launch sets this while the endpoints are being put together, before the game exists to make
    // a call.
    bool LoseAnswers = false;
    void HandleCall(const backend::PlayFabCall& call, Reply reply) override {
        // The quotes belong to the search text, so a longer name that merely contains this one
        // doesn't match. Other calls go through unrecorded and keep their answers even when
        // LoseAnswers is set.
        if (call.Body.find("\"SubmitTrackResult\"") != std::string::npos) {
            std::lock_guard<std::mutex> lock(mMutex);
            mBodies.push_back(call.Body);
            if (LoseAnswers) {
                // The service still handles the call and keeps its effects. Only its reply is
                // swapped for none, so the game can't tell whether the result arrived.
                mNext.HandleCall(call, [reply](std::optional<std::string>) { reply(std::nullopt); });
                return;
            }
        }
        mNext.HandleCall(call, std::move(reply));
    }
    // Returns a copy made under the lock, so the caller can read it without holding anything.
    std::vector<std::string> Bodies() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mBodies;
    }

private:
    backend::IPlayFabEndpoint& mNext;
    // Mutable so that the const Bodies() can take the lock.
    mutable std::mutex mMutex;
    std::vector<std::string> mBodies;
};

// The outcome of a launch together with the submission bodies in the order they arrived, including
// those whose answers were dropped.
struct Walk : MenuLaunch {
    std::vector<std::string> Submissions;
};

Walk Launch(const std::filesystem::path& folder, const std::string& script, bool loseSubmissionAnswers = false,
            std::function<void(const std::string&, engine::Engine&)> onLine = {}, bool ghostWebService = false) {
    // Empty until Between fills it, because the service it wraps is created inside LaunchMenu. It
    // lives out here so that the recorded bodies are still there when LaunchMenu has returned.
    std::optional<SubmissionRecorder> recorder;
    MenuLaunchSettings settings;
    settings.GhostService = ghostWebService;
    // The same id for every launch, so a second launch on a folder presents the same device to the
    // service.
    settings.DeviceId = "race-walk-device";
    if (onLine) {
        settings.OnLine = [onLine](const std::string& line, HeadlessGame& game, StartupFlow&) { onLine(line, game.Engine()); };
    }
    settings.Between = [&](backend::IPlayFabEndpoint& service) -> backend::IPlayFabEndpoint& {
        recorder.emplace(service);
        recorder->LoseAnswers = loseSubmissionAnswers;
        return *recorder;
    };
    Walk walk;
    // Assigns only the MenuLaunch part of the walk; the submissions are filled in separately.
    static_cast<MenuLaunch&>(walk) = LaunchMenu(folder, script, settings);
    // The service that the recorder refers to is gone by now. Reading the stored bodies is fine,
    // but no further call may go through it.
    walk.Submissions = recorder->Bodies();
    return walk;
}


// The lap time in ms of an overview line ("overview: NAME, time 61.230 s, ...").
int OverviewTime(const std::string& line) {
    const std::size_t at = line.find(", time ");
    if (at == std::string::npos) return -1;
    // Skips the 7 characters of ", time " and stops before " s,", which leaves "61.230" in the
    // example above.
    const std::string seconds = line.substr(at + 7, line.find(" s,", at) - at - 7);
    const std::size_t dot = seconds.find('.');
    if (dot == std::string::npos) return -1;
    // 61 * 1000 + 230 = 61230. The digits after the point are taken as whole milliseconds, so this
    // relies on the line having exactly three of them.
    return std::stoi(seconds.substr(0, dot)) * 1000 + std::stoi(seconds.substr(dot + 1));
}

TEST(MenuRaceTest, ACampaignRaceFromTheMenuIsSubmittedOnceAndTheMenuComesBack) {
    engine::TemporaryFolder folder;
    const Walk first = Launch(folder.Path(), NewPlayerScript);
    ASSERT_TRUE(first.Passed) << first.Failure;

    // The second launch on the folder meets the player that the first one created, so the script
    // can begin in the menu without the new-game step.
    const Walk walk = Launch(folder.Path(), MenuWalkScript());
    const std::string shown = ::testing::PrintToString(walk.Lines);
    ASSERT_TRUE(walk.Passed) << walk.Failure << "\n" << shown;

    // In order: the race, its overview, the post-race screens, the way back.
    std::size_t at = 0;
    // Each search starts at the line where the previous step was found, so the steps must appear
    // in this order, though other lines may lie between them.
    for (const char* step : {"press CampaignTrackInfo RaceButton", "screen LoadCampaignRace", "screen PreRace",
                             "press PreRace RaceButton", "screen TimeTrialRace", "race: race results", "race: overview: ", "screen ResultsDisplay",
                             "race: session summary: ", "race: progression: ", "press ProgressionLine EndSessionButton",
                             "race: back to the menu: ", "screen TrackSelect"}) {
        at = FindLine(walk.Lines, step, at);
        ASSERT_NE(at, std::string::npos) << step << "\n" << shown;
    }
    const std::size_t overview = FindLine(walk.Lines, "race: overview: ");
    ASSERT_NE(walk.Lines[overview].find(", complete,"), std::string::npos) << walk.Lines[overview];

    // The first track's lap is submitted once, with the time the overview
    // showed: the walk's later lap there is no better.
    const int time = OverviewTime(walk.Lines[overview]);
    // Rules out the -1 of an unreadable line before the time is used as search text.
    ASSERT_GT(time, 0) << walk.Lines[overview];
    std::vector<std::string> firstTrack;
    // The walk may send results for other tracks too, so only bodies that name the first track are
    // counted.
    for (const std::string& body : walk.Submissions) {
        if (body.find("usa_easy_01") != std::string::npos) firstTrack.push_back(body);
    }
    ASSERT_EQ(firstTrack.size(), 1u) << shown;
    // The overview shows seconds and the body holds whole milliseconds: 61.230 s is looked for as
    // 61230.
    EXPECT_NE(firstTrack[0].find(std::to_string(time)), std::string::npos) << firstTrack[0] << " vs " << walk.Lines[overview];
    // The claim had finished before the player left.
    EXPECT_NE(FindLine(walk.Lines, "race: back to the menu: result Complete"), std::string::npos) << shown;
}

TEST(MenuRaceTest, RaceAgainRunsTheLoadedRaceOnceMoreAndSendsOnlyABetterTime) {
    engine::TemporaryFolder folder;
    const Walk first = Launch(folder.Path(), NewPlayerScript);
    ASSERT_TRUE(first.Passed) << first.Failure;
    // Between the two laps the script goes through neither the track screens nor the pre-race
    // screen. The second lap also has no reward step: its results lead straight to the progression
    // line.
    const Walk walk = Launch(folder.Path(),
                             "GameModeSelect CampaignButton\n"
                             "RegionSelect Region0Tier0\n"
                             "TrackSelect Track0\n"
                             "CampaignTrackInfo RaceButton\n"
                             "PreRace RaceButton\n"
                             "ResultsDisplay ContinueButton\n"
                             "RewardSummary ClaimButton\n"
                             "ProgressionLine RaceAgainButton\n"
                             "ResultsDisplay ContinueButton\n"
                             "ProgressionLine EndSessionButton\n"
                             "TrackSelect Home\n"
                             "GameModeSelect Back\n");
    const std::string shown = ::testing::PrintToString(walk.Lines);
    ASSERT_TRUE(walk.Passed) << walk.Failure << "\n" << shown;
    const std::size_t firstLap = FindLine(walk.Lines, "race: overview: ");
    ASSERT_NE(firstLap, std::string::npos) << shown;
    const std::size_t again = FindLine(walk.Lines, "press ProgressionLine RaceAgainButton", firstLap);
    ASSERT_NE(again, std::string::npos) << shown;
    // Searching from the RaceAgain press is what makes this the second lap. From the start of the
    // lines it would find the first one again.
    const std::size_t secondLap = FindLine(walk.Lines, "race: overview: ", again);
    ASSERT_NE(secondLap, std::string::npos) << shown;
    // The same driver drives the same lap: no better time, nothing more to send.
    EXPECT_EQ(OverviewTime(walk.Lines[secondLap]), OverviewTime(walk.Lines[firstLap]));
    // The count covers both laps, so the one body is the first lap's.
    EXPECT_EQ(walk.Submissions.size(), 1u) << shown;
    EXPECT_NE(FindLine(walk.Lines, "race: back to the menu: ", secondLap), std::string::npos) << shown;
}

// Takes two launches after the new player's: one in which the result is sent but never confirmed,
// and one in which the game finds it still owed and settles it.
TEST(MenuRaceTest, ATimeWhoseAnswerWasLostIsSentOnceWhenTheMenuNextComesUp) {
    engine::TemporaryFolder folder;
    ASSERT_TRUE(Launch(folder.Path(), NewPlayerScript).Passed);
    // Every answer to the submission is lost; the player gives up and quits the game.
    const Walk lost = Launch(folder.Path(),
                             "GameModeSelect CampaignButton\n"
                             "RegionSelect Region0Tier0\n"
                             "TrackSelect Track0\n"
                             "CampaignTrackInfo RaceButton\n"
                             "PreRace RaceButton\n"
                             "ResultsDisplay ContinueButton\n"
                             "RewardSummary ClaimButton\n"
                             "RewardSummary Quit\n",
                             true);
    const std::string shownLost = ::testing::PrintToString(lost.Lines);
    ASSERT_TRUE(lost.Passed) << lost.Failure << "\n" << shownLost;
    // At least one, not exactly one, since an unanswered submission may be sent again within the
    // same launch.
    ASSERT_GE(lost.Submissions.size(), 1u) << shownLost;
    // The player quit on the reward screen, so this launch must not have reported the way back to
    // the menu.
    EXPECT_EQ(FindLine(lost.Lines, "race: back to the menu: "), std::string::npos) << shownLost;

    const Walk next = Launch(folder.Path(), "TrackSelect? Home\nGameModeSelect Back\n");
    const std::string shown = ::testing::PrintToString(next.Lines);
    ASSERT_TRUE(next.Passed) << next.Failure << "\n" << shown;
    // This launch runs no race, so the single submission can only be the one carried over from the
    // launch before.
    ASSERT_EQ(next.Submissions.size(), 1u) << shown;
    // The whole body must match, so the result goes out again exactly as it was first sent and not
    // as a newly built one.
    EXPECT_EQ(next.Submissions[0], lost.Submissions[0]);
    EXPECT_NE(FindLine(next.Lines, "race: owed results: 1 accepted, 0 still owed"), std::string::npos) << shown;
}

// The daily track's scene has the campaign track's name in another folder:
// after a campaign race the daily race must still race its own scene.
TEST(MenuRaceTest, ADailyRaceAfterACampaignRaceRacesItsOwnTrack) {
    // Shared by both launches below, so that the daily race is reached and left by the same steps
    // and the campaign race before it is the only difference.
    constexpr const char* Daily =
        "GameModeSelect DailyRaceButton\n"
        "DailyRace DailyRaceButton\n"
        "DailyRaceTrackInfo RaceButton\n"
        "DailyRacePreRace RaceButton\n"
        "ResultsDisplay ContinueButton\n"
        "SkillRatingLine EndSessionButton\n";
    // A separate folder and player give the daily lap time with no campaign race before it, as the
    // value to compare with.
    engine::TemporaryFolder alone;
    ASSERT_TRUE(Launch(alone.Path(), NewPlayerScript).Passed);
    const Walk first = Launch(alone.Path(), std::string(Daily) + "GameModeSelect Back\n");
    ASSERT_TRUE(first.Passed) << first.Failure << "\n" << ::testing::PrintToString(first.Lines);

    engine::TemporaryFolder after;
    ASSERT_TRUE(Launch(after.Path(), NewPlayerScript).Passed);
    const Walk second = Launch(after.Path(),
                               "GameModeSelect CampaignButton\n"
                               "RegionSelect Region0Tier0\n"
                               "TrackSelect Track0\n"
                               "CampaignTrackInfo RaceButton\n"
                               "PreRace RaceButton\n"
                               "ResultsDisplay ContinueButton\n"
                               "RewardSummary ClaimButton\n"
                               "ProgressionLine EndSessionButton\n"
                               "TrackSelect Home\n" +
                                   std::string(Daily) + "TrackSelect? Home\nGameModeSelect Back\n");
    const std::string shown = ::testing::PrintToString(second.Lines);
    ASSERT_TRUE(second.Passed) << second.Failure << "\n" << shown;
    const std::size_t campaignLap = FindLine(second.Lines, "race: overview: ");
    const std::size_t dailyStart = FindLine(second.Lines, "press DailyRaceTrackInfo RaceButton");
    // The campaign lap has an overview line too, so the search starts at the daily race's button.
    // If that press is missing, dailyStart is npos, this search finds nothing and the assertion
    // below fails.
    const std::size_t dailyLap = FindLine(second.Lines, "race: overview: ", dailyStart);
    ASSERT_NE(dailyLap, std::string::npos) << shown;
    const std::size_t aloneLap = FindLine(first.Lines, "race: overview: ");
    ASSERT_NE(aloneLap, std::string::npos);
    // The daily lap must take the same time as when raced alone, and a different time from the
    // campaign lap. The second check gives the first its meaning: if both tracks gave one time,
    // racing the wrong scene would go unnoticed.
    EXPECT_EQ(OverviewTime(second.Lines[dailyLap]), OverviewTime(first.Lines[aloneLap])) << shown;
    EXPECT_NE(OverviewTime(second.Lines[dailyLap]), OverviewTime(second.Lines[campaignLap])) << shown;
}

// The device loses its focus once, as soon as the race screen shows: the
// HUD asks for the pause screen, as a phone call during the countdown would.
std::function<void(const std::string&, engine::Engine&)> LoseFocusOnceRacing() {
    // The flag is on the heap because the returned function is copied on its way into the launch
    // settings, and all copies must agree that the focus was already lost. Without it the race
    // screen's second showing, after the resume, would pause the race again.
    auto lost = std::make_shared<bool>(false);
    return [lost](const std::string& line, engine::Engine& engine) {
        if (*lost || line != "screen TimeTrialRace") return;
        *lost = true;
        // The flag is already set here, so a line reported in the course of these two calls can't
        // start them again. Focus comes straight back, and it is left to the script to press a
        // button on the pause screen.
        engine.SendApplicationFocus(false);
        engine.SendApplicationFocus(true);
    };
}

// The steps from the menu to the start of the first campaign race. The script that follows decides
// how the race ends, so this is always used with a continuation.
constexpr const char* ToTheRace =
    "GameModeSelect CampaignButton\n"
    "RegionSelect Region0Tier0\n"
    "TrackSelect Track0\n"
    "CampaignTrackInfo RaceButton\n"
    "PreRace RaceButton\n";

TEST(MenuRaceTest, APausedLapResumesWhereItStoodAndEndsAsAnUnpausedOne) {
    constexpr const char* After =
        "ResultsDisplay ContinueButton\n"
        "RewardSummary ClaimButton\n"
        "ProgressionLine EndSessionButton\n"
        "TrackSelect Home\n"
        "GameModeSelect Back\n";
    // The undisturbed lap, run by its own new player, gives the time that the paused lap must
    // reproduce.
    engine::TemporaryFolder calmFolder;
    ASSERT_TRUE(Launch(calmFolder.Path(), NewPlayerScript).Passed);
    const Walk calm = Launch(calmFolder.Path(), std::string(ToTheRace) + After);
    ASSERT_TRUE(calm.Passed) << calm.Failure << "\n" << ::testing::PrintToString(calm.Lines);

    engine::TemporaryFolder folder;
    ASSERT_TRUE(Launch(folder.Path(), NewPlayerScript).Passed);
    // The same script with only the resume step added, and the focus lost once during the race.
    const Walk paused =
        Launch(folder.Path(), std::string(ToTheRace) + "RacePause ResumeButton\n" + After, false, LoseFocusOnceRacing());
    const std::string shown = ::testing::PrintToString(paused.Lines);
    ASSERT_TRUE(paused.Passed) << paused.Failure << "\n" << shown;
    std::size_t at = 0;
    // "screen TimeTrialRace" is listed twice on purpose: the second search starts at the resume
    // press, so the race screen must have come back after it.
    for (const char* step : {"screen TimeTrialRace", "screen RacePause", "press RacePause ResumeButton",
                             "screen TimeTrialRace", "race: race results", "race: overview: "}) {
        at = FindLine(paused.Lines, step, at);
        ASSERT_NE(at, std::string::npos) << step << "\n" << shown;
    }
    // The pause held the race clock: the same lap, to the millisecond, and sent once.
    const std::size_t lap = FindLine(paused.Lines, "race: overview: ");
    const std::size_t calmLap = FindLine(calm.Lines, "race: overview: ");
    ASSERT_NE(calmLap, std::string::npos);
    EXPECT_NE(paused.Lines[lap].find(", complete,"), std::string::npos) << paused.Lines[lap];
    // Any race time counted during the pause, or any change in the drive after it, would show up
    // here as a difference in milliseconds.
    EXPECT_EQ(OverviewTime(paused.Lines[lap]), OverviewTime(calm.Lines[calmLap]));
    EXPECT_EQ(paused.Submissions.size(), 1u) << shown;
}

TEST(MenuRaceTest, QuittingFromThePauseEndsTheLapUnfinishedAndSendsNoTime) {
    engine::TemporaryFolder folder;
    ASSERT_TRUE(Launch(folder.Path(), NewPlayerScript).Passed);
    // No claim step follows the results, as the lap wasn't finished, and leaving the progression
    // line is followed directly by the game mode screen.
    const Walk quit = Launch(folder.Path(),
                             std::string(ToTheRace) +
                                 "RacePause QuitButton\n"
                                 "ResultsDisplay ContinueButton\n"
                                 "ProgressionLine EndSessionButton\n"
                                 "GameModeSelect Back\n",
                             false, LoseFocusOnceRacing());
    const std::string shown = ::testing::PrintToString(quit.Lines);
    ASSERT_TRUE(quit.Passed) << quit.Failure << "\n" << shown;
    // An abandoned lap is reported by a results line whose time is "none" and has no overview
    // line, while the finished laps in the other tests are recognised by their overview.
    EXPECT_NE(FindLine(quit.Lines, "race: results: "), std::string::npos) << shown;
    EXPECT_NE(FindLine(quit.Lines, ", time none,"), std::string::npos) << shown;
    EXPECT_EQ(FindLine(quit.Lines, "race: overview: "), std::string::npos) << shown;
    EXPECT_TRUE(quit.Submissions.empty()) << shown;
    EXPECT_NE(FindLine(quit.Lines, "race: back to the menu: "), std::string::npos) << shown;
    // The track still has no best time, so the unfinished lap wasn't stored as one.
    EXPECT_NE(FindLine(quit.Lines, "usa_easy_01 best none"), std::string::npos) << shown;
}

// A daily race's time reaches the board through its ghost: the new best lap
// is sent before the player goes on, and the daily screens then read it.
TEST(MenuRaceTest, ADailyRaceSendsItsBestLapAndComesBackWithTheTimeOnTheBoard) {
    engine::TemporaryFolder folder;
    ASSERT_TRUE(Launch(folder.Path(), NewPlayerScript).Passed);
    // The last argument turns on the service's ghost routes. They are needed here because the time
    // reaches the board through the uploaded ghost, and without them the upload would end
    // unanswered.
    const Walk walk = Launch(folder.Path(),
                             "GameModeSelect DailyRaceButton\n"
                             "DailyRace DailyRaceButton\n"
                             "DailyRaceTrackInfo RaceButton\n"
                             "DailyRacePreRace RaceButton\n"
                             "ResultsDisplay ContinueButton\n"
                             "SkillRatingLine EndSessionButton\n"
                             "GameModeSelect Back\n",
                             false, {}, true);
    const std::string shown = ::testing::PrintToString(walk.Lines);
    ASSERT_TRUE(walk.Passed) << walk.Failure << "\n" << shown;
    std::size_t at = 0;
    // The upload has to reach State_SyncComplete before the Continue press. That order shows that
    // the lap was sent while the results were still on screen and not after the player had left
    // them.
    for (const char* step : {"screen DailyRacePreRace", "screen TimeTrialRace", "race: overview: ",
                             "race: ghost upload: State_Syncing", "race: ghost upload: State_SyncComplete",
                             "press ResultsDisplay ContinueButton", "race: skill-rating line: ",
                             "race: back to the menu: "}) {
        at = FindLine(walk.Lines, step, at);
        ASSERT_NE(at, std::string::npos) << step << "\n" << shown;
    }
    const std::size_t lap = FindLine(walk.Lines, "race: overview: ");
    ASSERT_NE(walk.Lines[lap].find(", complete,"), std::string::npos) << walk.Lines[lap];
    // The overview's time is turned into milliseconds and then into the text form that the later
    // lines use, so that the same lap can be looked for in them.
    const std::string lapTime = RaceTimeText(OverviewTime(walk.Lines[lap]));
    // The loop above has already asserted that this line and the skill-rating line exist, so
    // neither index can be npos.
    const std::string back = walk.Lines[FindLine(walk.Lines, "race: back to the menu: ")];
    // The text around the time ties it to the "best" field; the same digits elsewhere in the line
    // wouldn't count.
    EXPECT_NE(back.find(" best " + lapTime + " rating "), std::string::npos) << back << " vs " << walk.Lines[lap];
    // The line after the lap compares with that best, not with no time at all.
    const std::string line = walk.Lines[FindLine(walk.Lines, "race: skill-rating line: ")];
    EXPECT_NE(line.find("best flag " + lapTime), std::string::npos) << line;
    // The daily form of race again, not the campaign's medal line.
    EXPECT_EQ(FindLine(walk.Lines, "race: progression: "), std::string::npos) << shown;
}

}  // namespace
}  // namespace kiln::test
