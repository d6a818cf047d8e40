// The menu's own views as authored under content/UI/Menu: each template
// makes its view with the parts the screens reach, and the grids hold a card,
// tier button and track button for everything the shipped title data has.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "engine/assets/AssetSystem.h"
#include "engine/json/Json.h"
#include "engine/storage/Files.h"
#include "frontend/menu/PlayerInfoBar.h"
#include "frontend/menu/screens/MenuScreenRegistration.h"
#include "frontend/menu/screens/MenuScreenViews.h"
#include "frontend/options/OptionsRegistration.h"
#include "frontend/options/VideoDialog.h"
#include "tests/support/AssetTestTypes.h"
#include "ui/dialogs/GenericDialogs.h"
#include "ui/widgets/WidgetTypes.h"

namespace kiln::test {
namespace {

// The shipped title data's tables (each a JSON text inside the file).
engine::Json TitleTable(const char* name) {
    // The file is parsed twice: the outer object first, then the named member, which is itself a
    // string of JSON. Without the second parse the callers would hold one long text and could not
    // walk it row by row.
    const engine::Json file =
        engine::ParseJson(engine::ReadFileText(std::filesystem::path(KILN_CONTENT_DIR) / "backend" / "TitleData.json"));
    return engine::ParseJson(file.at(name).get<std::string>());
}

// A null button answers false, so callers may pass the Get() of a reference nobody filled and see
// a failed expectation instead of a crash. Names are compared exactly.
bool HasState(const PlayablesButton* button, const std::string& state) {
    return button != nullptr && std::any_of(button->_buttonStates.begin(), button->_buttonStates.end(),
                                            [&](const PlayablesButton::ButtonState& each) { return each.Name == state; });
}

class MenuViewsContentTest : public AssetTest {
protected:
    // The types are registered in the constructor so that this is done before a test body loads
    // its first template. The asset root is the content folder itself, so the tests see the
    // authored data and not a copy made for them.
    MenuViewsContentTest() : AssetTest(KILN_CONTENT_DIR) {
        RegisterUIViewComponents();
        RegisterPlayablesComponents();
        RegisterWidgetTypes();
        RegisterDialogTypes();
        RegisterOptionsTypes();
        RegisterMenuScreenTypes();
    }

    template <typename TView>
    TView* Instantiate(const std::string& address) {
        // Loading is asynchronous, so the handle is waited on before its result is read. Null
        // comes back in two cases: the object was not made, which is reported here with its
        // address, or it has no TView component, which is not. Callers therefore assert on the
        // pointer before they use it.
        engine::AssetHandle<engine::GameObject> handle = assetSystem->InstantiateAsync(address);
        handle.WaitForCompletion();
        engine::GameObject* object = handle.Result();
        EXPECT_NE(object, nullptr) << address;
        return object != nullptr ? object->GetComponent<TView>() : nullptr;
    }
};

TEST_F(MenuViewsContentTest, TheInfoBarAndLandingComeWithEveryButtonAndStateTheScreensUse) {
    auto* bar = Instantiate<PlayerInfoBarView>("UI/Menu/PlayerInfoBarView");
    ASSERT_NE(bar, nullptr);
    // The list holds the addresses of the view's fields, which are never null themselves. The
    // dereference in the check is what tests whether the field was filled by the template.
    for (const auto* button : {&bar->BackButton, &bar->HomeButton, &bar->ProfileButton, &bar->OptionsButton,
                               &bar->StoreButton, &bar->ChallengesButton, &bar->TrainingCenterButton}) {
        EXPECT_TRUE(*button);
    }
    // The state name is read from the view and not written out here, so the check ties two
    // authored or coded values together: the name the view will ask for and the states its button
    // has.
    EXPECT_TRUE(HasState(bar->BackButton.Get(), bar->LockedButtonState));
    EXPECT_TRUE(HasState(bar->ChallengesButton.Get(), bar->OpenButtonState));
    EXPECT_TRUE(bar->_challengesNotifyTag && bar->_storeNotifyTag && bar->_rewardChallengesLockPlayablesController &&
                bar->_premiumCurrencyPlayable);
    EXPECT_TRUE(bar->_playerLevelSlider && bar->_levelText && bar->_levelCounter && bar->_premiumCurrencyText &&
                bar->_premiumCurrencyCounter);

    auto* landing = Instantiate<GameModeSelectView>("UI/Menu/GameModeSelectView");
    ASSERT_NE(landing, nullptr);
    ASSERT_TRUE(landing->CampaignWidget() && landing->DailyRaceWidget() && landing->ProCupWidget());
    // Names are checked as well as presence, because two swapped references would pass the null
    // checks above and still send the player to the wrong mode.
    EXPECT_EQ(landing->CampaignButton()->gameObject()->name(), "CampaignButton");
    EXPECT_EQ(landing->DailyRaceWidget()->ObjectName(), "DailyRaceButton");
    EXPECT_EQ(landing->ProCupWidget()->ObjectName(), "ProCupButton");
    EXPECT_TRUE(HasState(landing->CarCustomisationButton.Get(), landing->AttentionButtonState));
    EXPECT_TRUE(HasState(landing->StoreButton.Get(), landing->AttentionButtonState));
}

TEST_F(MenuViewsContentTest, TheGridsHoldEveryRegionTierAndTrackOfTheShippedTitleData) {
    const engine::Json regions = TitleTable("RegionData");
    const engine::Json tiers = TitleTable("TierData");
    const engine::Json tracks = TitleTable("TrackData");
    std::map<std::string, std::size_t> tiersOfRegion;
    // A missing key starts at zero, so three tiers with the same RegionId leave a count of 3. A
    // region without tiers gets no entry and asks nothing of the cards below.
    for (const engine::Json& tier : tiers) ++tiersOfRegion[tier.at("RegionId").get<std::string>()];
    std::map<std::string, std::size_t> tracksOfTier;
    for (const engine::Json& track : tracks) ++tracksOfTier[track.at("TierId").get<std::string>()];

    auto* grid = Instantiate<RegionSelectGridView>("UI/Menu/RegionSelectGridView");
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->LeagueStandingsButton);
    // Cards go by the regions' index, so every region has one, campaign or not.
    ASSERT_GE(grid->_regionWidgets.size(), regions.size());
    // Each card is held against the counts of all regions, not only its own. If one region had 3
    // tiers and another 5, every card would need at least 5 buttons and 5 rating widgets. Spare
    // ones are allowed.
    for (const auto& card : grid->_regionWidgets) {
        ASSERT_TRUE(card);
        for (const auto& [region, count] : tiersOfRegion) {
            EXPECT_GE(card->_buttons.size(), count) << region;
            EXPECT_GE(card->_tierRatingWidgets.size(), count) << region;
        }
        for (const auto& button : card->_buttons) EXPECT_TRUE(button);
    }

    auto* trackGrid = Instantiate<TrackGridSelectView>("UI/Menu/TrackGridSelectView");
    ASSERT_NE(trackGrid, nullptr);
    // One grid serves all tiers, so its buttons must be enough for the tier with the most tracks.
    for (const auto& [tier, count] : tracksOfTier) EXPECT_GE(trackGrid->TrackButtons().size(), count) << tier;
    // One button state set per tier position, each authored on every button.
    EXPECT_GE(trackGrid->_trackButtonStates.size(), 4u);
    for (const TrackButton* button : trackGrid->TrackButtons()) {
        for (const std::string& state : trackGrid->_trackButtonStates) EXPECT_TRUE(HasState(button->_button.Get(), state));
    }

    auto* preview = Instantiate<PreviewRaceView>("UI/Menu/PreviewRaceView");
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->RaceButton);
    auto* info = Instantiate<TrackInfoView>("UI/Menu/CampaignTrackInfoView");
    ASSERT_NE(info, nullptr);
    // These two are asserted because the next lines read through them.
    ASSERT_TRUE(info->SyncWidget && info->_driverName);
    EXPECT_TRUE(info->SyncWidget->_button);
    EXPECT_TRUE(info->_driverName->ScriptedText);
    auto* training = Instantiate<TrainingCenterView>("UI/Menu/TrainingCenterView");
    ASSERT_NE(training, nullptr);
    EXPECT_TRUE(training->CloseButton);
    // This count is exact, unlike the lower bounds of the grids, so adding a training button means
    // changing the test too.
    ASSERT_EQ(training->_buttons.size(), 2u);
    for (const auto& button : training->_buttons) EXPECT_TRUE(button);
    auto* video = Instantiate<VideoView>("UI/Menu/TrainingVideoView");
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->ReplayButton && video->ContinueButton && video->CloseButton);
    EXPECT_TRUE(video->_scrollbar && video->_videoPlayer && video->_videoTarget);
    // The notice is fetched as the general ConfirmDialogView, so its template has to carry that
    // component and fill its header, text and confirm button.
    auto* notice = Instantiate<ConfirmDialogView>("UI/Menu/TrackUnavailableView");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->HeaderText && notice->Text && notice->ConfirmButton);
}

}  // namespace
}  // namespace kiln::test
