/*
 * Checks the player medals page by letting it clone a recording block and then reading back the
 * calls that clone received. The fixture wires one controller to one view, a title with a silver
 * lock on usa_t1, and a player with a silver in both campaign tiers. A test either hands the medal
 * counts to AddReigons itself or runs BeforeTransitionIn, which builds the page from the same
 * sources; a block is read only after one of the two has run.
 */
#include <gtest/gtest.h>

#include "data/MenuState.h"
#include "screens/events/PlayerMedals.h"
#include "tests/screens/EventsTestSupport.h"

namespace kiln::test {
namespace {

// Records what the page tells one region block.
class RecordingBlock : public engine::Component, public IRegionRatingBlock {
public:
    // The copy takes the recorded calls along, so the prefab itself has to stay unused for a clone
    // to start with an empty list.
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RecordingBlock>(*this); }
    void Setup(const std::string& regionId, const std::string&, bool isLocked) override {
        calls.push_back("region " + regionId + (isLocked ? " locked" : ""));
    }
    void SetupTier(std::int32_t tierIndex, const std::vector<Medal>&, const std::vector<std::int32_t>&,
                   const std::vector<bool>&, std::int32_t, std::int32_t, const std::string&, std::int32_t current,
                   std::int32_t lockCount, bool isLocked, bool showSkillRating) override {
        // Written as medals held over medals needed, so 7 against a lock of 10 reads "7/10".
        calls.push_back("tier " + std::to_string(tierIndex) + " " + std::to_string(current) + "/" +
                        std::to_string(lockCount) + (isLocked ? " locked" : "") + (showSkillRating ? " rating" : ""));
    }
    void ToggleSkillRating(bool show) override { calls.push_back(show ? "show rating" : "show medals"); }
    std::vector<std::string> calls;
};

class PlayerMedalsTest : public EventsWidgetTest {
protected:
    PlayerMedalsTest() {
        menu.SetSerializer(saves);
        engine::GameObject* templates = engine::GameObject::Create("Templates");
        templates->SetActive(false);
        engine::GameObject* block = engine::GameObject::Create<engine::RectTransform>("Region");
        // The prefab hangs under the inactive Templates object and outside the view, so Block()
        // can find clones only.
        block->transform()->SetParent(templates->transform());
        block->AddComponent<RecordingBlock>();
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>("Medals");
        view = object->AddComponent<PlayerMedalsView>();
        view->_contentPrefab = block;
        view->_contentParent = object->transform();
        // Members are initialised before this body runs, so title already holds the data whose
        // address is handed over here.
        screen.Sources.Title = title.get();
        screen.Sources.Player = &player;
        screen.Sources.Menu = &menu;
        screen.SetupInstance(screens, view);
        // Seven tracks with silver or better; usa_t1 needs ten.
        for (const char* tier : {"usa_t0", "usa_t1"}) {
            auto result = std::make_unique<PlayerData::TierResult>("usa", 1);
            result->Medals = {Medal::Silver};
            result->SkillRatings = {50};
            result->LockStates = {false};
            player.MutableTierResults().insert_or_assign(tier, std::move(result));
        }
    }

    static std::unique_ptr<TitleData> Title() {
        return EventTitle("RM", [](TitleData::Fields& fields) {
            fields.TierData.at("usa_t1").MedalLockType = Medal::Silver;
            fields.TierData.at("usa_t1").MedalLockCount = 10;
            TitleData::TitleParameters parameters;
            parameters.XPPerLevel = 1000;
            fields.Parameters = parameters;
        });
    }
    // Gives the first block below the view, or null while the page has built none.
    RecordingBlock* Block() {
        auto blocks = view->gameObject()->GetComponentsInChildren<RecordingBlock>(true);
        return blocks.empty() ? nullptr : blocks.front();
    }

    std::unique_ptr<TitleData> title = Title();
    PlayerData player;
    MenuState menu;
    std::shared_ptr<CountingSerializer> saves = std::make_shared<CountingSerializer>(true);
    NoScreenManager screens;
    PlayerMedalsView* view = nullptr;
    // Declared last and so destroyed first, while the title, player, menu and screen manager it
    // was given still exist.
    PlayerMedalsController screen;
};

TEST_F(PlayerMedalsTest, OnlyCampaignRegionsWithEachTiersLock) {
    // The counts go by medal and usa_t1 is locked on silver, so the middle figure applies: 7 of 10
    // leaves it locked. usa_t0 has no lock and reports 0/0.
    screen.AddReigons(*title, {9, 7, 2}, [&](const std::string& tierId) {
        return player.TierResults().at(tierId).get();
    });
    ASSERT_EQ(view->BlockCount(), 1u);  // the event region has no block
    EXPECT_EQ(Block()->calls, (std::vector<std::string>{"region usa", "tier 0 0/0", "tier 1 7/10 locked"}));
}

TEST_F(PlayerMedalsTest, TheToggleSavesOnlyAChange) {
    screen.BeforeTransitionIn();
    screen.OnSkillRatingToggled(true);
    // Passing the same value again must neither change the flag nor save, so the count stays at 1.
    screen.OnSkillRatingToggled(true);
    EXPECT_TRUE(menu.ShowTrackSkillRating);
    EXPECT_EQ(saves->Saves, 1);
    EXPECT_EQ(Block()->calls.back(), "show rating");
}

TEST_F(PlayerMedalsTest, AnotherPlayersLevelComesFromTheirExperience) {
    engine::GameObject* levelObject = engine::GameObject::Create("Level");
    view->_driverLevel = levelObject->AddComponent<LocalisedText>();
    backend::PlayerLeaderboardEntry entry;
    entry.PlayFabId = "rival";
    entry.DisplayName = "Rival";
    entry.StatValue = 2500;
    XPLeaderboardResult row;
    row.Set(entry, "", false);
    // The row is passed by pointer and has to stay alive through BeforeTransitionIn.
    screen.LeaderboardResult = &row;
    screen.BeforeTransitionIn();
    // 2500 / 1000 gives two full levels, and levels count from one, so the first parameter is 3.
    EXPECT_EQ((*view->_driverLevel->Parameters())[0], 3.0f);  // 1000 XP a level
}

}  // namespace
}  // namespace kiln::test
