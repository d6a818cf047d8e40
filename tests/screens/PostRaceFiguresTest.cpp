/*
 * Checks the numbers and state names behind the post-race screens: medals, result panels, the
 * session tally, level progress, the medal and skill rating lines and the reward widgets. Most
 * tests run a figures function on the fixture's title (qualifying at 60000, 100 XP a level) and
 * compare its fields; some pass those figures on to a view and read the animation state it picked.
 * Times are in milliseconds, smaller is better, and -1 stands for no time.
 */
#include <gtest/gtest.h>

#include <limits>

#include "screens/postrace/ProgressionLines.h"
#include "screens/postrace/ResultsDisplay.h"
#include "screens/postrace/RewardWidgets.h"
#include "screens/postrace/SessionSummary.h"
#include "tests/screens/PostRaceFixture.h"

namespace kiln::test {
namespace {

class PostRaceFiguresTest : public PostRaceTest {};

// Slowest first, in the same order as the fixture's MedalTimes and XPReward, so one index means
// the same medal in each list.
const std::vector<std::int32_t> kMedals{59000, 58000, 57000};  // bronze, silver, gold

TEST_F(PostRaceFiguresTest, MedalForTrackTimeAsksEachThresholdBeforeTheNext) {
    struct Case {
        std::int32_t time, qualifying;
        std::vector<std::int32_t> medals;
        Medal medal;
    };
    // A time equal to a threshold earns that medal, as 59000 does for bronze. With only two
    // thresholds the result is no medal at all, although 56000 beats both of them.
    const Case cases[] = {
        {59500, 60000, kMedals, Medal::None},
        {59000, 60000, kMedals, Medal::Bronze},
        {58000, 60000, kMedals, Medal::Silver},
        {56000, 60000, kMedals, Medal::Gold},
        {59500, 0, kMedals, Medal::Bronze},  // no qualifying time: slower than bronze still gets bronze
        {56000, 60000, {59000, 58000}, Medal::None},  // two times: no gold step to read
        {56000, 60000, {}, Medal::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResultsDisplayView::MedalForTrackTime(c.time, c.medals, c.qualifying), c.medal) << c.time;
    }
}

TEST_F(PostRaceFiguresTest, TheResultsPanelPicksItsStatesFromTheRunAndTheComparison) {
    struct Case {
        RaceType type;
        std::int32_t finish, comparison;
        std::string header, result, previous;
        bool deltaShown, deltaFaster;
        std::int32_t previousTime;
    };
    const std::int32_t legend = 56000;
    // 55000 beats the legend of 56000 and so is a record in a campaign race, while the same times
    // in a daily race give only a personal best. Equalling the comparison time (58000) shows a
    // delta that does not count as faster and hides the previous time. 61000 misses qualifying, so
    // the previous time shown is the 60000 that was needed.
    const Case cases[] = {
        {RaceType::Campaign, -1, 58000, "HEADER_LAP_ENDED", "", "", false, false, -1},
        {RaceType::Campaign, 55000, -1, "HEADER_FINISH_RUN_ENDED", "State_NewWR", "State_Hidden", false, false, -1},
        {RaceType::Campaign, 55000, 57000, "HEADER_FINISH_RUN_ENDED", "State_NewWR", "State_OldPBBlue", true, true, 57000},
        {RaceType::Campaign, 58000, 58000, "HEADER_FINISH_RUN_ENDED", "State_Finish", "State_Hidden", true, false, -1},
        {RaceType::Campaign, 61000, -1, "HEADER_FINISH_RUN_ENDED", "State_Finish", "State_DidNotQualify", false, false, 60000},
        {RaceType::Campaign, 57500, 58000, "HEADER_FINISH_RUN_ENDED", "States_NewPB", "State_OldPBGrey", true, true, 58000},
        {RaceType::Daily, 55000, 57000, "HEADER_FINISH_RUN_ENDED", "States_NewPB", "State_OldPBGrey", true, true, 57000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finish);
        // A new view for each case, so a state left unset reads as an empty string and not as the
        // state of the case before.
        auto* view = MakeViewOf<ResultsDisplayView>("Results");
        view->Setup("", c.type, 0, "Track", c.finish, 50, -1, c.comparison, 40, -1, Qualifying, kMedals, legend);
        EXPECT_EQ(view->HeaderStringId, c.header);
        EXPECT_EQ(view->_resultPlayablesController.Current, c.result);
        EXPECT_EQ(view->_previousResultPlayablesController.Current, c.previous);
        EXPECT_EQ(view->DeltaShown, c.deltaShown);
        // The direction of the delta is compared only where a delta is shown.
        if (c.deltaShown) {
            EXPECT_EQ(view->DeltaFaster, c.deltaFaster);
        }
        EXPECT_EQ(view->PreviousTime, c.previousTime);
        if (c.finish < 0) {
            EXPECT_EQ(view->FinishTime, -1);  // nothing else is touched
        }
        engine::Object::DestroyImmediate(view->gameObject());
    }
}

TEST_F(PostRaceFiguresTest, TheTallyCountsNewMedalsAndTheRaceTimeAgainstTheStoredTime) {
    const TitleData::Track& track = *title.FindTrack(Track);
    struct Case {
        std::int32_t initial, now;
        std::array<std::int32_t, 3> medals;
        std::int32_t points;
        std::string state;
    };
    // Medal points are paid only for medals the stored time had not reached: 58500 already had
    // bronze, so 56500 adds 20 for silver and 30 for gold. The race time points compare with the
    // stored time, (58500 - 56500) * 0.01 = 20, and turn negative for a slower run: 57500 to 58500
    // gives -10.
    const Case cases[] = {
        {-1, 57500, {10, 20, 0}, 25, "State_FirstPersonalBest"},  // floor(2500 * 0.01)
        {58500, 56500, {0, 20, 30}, 20, "State_PersonalBest"},
        {57500, 58500, {0, 0, 0}, -10, "State_SessionBest"},
        {-1, -1, {0, 0, 0}, 0, "State_NoTime"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        MenuState::UnseenRewardState unseen;
        unseen.InitialTrackTime = c.initial;
        unseen.NewTrackTime = c.now;
        const TallyFigures figures = TallyFigures::Compute(title, track, unseen);
        EXPECT_EQ(figures.MedalRewards, c.medals);
        EXPECT_EQ(figures.RaceTimePoints, c.points);
        auto* view = MakeViewOf<SessionTallyView>("Tally");
        view->SetupRaceTimes(c.initial, c.now, Qualifying, figures.RaceTimePoints, figures.MedalRewards);
        EXPECT_EQ(view->_raceTimeLineItem._contentPlayablesController.Current, c.state);
        // A loss or a zero is shown without animation, so -10 and 0 both expect false.
        EXPECT_EQ(view->_raceTimeLineItem.ShouldAnimate, c.points > 0);
        // With no stored time the run is measured against qualifying: 57500 - 60000 = -2500.
        if (c.initial < 0 && c.now > 0) {
            EXPECT_EQ(view->_raceTimeLineItem.DeltaTime, c.now - Qualifying);
        }
        engine::Object::DestroyImmediate(view->gameObject());
    }
}

TEST_F(PostRaceFiguresTest, TheRewardSummaryStepsBackOneLevelWhenTheRunCrossedIt) {
    MenuState::UnseenRewardState unseen;
    unseen.InitialXP = 150;
    unseen.NewXP = 260;
    unseen.InitialRewardedPlayerLevel = 2;
    RewardSummaryFigures figures = RewardSummaryFigures::Compute(title, unseen);
    // At 100 XP a level, 260 XP is level 3 with 60 points into it, which leaves 40 to the next.
    // 260 - 150 gives the 110 earned, and the one level above the rewarded level 2 pays 25.
    EXPECT_EQ(figures.Level, 3);
    EXPECT_EQ(figures.DriverPointsToNextLevel, 40);
    EXPECT_EQ(figures.DriverPointsEarned, 110);
    EXPECT_EQ(figures.LevelUpRewardPremiumCurrency, 25);
    // Live (not a template), so its routine runs.
    auto* view = engine::GameObject::Create<engine::RectTransform>("Summary")->AddComponent<RewardSummaryView>();
    view->Setup(figures);
    EXPECT_TRUE(view->DidLevelUp());
    // The view starts from where the player stood before the run: 150 XP is level 2 with 50
    // points. It then has to fill that level and go on to 60 points in level 3.
    EXPECT_EQ(view->LevelText, 2);
    EXPECT_FLOAT_EQ(view->DriverPointsCounter, 50.0f);
    EXPECT_EQ(view->DriverPointsTarget(), 60);

    // A level rewarded before gives no bonus.
    unseen.InitialRewardedPlayerLevel = 3;
    EXPECT_EQ(RewardSummaryFigures::Compute(title, unseen).LevelUpRewardPremiumCurrency, 0);

    // Skipping snaps everything to its end and ends the sequence.
    bool levelUp = false;
    bool ended = false;
    // The level-up callback calls ResumeSequence itself. Both callbacks capture locals by
    // reference, so the view is destroyed before this test returns.
    view->AnimateRewards([&](std::int32_t) { levelUp = true; view->ResumeSequence(); }, [&] { ended = true; });
    view->SkipSequence();
    // The routine moves only when frames run, so the end values are read after a few of them.
    Frames(5);
    EXPECT_TRUE(levelUp);
    EXPECT_TRUE(ended);
    EXPECT_EQ(view->LevelText, 3);
    EXPECT_FLOAT_EQ(view->DriverPointsCounter, 60.0f);
    // 60 of the 100 points of level 3.
    EXPECT_FLOAT_EQ(view->DeltaSlider, 0.6f);
    engine::Object::DestroyImmediate(view->gameObject());
}

TEST_F(PostRaceFiguresTest, TheMedalLineHidesWhatTheRunDidNotReach) {
    // No comparison time: no best flag, the run compares with qualifying, a success bar.
    MedalLineFigures first = MedalLineFigures::Compute(-1, -1, 58000, true, -1, 56000, Qualifying, kMedals);
    EXPECT_FALSE(first.PersonalBestFlagShown);
    EXPECT_TRUE(first.RunFlagShown);
    EXPECT_EQ(first.RunPreviousTime, Qualifying);
    EXPECT_TRUE(first.DeltaSuccess);
    EXPECT_EQ(first.DeltaStart, Qualifying);
    EXPECT_EQ(first.DeltaEnd, 58000);
    EXPECT_FALSE(first.RecordMode);
    EXPECT_FALSE(first.RecordFlagShown);

    // Slower than qualifying: no run flag, no bar.
    MedalLineFigures slow = MedalLineFigures::Compute(58000, 58000, 61000, false, -1, 56000, Qualifying, kMedals);
    EXPECT_FALSE(slow.RunFlagShown);
    EXPECT_EQ(slow.DeltaStart, -1);
    EXPECT_FALSE(slow.DeltaSuccess);

    // Gold or better: record mode with the record flag; a ghost slower than gold stays hidden.
    MedalLineFigures gold = MedalLineFigures::Compute(56500, 57500, 56500, true, 57500, 56000, Qualifying, kMedals);
    EXPECT_TRUE(gold.RecordMode);
    EXPECT_TRUE(gold.RecordFlagShown);
    EXPECT_FALSE(gold.GhostFlagShown);

    // Four start and end pairs with gaps of 10 between them. 59500 lies halfway from qualifying
    // (60000) to bronze (59000), so it lands halfway from 100 to 200, at 150. A time slower than
    // qualifying gives 0, and the record time itself gives the far end, 500.
    const MedalLineLayout layout{100, 200, 210, 300, 310, 400, 410, 500};
    EXPECT_FLOAT_EQ(MedalLineXOffsetForTime(59500, Qualifying, kMedals, 56000, layout), 150.0f);
    EXPECT_FLOAT_EQ(MedalLineXOffsetForTime(61000, Qualifying, kMedals, 56000, layout), 0.0f);
    EXPECT_FLOAT_EQ(MedalLineXOffsetForTime(56000, Qualifying, kMedals, 56000, layout), 500.0f);
}

}  // namespace
}  // namespace kiln::test

namespace kiln::test {
namespace {

TEST_F(PostRaceFiguresTest, RewardWidgetsShowProgressRankAndConsume) {
    // Progress since last seen: 1,550 m is 1.5 km or 0.9 mi; none without progress.
    EXPECT_FLOAT_EQ(*ChallengeProgressDelta(0, 1550, true, false), 1.5f);
    EXPECT_FLOAT_EQ(*ChallengeProgressDelta(0, 1550, true, true), 0.9f);
    EXPECT_FLOAT_EQ(*ChallengeProgressDelta(2, 5, false, false), 3.0f);
    EXPECT_FALSE(ChallengeProgressDelta(5, 5, false, false).has_value());

    auto* object = engine::GameObject::Create("Widgets");
    auto* stacker = object->AddComponent<RewardStacker>();
    const std::vector<std::int32_t> points{10, 20, 30};
    struct Case {
        std::int32_t best;
        int position;
    };
    // Legend 56000, gold 57000, silver 58000, bronze 59000, qualifying 60000.
    for (const Case& c : {Case{55000, 0}, Case{-1, 5}, Case{57000, 1}, Case{59500, 4}}) {
        stacker->SetupMedals(56000, c.best, 5, Qualifying, kMedals, points);
        EXPECT_EQ(stacker->PersonalBestSiblingIndex, c.position) << c.best;
    }
    // Set up again because the loop left the stacker with a best of 59500.
    stacker->SetupMedals(56000, 57000, 5, Qualifying, kMedals, points);
    EXPECT_EQ(stacker->_panels[1]._playablesController.Current, "State_Completed");  // equal to gold
    EXPECT_EQ(stacker->_panels[0]._playablesController.Current, "State_Idle");
    EXPECT_FALSE(stacker->_panels[0].PointsShown);
    // The panels run from the best time down while the points run from bronze up, so panel 1,
    // gold, takes the last entry, 30. Silver is panel 2 for the same reason.
    EXPECT_EQ(stacker->_panels[1].Points, 30);
    stacker->AddMedalChallenge(Medal::Silver);
    EXPECT_EQ(stacker->_panels[2]._challengeStatePlayablesController.Current, "State_Challenge");

    auto* reward = object->AddComponent<RewardWidget>();
    int consumed = 0;
    reward->Consume([&] { ++consumed; });  // no player: logged, nothing kept
    reward->OnAnimationEvent("Event_Consumed");
    EXPECT_EQ(consumed, 0);
    // The controller is optional; once it holds a value, Consume plays its state and keeps the
    // action until the consumed event arrives.
    reward->_playablesController.emplace();
    reward->Consume([&] { ++consumed; });
    EXPECT_EQ(reward->_playablesController->Current, "State_Consume");
    // Another event must leave the waiting action alone; only Event_Consumed runs it, so the count
    // reaches 1 and not 2.
    reward->OnAnimationEvent("Event_Other");
    reward->OnAnimationEvent("Event_Consumed");
    EXPECT_EQ(consumed, 1);
    reward->Setup("icon", "thumb", 5, true, false);  // forgets the pending action
    reward->OnAnimationEvent("Event_Consumed");
    EXPECT_EQ(consumed, 1);
    EXPECT_EQ(reward->_playablesController->Current, "Transition_Replace");

    // The currency code becomes part of both the thumbnail path and the string id.
    const RewardViewFigures panel = RewardViewFigures::For("EC", 50);
    EXPECT_EQ(panel.Thumbnail, "UI-Rewards/Thumbnail_StoreCurrencyEC_256");
    EXPECT_EQ(panel.RewardStringId, "CURRENCY_EC_X");
    // The stacker and the reward widget sit on the same object, so this removes both.
    engine::Object::DestroyImmediate(object);
}

}  // namespace
}  // namespace kiln::test

namespace kiln::test {
namespace {

TEST_F(PostRaceFiguresTest, TheRankedListKeepsTopRatedPlayersInTimeOrder) {
    RankedPlayerList list;
    list.AddTime(57000, 95, "me", "Me");
    list.AddTime(56000, 92, "other", "Other");
    list.AddTime(58000, 89, "low", "Low");  // below 90: never listed
    ASSERT_EQ(list.Players().size(), 2u);
    EXPECT_EQ(list.Players()[0].Id, "other");
    // Entries added from a time carry no server rank, and the largest integer marks that.
    EXPECT_EQ(list.Players()[1].ServerRank, std::numeric_limits<std::int32_t>::max());
    // The player's entry is replaced, not added twice.
    list.AddTime(55000, 97, "me", "Me");
    ASSERT_EQ(list.Players().size(), 2u);
    EXPECT_EQ(list.Players()[0].Id, "me");
    // Ranks count from zero. The list is now me at 55000 and other at 56000, so 55500 falls
    // between them at 1. On a tie with 56000 the last argument decides: true ranks ahead of the
    // equal entry, false does not, and a time ahead of nobody gives -1. A listed id gets the
    // position of its own entry whatever time is passed, so "me" is 0 even with 60000.
    EXPECT_EQ(list.CalculateRank(55500, 95, "", false), 1);
    EXPECT_EQ(list.CalculateRank(56000, 95, "", true), 1);
    EXPECT_EQ(list.CalculateRank(56000, 95, "", false), -1);
    EXPECT_EQ(list.CalculateRank(54000, 89, "", false), -1);  // rated below 90
    EXPECT_EQ(list.CalculateRank(60000, 95, "me", false), 0);
}

}  // namespace
}  // namespace kiln::test

namespace kiln::test {
namespace {

TEST_F(PostRaceFiguresTest, TheSkillRatingLineGivesThePlayerOnlyTheFirstPanelTheBestReaches) {
    SkillRatingLineInputs in;
    in.PlayerId = "me";
    in.QualifyingTime = Qualifying;
    // Entry c belongs to rating 100 - c, so rating 70 is entry 30: 50000 + 50 * 30 = 51500.
    for (int c = 0; c < 100; ++c) in.Percentiles.push_back(50000 + 50 * c);  // 50000 .. 54950
    in.RankRewards = {1, 2, 3};
    in.RewardTiers = {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 60};
    // Rating 80 needs 51000, which 51200 misses, so 70 is the first bucket it reaches.
    in.PersonalBest = 51200;  // reaches the rating-70 bucket (51500) first
    RankedPlayerList none;
    const auto segments = BuildSkillRatingSegments(in, none);
    // Three empty rank panels, the legend, nine buckets and the qualifying panel.
    ASSERT_EQ(segments.size(), 3u + 1u + 9u + 1u);
    EXPECT_FALSE(segments[0].Shown());
    EXPECT_EQ(segments[3].Rating, 100);  // no top-rated players: panel 0 is the legend
    EXPECT_EQ(segments[3].AlternateRewardValue, 3);
    int players = 0;
    // The best also beats the times of the buckets below 70, so the count shows that those do not
    // get the player as well.
    for (const auto& segment : segments) players += segment.IsPlayerSegment ? 1 : 0;
    EXPECT_EQ(players, 1);
    // Index 3 is the legend, followed by the buckets for 90, 80 and 70, which puts rating 70 at 3
    // + 3.
    EXPECT_TRUE(segments[3 + 3].IsPlayerSegment);  // rating 70 at 51500
    EXPECT_EQ(segments[3 + 3].Rating, 70);
    EXPECT_EQ(segments.back().Time, Qualifying);
    EXPECT_EQ(segments.back().RewardAmount, 5);

    // With a top-rated player the legend panel is empty.
    RankedPlayerList top;
    top.AddTime(49000, 99, "other", "Other");
    const auto ranked = BuildSkillRatingSegments(in, top);
    EXPECT_TRUE(ranked[0].Shown());
    // The top rank reward, 3, moves from the legend panel to the first rank panel, so it is not
    // offered twice.
    EXPECT_EQ(ranked[0].AlternateRewardValue, 3);
    EXPECT_FALSE(ranked[3].Shown());
}

}  // namespace
}  // namespace kiln::test
