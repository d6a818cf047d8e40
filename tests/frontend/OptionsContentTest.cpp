// The options and profile views as authored under content/UI: each template
// makes its view with every part it names, and every text it shows is a
// string id of the localisation table.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/LocalisationData.h"
#include "engine/assets/AssetSystem.h"
#include "engine/containers/OrderedMap.h"
#include "engine/json/Json.h"
#include "engine/storage/Files.h"
#include "engine/ui/Slider.h"
#include "frontend/dialogs/AccountDialogs.h"
#include "frontend/dialogs/SocialDialogs.h"
#include "frontend/options/GameplayOptions.h"
#include "frontend/options/InfoTab.h"
#include "frontend/options/LanguageDialog.h"
#include "frontend/options/OptionsRegistration.h"
#include "frontend/options/OptionsScreen.h"
#include "race/ui/ControlSchemeDesigner.h"
#include "race/ui/GhostOptionsDialog.h"
#include "tests/support/AssetTestTypes.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/GenericLocalisedTextView.h"
#include "ui/views/UIView.h"
#include "ui/widgets/WidgetTypes.h"

namespace kiln::test {
namespace {

class OptionsContentTest : public AssetTest {
protected:
    // Besides registering the types, the constructor loads the string table, because every
    // Instantiate call below looks up text ids in it.
    OptionsContentTest() : AssetTest(KILN_CONTENT_DIR) {
        RegisterUIViewComponents();
        RegisterPlayablesComponents();
        RegisterWidgetTypes();
        RegisterDialogControllerTypes();
        RegisterOptionsTypes();
        std::string text = engine::ReadFileText(std::filesystem::path(KILN_CONTENT_DIR) / "UI" / "Strings.json");
        // A UTF-8 byte order mark at the start of the file is cut off before parsing. Searching
        // backwards from position 0 can only match at position 0, so this is a prefix test, and
        // the same three bytes further on would stay.
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
        strings = engine::ParseJson(text);
    }

    template <typename TView>
    TView* Instantiate(const std::string& address) {
        // Making a view here also checks its texts, so a test that only asks for a view to exist
        // still proves that its string ids are known. The object is tested for null before the
        // walk over its children, which would otherwise go through a null pointer.
        engine::AssetHandle<engine::GameObject> handle = assetSystem->InstantiateAsync(address);
        handle.WaitForCompletion();
        engine::GameObject* object = handle.Result();
        EXPECT_NE(object, nullptr) << address;
        if (object == nullptr) return nullptr;
        for (LocalisedText* text : object->GetComponentsInChildren<LocalisedText>(true)) {
            // A text with an empty id names no entry, so there is nothing to look up and it is
            // passed over.
            if (!text->StringId().empty()) {
                EXPECT_TRUE(strings.contains(text->StringId())) << address << ": " << text->StringId();
            }
        }
        return object->GetComponent<TView>();
    }

    // Filled once per test by the constructor, and read both by Instantiate and directly by the
    // tests that need ids or values.
    engine::Json strings;
};

TEST_F(OptionsContentTest, EveryOptionsAndProfileViewComesWithItsPartsAndKnownTexts) {
    auto* tabs = Instantiate<OptionsTabView>("UI/Options/OptionsTabView");
    ASSERT_NE(tabs, nullptr);
    // Both lists have to be exactly four long, so adding or dropping a tab in the template fails
    // here.
    EXPECT_EQ(tabs->Buttons().size(), 4u);
    EXPECT_EQ(tabs->PlayableButtons().size(), 4u);
    EXPECT_TRUE(tabs->CloseButton && tabs->SyncStatus() != nullptr);

    auto* gameplay = Instantiate<GameplayOptionsView>("UI/Options/GameplayOptionsView");
    ASSERT_NE(gameplay, nullptr);
    EXPECT_TRUE(gameplay->ControlsButton && gameplay->LanguageButton && gameplay->UnitSystemToggle &&
                gameplay->TiersWidget && gameplay->_sfxVolumeValueText && gameplay->_musicVolumeValueText);
    // The sliders take the device settings' volume scale when the view wakes.
    ASSERT_TRUE(gameplay->SFXVolumeSlider && gameplay->MusicVolumeSlider);
    // Whole numbers of this size are exact in a float, so plain equality is enough.
    EXPECT_EQ(gameplay->SFXVolumeSlider->maxValue(), 100.0f);
    EXPECT_EQ(gameplay->MusicVolumeSlider->maxValue(), 100.0f);
    EXPECT_TRUE(gameplay->TiersWidget->_label && gameplay->TiersWidget->_previousButton &&
                gameplay->TiersWidget->_nextButton);

    auto* language = Instantiate<LanguageDialogView>("UI/Options/LanguageDialogView");
    ASSERT_NE(language, nullptr);
    ASSERT_TRUE(language->ScrollRect && language->CloseButton);
    ASSERT_TRUE(language->ScrollRect->_cellTemplate);
    // The widget is looked for on the cell template's own object, since the list shows its rows
    // through this template.
    EXPECT_NE(language->ScrollRect->_cellTemplate->GetComponent<LanguageButtonWidget>(), nullptr);

    auto* info = Instantiate<InfoOptionsView>("UI/Options/InfoOptionsView");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->CreditsButton && info->TOSButton && info->PolicyButton && info->Version);
    EXPECT_NE(Instantiate<UIView>("UI/Options/CreditsView"), nullptr);

    auto* details = Instantiate<PlayerDetailsView>("UI/Dialogs/PlayerDetailsView");
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->ChangeDriverNameButton && details->SkillRatingButton && details->ReportButton &&
                details->_driverName && details->_driverLevel && details->_driverPoints && details->_leagueRank &&
                details->_leagueRating && details->_skillRating && details->_medalsBronze && details->_medalsSilver &&
                details->_medalsGold);
    EXPECT_NE(Instantiate<PlayerProfileView>("UI/Dialogs/PlayerProfileView"), nullptr);
    EXPECT_NE(Instantiate<SocialOptionsView>("UI/Dialogs/SocialOptionsView"), nullptr);
    // Checked last, so that a report raised while making any of the views above fails the test.
    // The reports are printed to show which one it was.
    EXPECT_TRUE(Reports().empty()) << ::testing::PrintToString(Reports());
}

TEST_F(OptionsContentTest, TheGameplayTabsDialogsAndTheErrorOverlayComeWithTheirParts) {
    auto* gameplay = Instantiate<GameplayOptionsView>("UI/Options/GameplayOptionsView");
    ASSERT_NE(gameplay, nullptr);
    EXPECT_TRUE(gameplay->GhostOptionsButton);

    auto* ghosts = Instantiate<GhostOptionsDialogView>("UI/Options/GhostOptionsDialogView");
    ASSERT_NE(ghosts, nullptr);
    EXPECT_TRUE(ghosts->CloseButton && ghosts->GhostVisibilityToggle && ghosts->GhostPersonalBestToggle &&
                ghosts->GhostBrakingVisibilityToggle && ghosts->GhostRacingLineVisibilityToggle &&
                ghosts->GhostOffsetSlider && ghosts->_offsetWarningPanel && ghosts->_ghostOffsetValueText);
    // A stored half second puts the slider at its middle; the warning waits for a move.
    ghosts->Setup(true, false, false, false, 500, true);
    // 500 landing on 0.5 means the two ends of the slider lie equally far from 500 milliseconds.
    // The value 0.5 is exact in binary, so no tolerance is needed.
    EXPECT_EQ(ghosts->GhostOffsetSlider->normalizedValue(), 0.5f);
    EXPECT_FALSE(ghosts->_offsetWarningPanel->activeSelf());
    engine::OrderedMap<std::string, std::string> table;
    // The localisation data takes an ordered map and not JSON, so the table is copied over entry
    // by entry. Every value in the file has to be a string for this.
    for (const auto& [id, value] : strings.items()) table.insert_or_assign(id, value.get<std::string>());
    LocalisationData localisation;
    localisation.AddLocalisationStrings(table);
    // The label is read only after the table is loaded and this pass has gone over the dialog. The
    // stored 500 milliseconds then appear in seconds with two decimals, as 0.50 s.
    localisation.LocaliseTransformHeirarchy(*ghosts->transform(), true);
    EXPECT_EQ(ghosts->_ghostOffsetValueText->text(), "0.50 s");

    auto* overlay = Instantiate<GenericLocalisedTextView>("UI/Dialogs/GenericErrorOverlayView");
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->_text);
    EXPECT_TRUE(Reports().empty()) << ::testing::PrintToString(Reports());
}

// Every shipped layout, the custom slot's included, can be applied as it
// stands: no two of its shown rectangles overlap.
TEST_F(OptionsContentTest, EveryShippedControlLayoutCanBeApplied) {
    auto* designer = Instantiate<ControlSchemeDesignerView>("UI/Options/ControlSchemeDesignerView");
    ASSERT_NE(designer, nullptr);
    ASSERT_TRUE(designer->ApplyButton && designer->CancelButton && designer->_leftContainer &&
                designer->_rightContainer && designer->_brakeContainer && designer->_acceleratorContainer &&
                designer->_acceleratorToggle && designer->_optionsWidget);
    ASSERT_GE(designer->_presets.size(), 2u);
    designer->gameObject()->SetActive(true);
    // The upper bound is included because the custom slot sits at CustomIndex(), after the
    // presets.
    for (int index = 0; index <= designer->CustomIndex(); ++index) {
        // Adds the index to the message of any failure in this turn, which would otherwise not say
        // which layout broke.
        SCOPED_TRACE(index);
        // The custom slot is asked for with -1 but reports its real index afterwards. If
        // CustomIndex() were 3, the calls would pass 0, 1, 2 and then -1, and the last one would
        // have to answer 3.
        designer->Setup(std::nullopt, index == designer->CustomIndex() ? -1 : index);
        ASSERT_EQ(designer->PresetIndex(), index);
        // Refreshing between Setup and HasError makes the answer below belong to this layout and
        // not to the one set up in the turn before.
        designer->Refresh();
        EXPECT_FALSE(designer->HasError());
        const UserTouchInputControlScheme layout = designer->GenerateControlScheme();
        // A rectangle without area could not overlap another, so an empty layout might pass the
        // error check alone. Asking for a positive width and height closes that gap for all four
        // controls.
        for (const auto* rect : {&layout.Left, &layout.Right, &layout.Brake, &layout.Accelerator}) {
            EXPECT_GT(rect->width, 0.0f);
            EXPECT_GT(rect->height, 0.0f);
        }
    }
    // The presets' labels are texts of the table.
    for (const OptionsWidget::LocalisationOption& option : designer->_optionsWidget->Options()) {
        EXPECT_TRUE(strings.contains(option.StringId)) << option.StringId;
    }
    // Covers the whole run: a report from any layout set up in the loop fails the test, not only
    // one from loading the template.
    EXPECT_TRUE(Reports().empty()) << ::testing::PrintToString(Reports());
}

}  // namespace
}  // namespace kiln::test
