/*
 * Builds the rating widgets on bare game objects, with no authored prefab, and checks what each
 * Setup leaves visible: the active clip, the sprite, the colour entry or the text parameters. Data
 * goes one way, from a table row or a literal call through Setup into public fields and getters
 * that the test reads back. The tables reuse one widget for all their rows, so a row can see what
 * the row before it left behind. Only the tier card's unlock needs frames to pass; the other
 * checks read the widget straight after the call.
 */
#include <gtest/gtest.h>

#include "engine/ui/Graphic.h"
#include "screens/events/RatingWidgets.h"
#include "tests/screens/EventsTestSupport.h"

namespace kiln::test {
namespace {

// Keeps the badge builder and its one-line summary together, because the badge, tier card and race
// target tests all compare badges.
class RatingWidgetsTest : public EventsWidgetTest {
protected:
    // Clips are compared by name, so a state renamed here must also change in the expected strings
    // below.
    const std::vector<std::string> kBadgeStates = {"State_Default", "State_Locked", "State_Medal", "State_SkillRating",
                                                   "State_SkillRating_Legend"};

    // Every sprite has its own name, so a wrong choice shows up in the comparison. The list sizes
    // are limits under test: with three rank sprites, ranks 0 to 2 have a picture and rank 3 falls
    // back to the rating.
    SkillRatingWidget* Badge(const std::string& objectName = "Badge") {
        engine::GameObject* object = engine::GameObject::Create(objectName);
        engine::GameObject* medal = engine::GameObject::Create<engine::RectTransform>("Medal");
        medal->transform()->SetParent(object->transform());
        auto* badge = object->AddComponent<SkillRatingWidget>();
        badge->_playablesController = Player(object, kBadgeStates);
        badge->_medalImage = medal->AddComponent<engine::Image>();
        badge->_medalImages = {Sprite("bronze"), Sprite("silver"), Sprite("gold")};
        badge->_qualifyingImage = Sprite("qualifying");
        badge->_trackLegendImage = Sprite("legend");
        badge->_rankImages = {Sprite("rank0"), Sprite("rank1"), Sprite("rank2")};
        // Eleven entries cover ratings 0 to 100 as 10 - rating / 10 in whole numbers: 100 takes
        // entry 0, 99 and 90 take 1, 89 takes 2 and 0 takes 10.
        badge->_trackSkillRatingColors.resize(11);
        return badge;
    }
    // Joins sprite, colour entry and clip with spaces, so one comparison catches a badge that gets
    // one part right and another wrong.
    static std::string Shown(SkillRatingWidget& badge) {
        return SpriteName(badge._medalImage->sprite()) + " " + std::to_string(badge.ColorIndex()) + " " +
               badge._playablesController->ActiveClipName();
    }
};

// A rating outranks the lock in the medal view: gold with rating 80 shows State_Medal though
// locked, while silver without a rating stays State_Locked and still gets its silver sprite.
TEST_F(RatingWidgetsTest, BadgeShowsMedalRatingRankOrEmpty) {
    struct Case {
        Medal medal;
        int rating, rank;
        bool locked, show;
        const char* expected;  // sprite, colour entry (-1 default), state
    };
    // Row order matters. The two rows without a rating expect "legend" only because the rating 150
    // row before them set that sprite; a row with another sprite in between would change the
    // result.
    const Case cases[] = {
        {Medal::None, 100, -1, false, true, "legend 0 State_SkillRating_Legend"},
        {Medal::None, 99, -1, false, true, "legend 1 State_SkillRating"},
        {Medal::None, 90, -1, false, true, "legend 1 State_SkillRating"},
        {Medal::None, 89, -1, false, true, "legend 2 State_SkillRating"},
        {Medal::None, 0, -1, false, true, "legend 10 State_SkillRating"},
        // A ranked badge takes its rank sprite and the top colour whatever the rating.
        {Medal::None, 50, 0, false, true, "rank0 0 State_SkillRating_Legend"},
        {Medal::None, 92, 2, false, true, "rank2 0 State_SkillRating_Legend"},
        // A rank past the sprites is shown by its rating.
        {Medal::None, 92, 3, false, true, "legend 1 State_SkillRating"},
        // Out of range ratings stay within the colour list.
        {Medal::None, 150, -1, false, true, "legend 0 State_SkillRating_Legend"},
        // No rating: the sprite is left as it was.
        {Medal::None, -1, -1, true, true, "legend -1 State_Locked"},
        {Medal::None, -1, -1, false, true, "legend -1 State_Default"},
        // The medal view: a time on the track shows the medal state, medal or not.
        {Medal::None, 40, -1, false, false, "qualifying -1 State_Medal"},
        {Medal::Gold, 80, -1, true, false, "gold -1 State_Medal"},
        {Medal::Silver, -1, -1, true, false, "silver -1 State_Locked"},
        {Medal::None, -1, -1, false, false, "qualifying -1 State_Default"},
    };
    SkillRatingWidget* badge = Badge();
    for (const Case& c : cases) {
        badge->Setup(c.medal, c.rating, c.rank, c.locked, c.show);
        EXPECT_EQ(Shown(*badge), c.expected) << "rating " << c.rating << " rank " << c.rank << " show " << c.show;
        // Badge() never assigns this part, so the whole table also shows that Setup works without
        // it.
        EXPECT_EQ(badge->_skillRating.Get(), nullptr);
    }
}

// Neither Unlock nor ToggleSkillRating is given the medal or rating, so the badge has to remember
// its last Setup and redraw from that.
TEST_F(RatingWidgetsTest, ToggleAndUnlockRedrawFromTheLastSetup) {
    SkillRatingWidget* badge = Badge();
    badge->Setup(Medal::Bronze, -1, -1, true, true);
    EXPECT_EQ(badge->_playablesController->ActiveClipName(), "State_Locked");
    badge->Unlock();
    EXPECT_EQ(badge->_playablesController->ActiveClipName(), "State_Default");
    // The bronze sprite is checked only now, since the rating view leaves the sprite alone when
    // there is no rating. The clip stays State_Default, which shows that the redraw keeps the
    // earlier unlock.
    badge->ToggleSkillRating(false);
    EXPECT_EQ(Shown(*badge), "bronze -1 State_Default");
}

TEST_F(RatingWidgetsTest, LadderRowStatesAndRewards) {
    engine::GameObject* object = engine::GameObject::Create("Row");
    auto* row = object->AddComponent<SkillRatingStackerPanel>();
    row->_playablesController = Player(object, {"State_Idle", "State_Completed", "State_Owned"});
    engine::GameObject* rewards = engine::GameObject::Create("Rewards");
    row->_rewardPlayablesController = Player(rewards, {"State_One", "State_Two"});
    row->_rewardText = rewards->AddComponent<LocalisedText>();
    engine::GameObject* alternate = engine::GameObject::Create("Alternate");
    row->_alternateRewardText = alternate->AddComponent<LocalisedText>();

    struct Case {
        int personalBest, rank, time;
        bool owned;
        const char* state;
    };
    // An unranked row is completed when a best exists and is no slower than the row's time, so
    // 60000 against 60000 counts and -1 does not. A rank stops that: 59000 at rank 0 stays idle.
    // Owned wins over both.
    const Case cases[] = {
        {59000, -1, 60000, false, "State_Completed"}, {60000, -1, 60000, false, "State_Completed"},
        {61000, -1, 60000, false, "State_Idle"},      {-1, -1, 60000, false, "State_Idle"},
        {59000, 0, 60000, false, "State_Idle"},       {59000, 2, 60000, true, "State_Owned"},
    };
    for (const Case& c : cases) {
        row->Setup(c.personalBest, 80, c.rank, c.time, "CURRENCY_EC", 50, "CURRENCY_EC", 20, "", c.owned);
        EXPECT_EQ(row->_playablesController->ActiveClipName(), c.state) << c.personalBest << " rank " << c.rank;
        EXPECT_TRUE(object->activeSelf());
    }
    // Equal currencies: one text with both amounts.
    EXPECT_EQ((*row->_rewardText->Parameters())[0], 70.0f);
    EXPECT_EQ(row->_rewardPlayablesController->ActiveClipName(), "State_One");

    // Different currencies cannot be added up, so the first text keeps 50, the second names its
    // own currency and the two-reward clip plays.
    row->Setup(-1, 80, -1, 60000, "CURRENCY_EC", 50, "CURRENCY_RM", 20, "", false);
    EXPECT_EQ((*row->_rewardText->Parameters())[0], 50.0f);
    EXPECT_EQ(row->_alternateRewardText->StringId(), "CURRENCY_RM");
    EXPECT_EQ(row->_rewardPlayablesController->ActiveClipName(), "State_Two");
    // A second currency with an amount of 0 counts as no second reward.
    row->Setup(-1, 80, -1, 60000, "CURRENCY_EC", 50, "CURRENCY_RM", 0, "", false);
    EXPECT_EQ(row->_rewardPlayablesController->ActiveClipName(), "State_One");

    // A row without a time is hidden.
    row->Setup(-1, -1, -1, -1, "", 0, "", 0, "", false);
    EXPECT_FALSE(object->activeSelf());
}

// The rounding samples all lie halfway between two centiseconds, and ties go to the even one:
// 12345 is 1234.5 and becomes 1234, while 12355 is 1235.5 and becomes 1236.
TEST_F(RatingWidgetsTest, LineSegmentsRoundToCentisecondsAndMarkTheNextTarget) {
    for (auto [time, rounded] : std::vector<std::pair<int, int>>{{12345, 12340}, {12355, 12360}, {5, 0}, {15, 20}}) {
        EXPECT_EQ(SkillRatingTimelineWidget::RoundTimeToCentiseconds(time), rounded) << time;
    }
    engine::GameObject* object = engine::GameObject::Create("Segment");
    auto* segment = object->AddComponent<SkillRatingTimelineWidget>();
    segment->_playablesController = Player(object, {"State_Idle", "State_Active", "State_Next"});
    struct Case {
        int personalBest, time, rank;
        bool player;
        const char* state;
    };
    // With equal times a ranked segment is next but an unranked one is idle; the unranked one
    // needs a strictly faster best, such as 59990 against 60000. Without a best even rank 0 is
    // idle, and the player's own segment is active although 61000 is slower.
    const Case cases[] = {
        {60000, 60000, 1, false, "State_Next"},  {60000, 60000, -1, false, "State_Idle"},
        {59990, 60000, -1, false, "State_Next"}, {-1, 60000, 0, false, "State_Idle"},
        {61000, 60000, -1, true, "State_Active"},
    };
    for (const Case& c : cases) {
        segment->Setup(c.personalBest, c.time, 50, c.rank, "CURRENCY_EC", 10, "", 0, c.player);
        EXPECT_EQ(segment->_playablesController->ActiveClipName(), c.state) << c.personalBest << " rank " << c.rank;
    }
    // The segment stores the rounded time, so Time can differ from the value passed in by up to 5
    // ms.
    segment->Setup(-1, 12355, 50, -1, "CURRENCY_EC", 10, "", 0, false);
    EXPECT_EQ(segment->Time, 12360);
}

TEST_F(RatingWidgetsTest, TierCardFillsSlotsAndUnlocksOnce) {
    engine::GameObject* object = engine::GameObject::Create("Tier");
    auto* card = object->AddComponent<TierRatingWidget>();
    card->_unlockAnimationDelay = 0.2f;
    card->_lockStatePlayablesController =
        Player(object, {"State_Locked", "State_Unlocked", "State_Unlocked_Challenge", "Transition_LockedToDefault"});
    engine::GameObject* lockText = engine::GameObject::Create("LockText");
    card->_medalLockText = lockText->AddComponent<LocalisedText>();
    SkillRatingWidget* first = Badge("First");
    SkillRatingWidget* second = Badge("Second");
    card->_medalSlots = {first, second};

    // The first three lists run in parallel, one entry per slot: slot 0 gets gold, 95 and
    // unlocked, slot 1 no medal, -1 and locked. The 7 and 10 become the text's parameters in that
    // order.
    card->Setup({Medal::Gold, Medal::None}, {95, -1}, {false, true}, "{0} of {1}", 7, 10, false, true, 0, 0);
    EXPECT_EQ(first->_playablesController->ActiveClipName(), "State_Medal");
    EXPECT_EQ(second->_playablesController->ActiveClipName(), "State_Locked");
    EXPECT_EQ(card->_lockStatePlayablesController->ActiveClipName(), "State_Locked");
    EXPECT_EQ(*card->_medalLockText->Parameters(), (std::vector<float>{7, 10}));
    // The card passes the toggle on to its slots, which redraw without another Setup.
    card->ToggleSkillRating(true);
    EXPECT_EQ(first->_playablesController->ActiveClipName(), "State_SkillRating");

    // These lists have one entry for two slots, so Setup must cope with fewer entries than slots.
    card->Setup({Medal::Gold}, {95}, {false}, "", 10, 10, false, false, 2, 40);
    card->PlayUnlock(nullptr);
    EXPECT_TRUE(card->IsAnimating());
    card->PlayUnlock(nullptr);  // a second call while the first runs does nothing
    EXPECT_EQ(card->_lockStatePlayablesController->ActiveClipName(), "State_Locked");
    // The first four frames must outlast the 0.2 delay yet end before the transition does, and the
    // next four must reach its end. Changing the delay or either frame count can miss that window.
    Frames(4);
    EXPECT_EQ(card->_lockStatePlayablesController->ActiveClipName(), "Transition_LockedToDefault");
    Frames(4);
    EXPECT_FALSE(card->IsAnimating());
    EXPECT_EQ(card->_lockStatePlayablesController->ActiveClipName(), "State_Unlocked_Challenge");
}

TEST_F(RatingWidgetsTest, DifficultyAndMedalLock) {
    engine::GameObject* object = engine::GameObject::Create("Difficulty");
    auto* difficulty = object->AddComponent<TierDifficultyWidget>();
    difficulty->_image = object->AddComponent<engine::Image>();
    difficulty->_difficultyTiers.resize(4);
    difficulty->_difficultyTiers[2].Image = Sprite("hard");
    difficulty->Setup(2);
    EXPECT_EQ(SpriteName(difficulty->_image->sprite()), "hard");
    // Four tiers make 3 the last valid index. Index 4 logs an error and leaves the earlier
    // selection of 2 in place.
    difficulty->Setup(4);
    EXPECT_TRUE(capture.Contains(engine::LogType::Error, "Missing difficulty tier for index 4"));
    EXPECT_EQ(difficulty->SelectedTier(), 2);

    engine::GameObject* lockObject = engine::GameObject::Create("Lock");
    auto* lock = lockObject->AddComponent<MedalLockWidget>();
    lock->_medalLockText = lockObject->AddComponent<LocalisedText>();
    lock->_silverMedalStringId = "LOCK_SILVER";
    lock->_silverSprite = Sprite("silver");
    lock->Setup(Medal::Silver, 7, 10);
    EXPECT_EQ(lock->_medalLockText->StringId(), "LOCK_SILVER");
    EXPECT_EQ((*lock->_medalLockText->Parameters())[1], 10.0f);
    // No sprite belongs to Medal::None, and SpriteName reports that as "none".
    EXPECT_EQ(SpriteName(lock->GetMedalSprite(Medal::None)), "none");
}

TEST_F(RatingWidgetsTest, RaceTargetShowsTheRuleChoice) {
    SkillRatingWidget* badge = Badge();
    CampaignRaceTarget::Display display;
    display.Shown = CampaignRaceTarget::Display::Kind::RatingGhost;
    display.SkillRating = 92;
    display.Rank = 1;
    ShowRaceTarget(*badge, display);
    EXPECT_EQ(Shown(*badge), "rank1 0 State_SkillRating_Legend");
    // Rating 92 and rank 1 are still set from the first display, so this shows that the kind alone
    // decides which of the values is drawn.
    display.Shown = CampaignRaceTarget::Display::Kind::Medal;
    display.Medal = Medal::Silver;
    ShowRaceTarget(*badge, display);
    EXPECT_EQ(Shown(*badge), "silver -1 State_Medal");
}

}  // namespace
}  // namespace kiln::test
