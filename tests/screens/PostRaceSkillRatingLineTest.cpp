#include <gtest/gtest.h>

#include "data/MenuState.h"
#include "engine/assets/AssetSystem.h"
#include "screens/postrace/PostRaceRoot.h"
#include "screens/postrace/ProgressionLines.h"
#include "tests/screens/EventsTestSupport.h"
#include "ui/views/UIView.h"

namespace kiln::test {
namespace {

// The daily track "d1" while its event runs: percentile i needs 50 000 + 100 i
// ms (rating 100 − i), and two top-rated players hold ranks 0 and 1.
class PostRaceSkillRatingLineTest : public EventsWidgetTest {
protected:
    PostRaceSkillRatingLineTest() {
        TitleData::SetServerClock([] { return engine::DateTime(2020, 1, 1, 12, 0, 0, engine::DateTimeKind::Utc); });
        TitleData::StatisticData statistic;
        statistic.Name = "d1";
        statistic.Size = 1500;
        statistic.Percentiles = std::vector<std::int32_t>();
        for (int i = 0; i < 100; ++i) statistic.Percentiles->push_back(50000 + 100 * i);
        title->FindTrack("d1")->SetStatisticData(&statistic);
        SetGhosts(*title, "d1", {{"ace", 50500, 95}, {"pro", 50800, 92}});
        data.Title = title.get();
        data.Menu = &menu;
        data.PlayerId = "me";
        data.PlayerDisplayName = "Me";
        view = engine::GameObject::Create<engine::RectTransform>("Line")->AddComponent<PostRaceSkillRatingProgressionLineView>();
    }
    ~PostRaceSkillRatingLineTest() override { TitleData::SetServerClock(nullptr); }

    void Run(std::int32_t time, std::int32_t personalBest = -1) {
        menu.StartRaceSession("d1", RaceType::Daily, personalBest);
        menu.ActiveRaceSession->SetNewLapTime(time);
        PostRaceSkillRatingProgressionLineController::SetupView(*view, data);
    }
    const PostRaceSkillRatingProgressionLineView::ShownSegment* PlayerPanel() const {
        for (const auto& shown : view->ActiveTimelineSegments()) {
            if (shown.Segment.IsPlayerSegment) return &shown;
        }
        return nullptr;
    }
    const PostRaceSkillRatingProgressionLineView::ShownSegment& At(std::size_t i) const {
        return view->ActiveTimelineSegments()[i];
    }

    std::unique_ptr<TitleData> title = EventTitle("EC", [](TitleData::Fields& fields) {
        fields.DailyRaceSchedule->find("event_daily")->second.EndDateUTC = "2099-01-01T00:00:00Z";
    });
    MenuState menu;
    PostRaceData data;
    PostRaceSkillRatingProgressionLineView* view = nullptr;
};

TEST_F(PostRaceSkillRatingLineTest, AFirstRunBelowTheTopPlayersTakesItsRatingBucketAndSitsBetweenItsNeighbours) {
    Run(52450);  // rating 75: reaches the rating-70 bucket (53 000) first
    // Two ranked players, nine buckets and the qualifying panel; the empty
    // rank panels and the legend panel (there are top players) are not shown.
    ASSERT_EQ(view->ActiveTimelineSegments().size(), 2u + 9u + 1u);
    EXPECT_EQ(view->ActiveRankSegmentCount(), 2);
    for (std::size_t i = 1; i < view->ActiveTimelineSegments().size(); ++i) {
        EXPECT_LT(At(i - 1).Time, At(i).Time) << i;  // fastest first
        EXPECT_LT(At(i).Left, At(i - 1).Left) << i;  // and on the right
    }
    const auto* panel = PlayerPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Segment.Rating, 70);
    // Its daily reward is the tier of its rating (70 / 10 = tier 7), with no rank reward.
    EXPECT_EQ(panel->Segment.CurrencyId, "CURRENCY_EC_X");
    EXPECT_EQ(panel->Segment.RewardAmount, 80);
    EXPECT_EQ(panel->Segment.AlternateRewardValue, 0);

    // The run flag lies between the 80 and 70 buckets, in proportion.
    EXPECT_TRUE(view->CurrentRunFlag.Shown());
    const auto& seventy = At(4);
    const auto& eighty = At(3);
    ASSERT_EQ(seventy.Time, 53000);
    EXPECT_FLOAT_EQ(view->CurrentRunFlag.X, seventy.Left + 0.55f * (eighty.Left - seventy.Left));
    // No previous best: its flag is hidden, the bar runs from the qualifying end and is a success.
    EXPECT_FALSE(view->PersonalBestFlag.Shown());
    EXPECT_TRUE(view->DeltaSuccess);
    EXPECT_FLOAT_EQ(view->DeltaBarX, At(view->ActiveTimelineSegments().size() - 1).Left);
    EXPECT_FLOAT_EQ(view->DeltaBarX + view->DeltaBarWidth, view->CurrentRunFlag.X);
    EXPECT_FLOAT_EQ(view->ScrollCentreX, view->CurrentRunFlag.X);
    EXPECT_EQ(view->CurrentRunFlag.SkillRating.SkillRating, 75);
    EXPECT_EQ(view->CurrentRunFlag.SkillRating.Rank, -1);  // rated below 90: never ranked
}

TEST_F(PostRaceSkillRatingLineTest, ATopRatedRunTakesItsRankPanelAndNoRatingBucket) {
    Run(50600);  // rating 94, between the two top players
    const auto* panel = PlayerPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->Segment.RankSegment);
    EXPECT_EQ(panel->Rank, 1);
    EXPECT_EQ(view->ActiveRankSegmentCount(), 3);
    // The rank rewards run last rank first: rank 1 of five gets the fourth.
    EXPECT_EQ(panel->Segment.AlternateRewardValue, 20);
    int players = 0;
    for (const auto& shown : view->ActiveTimelineSegments()) players += shown.Segment.IsPlayerSegment ? 1 : 0;
    EXPECT_EQ(players, 1);
    // The flag stands on its own rank panel, whose rank it carries.
    EXPECT_EQ(view->CurrentRunFlag.SkillRating.Rank, 1);
    EXPECT_FLOAT_EQ(view->CurrentRunFlag.X, At(1).Left);
}

TEST_F(PostRaceSkillRatingLineTest, AnImprovedBestLeavesTheOldBestBetweenTheNewOneAndTheNextPlayer) {
    Run(50600, 50700);  // 94 now, 93 before: both between ace and pro
    EXPECT_TRUE(view->DeltaSuccess);
    EXPECT_TRUE(view->PersonalBestFlag.Shown());
    EXPECT_EQ(view->PersonalBestFlag.Time, 50700);
    EXPECT_EQ(view->PersonalBestFlag.DeltaShown, false);
    // The old best is slower than the new one: it shows no rating of its own.
    EXPECT_FALSE(view->PersonalBestFlag.SkillRatingShown);
    EXPECT_EQ(view->CurrentRunFlag.SkillRating.Rank, 1);
    // Halfway between the player's new panel (50 600) and pro's (50 800).
    EXPECT_FLOAT_EQ(view->PersonalBestFlag.X, (At(2).Left + At(1).Left) * 0.5f);
    EXPECT_GT(view->CurrentRunFlag.X, view->PersonalBestFlag.X);
    EXPECT_FLOAT_EQ(view->DeltaBarX, view->PersonalBestFlag.X);
    EXPECT_FLOAT_EQ(view->DeltaBarX + view->DeltaBarWidth, view->CurrentRunFlag.X);
}

TEST_F(PostRaceSkillRatingLineTest, WithoutARunningEventTheLineShowsNoRewardsAndNoRanks) {
    TitleData::SetServerClock([] { return engine::DateTime(2100, 1, 1, 0, 0, 0, engine::DateTimeKind::Utc); });
    Run(50600);
    ASSERT_FALSE(view->ActiveTimelineSegments().empty());
    for (const auto& shown : view->ActiveTimelineSegments()) {
        EXPECT_TRUE(shown.Segment.CurrencyId.empty());
        EXPECT_EQ(shown.Segment.RewardAmount, 0);
    }
    // No rank rewards: no rank panels, so the player's best is a rating bucket.
    EXPECT_EQ(view->ActiveRankSegmentCount(), 0);
    EXPECT_EQ(view->CurrentRunFlag.SkillRating.Rank, -1);
    ASSERT_NE(PlayerPanel(), nullptr);
    EXPECT_EQ(PlayerPanel()->Segment.Rating, 90);
}

TEST_F(PostRaceSkillRatingLineTest, TheLineLoadsFromContentAndSetsUpItsAuthoredPanels) {
    RegisterUIViewComponents();
    RegisterPostRaceTypes();
    engine::AssetSystem assets(KILN_CONTENT_DIR);
    auto handle = assets.LoadAssetAsync<PostRaceSkillRatingProgressionLineController>(
        "UI/PostRace/PostRaceSkillRatingProgressionLine");
    PostRaceSkillRatingProgressionLineController* loaded = handle.WaitForCompletion();
    std::string logged;
    for (const engine::LogLine& line : capture.Lines()) logged += line.Message + "\n";
    ASSERT_NE(loaded, nullptr) << logged;
    ASSERT_TRUE(loaded->_viewObject);
    auto* authored = dynamic_cast<PostRaceSkillRatingProgressionLineView*>(loaded->_viewObject.Get());
    ASSERT_NE(authored, nullptr);
    // Enough panels for the five rank rewards and the legend, nine buckets and qualifying.
    ASSERT_EQ(authored->_rankSegments.size(), 5u);
    ASSERT_EQ(authored->_timelineSegments.size(), 11u);
    for (const auto& segment : authored->_timelineSegments) ASSERT_TRUE(segment);

    menu.StartRaceSession("d1", RaceType::Daily, -1);
    menu.ActiveRaceSession->SetNewLapTime(52450);
    PostRaceSkillRatingProgressionLineController::SetupView(*authored, data);
    // Panel 0 (the legend) is empty with top players; the buckets show their times.
    EXPECT_FALSE(authored->_timelineSegments[0]->gameObject()->activeSelf());
    EXPECT_TRUE(authored->_timelineSegments[1]->gameObject()->activeSelf());
    EXPECT_EQ(authored->_timelineSegments[1]->Time, 51000);
    EXPECT_TRUE(authored->_rankSegments[1]->gameObject()->activeSelf());
    EXPECT_FALSE(authored->_rankSegments[2]->gameObject()->activeSelf());
}

}  // namespace
}  // namespace kiln::test
