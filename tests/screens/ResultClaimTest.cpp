/*
 * Takes a ResultClaim from a finished run to its final status against a back end that records
 * requests and is answered by hand, so the states between can be checked. A test finishes a run,
 * sets the claim up and runs frames so that its routine can send. The submission and the challenge
 * evaluation come first, the refresh follows once they have succeeded, and a failure can be taken
 * up again with Retry. The later cases add a file of owed results, which has to survive a restart
 * and be emptied once the time is accepted.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/Globals.h"
#include "screens/postrace/OwedTrackResults.h"
#include "tests/screens/PostRaceFixture.h"

namespace kiln::test {
namespace {

using Status = ResultClaim::ResultStatus;

class ResultClaimTest : public PostRaceTest {
protected:
    // A claim on the fixture's services, its routine run by the host.
    std::unique_ptr<ResultClaim> MakeClaim(OwedTrackResults* owed = nullptr) {
        auto claim = std::make_unique<ResultClaim>();
        claim->Services = Services();
        claim->Services.Owed = owed;
        // The claim's routine advances with the fixture's host, which is why the tests call Frames
        // between SetUp and looking at the recorded requests.
        claim->StartRoutine = [this](engine::Routine routine) {
            routineHost->StartRoutine(std::move(routine));
        };
        return claim;
    }
};

TEST_F(ResultClaimTest, TheSubmissionRuleSendsOnlyImprovingQualifyingCampaignTimes) {
    struct Case {
        RaceType type;
        std::string track;
        std::int32_t finish, stored;
        bool send;
    };
    // A stored time of -1 means there is none and must not be compared as a number: 58000 is not
    // below -1, yet the first row sends. Against a real stored time the finish has to be strictly
    // lower, while the qualifying time itself still counts.
    const Case cases[] = {
        {RaceType::Campaign, Track, 58000, -1, true},      // first finish
        {RaceType::Campaign, Track, 58000, 58500, true},   // faster than the stored time
        {RaceType::Campaign, Track, 58000, 58000, false},  // equal to it
        {RaceType::Campaign, Track, 58001, 58000, false},  // slower
        {RaceType::Campaign, Track, 60000, -1, true},      // exactly the qualifying time
        {RaceType::Campaign, Track, 60001, -1, false},     // slower than qualifying
        {RaceType::Campaign, Track, -1, -1, false},        // no time
        {RaceType::Campaign, "", 58000, -1, false},
        {RaceType::Daily, Track, 58000, -1, false},
        {RaceType::Tutorial, Track, 58000, -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResultClaim::ShouldSubmitTime(c.type, c.track, c.finish, Qualifying, c.stored), c.send)
            << static_cast<int>(c.type) << " " << c.finish << " against " << c.stored;
    }
}

TEST_F(ResultClaimTest, ABestTimeIsSubmittedOnceThenTheFourBindingsAreRefreshedInOrder) {
    FinishRun(58000);
    auto claim = MakeClaim();
    std::vector<Status> seen;
    // Set before SetUp, because the first Pending is reported from there and would otherwise be
    // missing from the list checked at the end.
    claim->OnResultChanged = [&] { seen.push_back(claim->Result()); };
    EXPECT_TRUE(claim->SetUp());
    Frames(3);
    ASSERT_EQ(backEnd.Submits.size(), 1u);
    EXPECT_EQ(backEnd.Submits[0].TrackId, Track);
    EXPECT_EQ(backEnd.Submits[0].FinishTime, 58000);
    EXPECT_EQ(backEnd.Submits[0].DeviceId, "device-1");
    EXPECT_TRUE(backEnd.Evaluations.empty());
    EXPECT_EQ(claim->Result(), Status::Pending);
    // The reply alone does not send the refresh; the waiting routine has to run again to see it,
    // hence the frames that follow.
    backEnd.AcceptLastSubmit();
    Frames(2);
    ASSERT_EQ(backEnd.Refreshes.size(), 1u);
    EXPECT_EQ(backEnd.Refreshes[0].first,
              (std::vector<std::string>{"UserReadOnlyData-Tracks", "UserReadOnlyData-Rewards",
                                        "UserReadOnlyData-Challenges", "VirtualCurrency"}));
    // The refresh reply is handled inside this call: Complete is expected without another frame.
    backEnd.Refreshes[0].second(true);
    EXPECT_EQ(seen, (std::vector<Status>{Status::Pending, Status::RefreshPending, Status::Complete}));
    EXPECT_EQ(backEnd.Submits.size(), 1u);
    // The bronze time was beaten: the league tutorial step is done.
    EXPECT_EQ(steps.completed, std::vector<PlayerData::Tutorials>{PlayerData::Tutorials::League_Introduction});
}

TEST_F(ResultClaimTest, NothingToSendIsNoResultAtOnce) {
    FinishRun(61000);  // slower than qualifying
    auto claim = MakeClaim();
    EXPECT_FALSE(claim->SetUp());
    EXPECT_EQ(claim->Result(), Status::NoResult);
    Frames(3);
    EXPECT_EQ(backEnd.Calls(), 0u);

    // A daily run claims its challenges but never its time, nor tutorial steps.
    FinishRun(58000, RaceType::Daily);
    AddCompletedChallenge("c1", "usa_easy_02");
    // The same claim object is set up a second time and has to take the new run, dropping the
    // NoResult of the first.
    EXPECT_TRUE(claim->SetUp());
    Frames(2);
    EXPECT_TRUE(backEnd.Submits.empty());
    ASSERT_EQ(backEnd.Evaluations.size(), 1u);
    EXPECT_EQ(backEnd.Evaluations[0].first, std::vector<std::string>{"c1"});
    EXPECT_TRUE(steps.completed.empty());
    // The evaluation has not been answered at this point, so the challenge is noted as unseen
    // without waiting for the back end.
    EXPECT_EQ(menu.UnseenRewards.UnseenChallengeIds, std::vector<std::string>{"c1"});
}

TEST_F(ResultClaimTest, AnInvalidHeartbeatFailsTheClaimWithoutAnyCall) {
    FinishRun(58000);
    // The session has run out and one heartbeat does not bring it back. The claim may try that
    // once, then must fail before anything is submitted.
    heartbeat.expired = true;
    heartbeat.validAfterSend = false;
    auto claim = MakeClaim();
    claim->SetUp();
    Frames(4);
    EXPECT_EQ(heartbeat.sends, 1);
    EXPECT_EQ(claim->Result(), Status::Failed);
    EXPECT_EQ(backEnd.Calls(), 0u);
}

TEST_F(ResultClaimTest, ARetrySendsOnlyWhatHasNotSucceeded) {
    FinishRun(58000);
    AddCompletedChallenge("c1");
    auto claim = MakeClaim();
    claim->SetUp();
    Frames(2);
    ASSERT_EQ(backEnd.Submits.size(), 1u);
    ASSERT_EQ(backEnd.Evaluations.size(), 1u);
    backEnd.AcceptLastSubmit();
    // One of the two requests succeeds and the other fails. The claim as a whole fails, and the
    // refresh is held back because it needs both.
    backEnd.Evaluations[0].second(false);
    Frames(2);
    EXPECT_EQ(claim->Result(), Status::Failed);
    EXPECT_TRUE(backEnd.Refreshes.empty());

    claim->Retry();
    EXPECT_EQ(claim->Result(), Status::Pending);
    Frames(2);
    EXPECT_EQ(backEnd.Submits.size(), 1u);  // the time was accepted already
    ASSERT_EQ(backEnd.Evaluations.size(), 2u);
    backEnd.Evaluations[1].second(true);
    Frames(2);
    ASSERT_EQ(backEnd.Refreshes.size(), 1u);
    backEnd.Refreshes[0].second(false);
    EXPECT_EQ(claim->Result(), Status::RefreshFailed);

    // A failed refresh repeats only the refresh.
    claim->Retry();
    // No frames are run between Retry and these checks: repeating the refresh sends it straight
    // away, unlike a retry of the submission or evaluation, which is given frames first.
    EXPECT_EQ(claim->Result(), Status::RefreshPending);
    ASSERT_EQ(backEnd.Refreshes.size(), 2u);
    backEnd.Refreshes[1].second(true);
    EXPECT_EQ(claim->Result(), Status::Complete);
    EXPECT_EQ(backEnd.Submits.size(), 1u);
    EXPECT_EQ(backEnd.Evaluations.size(), 2u);

    // Final until the next set-up.
    claim->Retry();
    // Five calls are one submission, two evaluations and two refreshes; a Retry after Complete
    // must not add a sixth.
    EXPECT_EQ(backEnd.Calls(), 5u);
}

TEST_F(ResultClaimTest, ARetryAfterTheSessionRestartedSendsTheRunThatWasClaimed) {
    FinishRun(58000);
    auto claim = MakeClaim();
    claim->SetUp();
    Frames(2);
    backEnd.Submits[0].Answer(std::nullopt);  // no reply
    EXPECT_EQ(claim->Result(), Status::Failed);
    // The submit-ghost screen's discard restarts the session before going on.
    menu.EndRaceSession();
    // The session that held the 58000 is gone now. The claim has to send the run it took at SetUp,
    // not whatever the menu state holds when Retry is called.
    menu.StartRaceSession(Track, RaceType::Campaign, -1);
    claim->Retry();
    Frames(2);
    ASSERT_EQ(backEnd.Submits.size(), 2u);
    EXPECT_EQ(backEnd.Submits[1].FinishTime, 58000);
}

TEST_F(ResultClaimTest, AnUnacceptedTimeStaysOwedOnTheDeviceUntilTheBackEndTakesIt) {
    const auto file = folder.Path() / "owed.json";
    {
        // Declared before the claim, which holds a plain pointer to it, so that it is destroyed
        // after the claim. Leaving the block stands for the app closing, with just the file left.
        OwedTrackResults owed(file);
        FinishRun(58000);
        auto claim = MakeClaim(&owed);
        claim->SetUp();
        // Written before the request goes out.
        EXPECT_EQ(OwedTrackResults(file).Entries().size(), 1u);
        Frames(2);
        PlayerData::RetryResult retry;
        retry.Retry = true;
        backEnd.Submits[0].Answer(retry);  // a refusal to take it now counts as a failure
        EXPECT_EQ(claim->Result(), Status::Failed);
    }
    OwedTrackResults restarted(file);
    ASSERT_EQ(restarted.Entries().size(), 1u);
    EXPECT_EQ(restarted.Entries()[0], (OwedTrackResults::Entry{Track, 58000, "device-1"}));

    // One entry per track: a faster time replaces it, a slower one does not.
    restarted.Add({Track, 58500, "device-1"});
    restarted.Add({Track, 57500, "device-1"});
    // The entry starts at 58000: 58500 is slower and ignored, 57500 is faster and takes its place,
    // leaving one entry.
    ASSERT_EQ(OwedTrackResults(file).Entries().size(), 1u);
    EXPECT_EQ(OwedTrackResults(file).Entries()[0].FinishTime, 57500);

    FinishRun(57500);
    auto claim = MakeClaim(&restarted);
    claim->SetUp();
    Frames(2);
    backEnd.AcceptLastSubmit();
    EXPECT_TRUE(OwedTrackResults(file).Entries().empty());
}

TEST_F(ResultClaimTest, AnUnreadableOwedFileIsKeptAsideNotLost) {
    const auto file = folder.Path() / "owed.json";
    {
        // The inner block closes the stream, so the text is on disk before OwedTrackResults reads
        // it.
        std::ofstream out(file);
        out << "{\"Owed\": [ {\"TrackId\": 3";
    }
    OwedTrackResults owed(file);
    EXPECT_TRUE(owed.Entries().empty());
    auto aside = file;
    // Appends to the file name without a separator, giving owed.json.unreadable in the same
    // folder.
    aside += ".unreadable";
    EXPECT_TRUE(std::filesystem::exists(aside));
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace kiln::test
