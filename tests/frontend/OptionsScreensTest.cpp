/*
 * Drives the language dialog, the information tab and the options screen through views built in
 * code, with no authored content. Each fixture or test makes a view, fills the parts its
 * controller uses, hands it over as _viewObject and enables the controller as a data asset before
 * opening it. From there the tests act as a player would, by opening, clicking and closing, and
 * read the results from texts, button states, focus, logs and stored settings. Device and browser
 * state is static and shared by the whole process, so the tests that change it also reset it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "data/PlayerData.h"
#include "engine/assets/DataAsset.h"
#include "engine/device/Device.h"
#include "engine/device/SystemBrowser.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/storage/PersistentData.h"
#include "engine/ui/Graphic.h"
#include "frontend/options/InfoTab.h"
#include "frontend/options/LanguageDialog.h"
#include "frontend/options/OptionsScreen.h"
#include "tests/frontend/OptionsTestSupport.h"

namespace kiln::test {
namespace {

// ---- Language dialog ----

class LanguageDialogTest : public OptionsTest {
protected:
    LanguageDialogTest() {
        // Device state outlives a single test, so it is cleared here before the culture is set and
        // again in the destructor. Otherwise de-DE could leak into a later test.
        engine::Device::Reset();
        engine::Device::SetCurrentCultureName("de-DE");
        // Four codes are configured but only three get a table below. The one left over, xx-YY, is
        // the unknown code that the dialog has to cope with.
        engine::JsonObjectSerializer::OverwriteFromJson({{"_languages", {"en-GB", "fr-FR", "xx-YY", "de-DE"}}},
                                                        localisation);
        // Each table has its own word for LABEL_DEFAULT, so the first row of the list shows which
        // language is in use at the moment.
        serializer->languages["en-GB"] = {{"LABEL_DEFAULT", "Default"}, {"HELLO", "Hello"}};
        // The literal is split because a hex escape takes in every hex digit that follows it.
        // Written in one piece, the f and a of "faut" would be read as part of the escape.
        serializer->languages["fr-FR"] = {{"LABEL_DEFAULT", "Par d\xC3\xA9" "faut"}, {"HELLO", "Bonjour"}};
        serializer->languages["de-DE"] = {{"LABEL_DEFAULT", "Standard"}, {"HELLO", "Hallo"}};
        localisation.SetLanguage("en-GB");

        LanguageDialogView* view = MakeView<LanguageDialogView>("Options/Language");
        // The list is 1000 high and a cell 100, so ten rows would fit. The four rows of these
        // tests are all visible without scrolling, which Cells() and CellWidget() count on.
        engine::GameObject* list = Rect("List", view->transform(), {400.0f, 1000.0f});
        view->ScrollRect = list->AddComponent<RecyclingScrollRect>();
        view->ScrollRect->horizontal = false;
        view->ScrollRect->viewport = static_cast<engine::RectTransform*>(list->transform());
        view->ScrollRect->content =
            static_cast<engine::RectTransform*>(Rect("Content", list->transform(), {400.0f, 0.0f})->transform());
        // The cell has no parent because it is only the template and must not show up among the
        // rows itself.
        engine::GameObject* cell = Rect("Cell", nullptr, {400.0f, 100.0f});
        cell->AddComponent<engine::Image>();
        auto* widget = cell->AddComponent<LanguageButtonWidget>();
        widget->_button = cell->AddComponent<PlayablesButton>();
        // The first member is the state's name. Cells() compares ActiveState() with this same word
        // to find the highlighted row, so the two have to change together.
        widget->_button->_buttonStates.push_back({"Selected", "Idle", "Pressed", "Disabled", "Selected", "Highlighted"});
        widget->_languageNameText = Rect("Name", cell->transform(), {300.0f, 80.0f})->AddComponent<LocalisedText>();
        view->ScrollRect->_cellTemplate = cell;
        view->CloseButton = AddButton("Close", view->transform(), {100.0f, 100.0f}, {400.0f, 900.0f})
                                ->gameObject()
                                ->AddComponent<PlayablesButton>();
        dialog._viewObject = view;
        dialog._loadOption = UIViewCache::UIViewLoadOption::Global;
        dialog.Services = {&deviceSettings, &localisation, nullptr};
        // The dialog is a plain member and not a loaded asset, so the fixture enables it by hand,
        // after its view and services are in place.
        engine::detail::EnableDataAsset(dialog);

        // A text elsewhere on screen that the language change must reach.
        hello = Rect("Hello", viewRoot->transform(), {100.0f, 40.0f})->AddComponent<LocalisedText>();
        hello->SetStringId("HELLO");
    }
    ~LanguageDialogTest() override { engine::Device::Reset(); }

    // What the visible cells show, in data order: "name" or "name*" when highlighted.
    std::vector<std::string> Cells() const {
        // Recycled cells need not be stored in the order of their data, so each name is kept with
        // its index. Pairs sort by their first part, which puts the rows in list order.
        std::vector<std::pair<int, std::string>> shown;
        for (engine::RectTransform* cell : dialog.View()->ScrollRect->Children()) {
            // Cells that are switched off are not on screen and may hold an old row, so they are
            // left out.
            if (!cell->gameObject()->activeSelf()) continue;
            const auto* widget = cell->gameObject()->GetComponent<LanguageButtonWidget>();
            const bool selected = widget->_button->ActiveState() == "Selected";
            shown.emplace_back(widget->CellIndex(), widget->_languageNameText->text() + (selected ? "*" : ""));
        }
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> names;
        for (auto& [index, name] : shown) names.push_back(name);
        return names;
    }
    // Finds only rows that are shown at the moment and gives null for any other index. The tests
    // dereference the result at once, so they may ask only for visible rows.
    LanguageButtonWidget* CellWidget(int index) const {
        for (engine::RectTransform* cell : dialog.View()->ScrollRect->Children()) {
            auto* widget = cell->gameObject()->GetComponent<LanguageButtonWidget>();
            if (cell->gameObject()->activeSelf() && widget->CellIndex() == index) return widget;
        }
        return nullptr;
    }

    LanguageDialogController dialog;
    LocalisedText* hello = nullptr;
};

TEST_F(LanguageDialogTest, TheListNamesEachLanguageInItsOwnTongueAndHighlightsTheStoredOne) {
    // Stored before opening, because the first highlight is taken from the settings.
    deviceSettings.Language = "fr-FR";
    Open(dialog);
    EXPECT_EQ(Cells(), (std::vector<std::string>{"Default", "English", "fran\xC3\xA7" "ais*", "Deutsch"}));
    // The unknown code is logged and left out; the highlight stays on French.
    EXPECT_EQ(dialog.AvailableLanguages().size(), 4u);
    // The default entry takes index 0 and xx-YY gets no row, so en-GB is 1, fr-FR is 2 and de-DE
    // is 3. Had the unknown code kept its place, German would be at 4.
    EXPECT_EQ(dialog.SelectedLanguageIndex(), 2);
    EXPECT_FALSE(Lines(engine::LogType::Exception).empty());
}

TEST_F(LanguageDialogTest, ChoosingALanguageSwitchesEveryTextAndStoresIt) {
    Open(dialog);
    // Gives the outside text its first English words. The test does not repeat this pass after the
    // click, so the change to "Hallo" below has to come from the dialog.
    localisation.LocaliseTransformHeirarchy(*viewRoot->transform(), true);
    EXPECT_EQ(Cells().front(), "Default*");
    EXPECT_EQ(hello->text(), "Hello");

    Click(*CellWidget(3)->_button);  // Deutsch
    EXPECT_EQ(deviceSettings.Language, std::optional<std::string>("de-DE"));
    EXPECT_EQ(localisation.Language(), "de-DE");
    EXPECT_EQ(hello->text(), "Hallo");
    EXPECT_EQ(Cells(), (std::vector<std::string>{"Standard", "English", "fran\xC3\xA7" "ais", "Deutsch*"}));
    // One click makes one save. The count also shows that opening the dialog saved nothing.
    EXPECT_EQ(serializer->Saves(deviceSettings), 1);

    // The default entry follows the device (de-DE here) and stores none.
    localisation.SetLanguage("fr-FR");
    // The language was moved to French just before, because it was already de-DE after the last
    // click. Without that step, a default entry that did nothing would pass as well.
    Click(*CellWidget(0)->_button);
    EXPECT_FALSE(deviceSettings.Language.has_value());
    EXPECT_EQ(localisation.Language(), "de-DE");
    EXPECT_EQ(Cells().front(), "Standard*");
    // The count runs on from the first click, so 2 means one more save.
    EXPECT_EQ(serializer->Saves(deviceSettings), 2);

    Click(*dialog.View()->CloseButton);
    EXPECT_TRUE(dialog.Orphaned());
    EXPECT_TRUE(host.HasFocus());
}

// ---- Information tab ----

TEST_F(OptionsTest, TheInfoTabShowsTheVersionAndOpensItsPages) {
    engine::Device::SetApplicationVersion("1.4.2");
    engine::SystemBrowser::Reset();
    // The {0} is where the version goes, so 1.4.2 becomes "Version 1.4.2".
    localisation.AddLocalisationStrings({{"LABEL_VERSION", "Version {0}"}});
    InfoTabController info;
    InfoOptionsView* view = MakeView<InfoOptionsView>("Options/Info");
    view->Version = Rect("Version", view->transform(), {300.0f, 40.0f})->AddComponent<engine::Text>();
    view->TOSButton = AddButton("Terms", view->transform(), {200.0f, 80.0f}, {-200.0f, 0.0f});
    view->PolicyButton = AddButton("Policy", view->transform(), {200.0f, 80.0f}, {200.0f, 0.0f});
    view->CreditsButton = AddButton("Credits", view->transform(), {200.0f, 80.0f}, {0.0f, -300.0f});
    info._viewObject = view;
    info._loadOption = UIViewCache::UIViewLoadOption::Global;
    info.TermsOfServiceURL = "https://example.com/terms";
    info.PrivacyPolicyURL = "";
    info.Services.Localisation = &localisation;
    HostScreen credits;
    credits._viewObject = MakeView<UIView>("Screens/Credits");
    credits._loadOption = UIViewCache::UIViewLoadOption::Global;
    engine::detail::EnableDataAsset(credits);
    // Credits are pushed on top of the tab, so closing them later leaves the tab there to be
    // closed and opened again.
    info._creditsTransition.TransitionType = UITransitionType::Push;
    info._creditsTransition.ToController = &credits;
    engine::detail::EnableDataAsset(info);

    Open(info);
    EXPECT_EQ(info.View()->Version->text(), "Version 1.4.2");
    Click(*info.View()->TOSButton);
    Click(*info.View()->PolicyButton);  // no address: a warning, no page
    // The whole list is compared and not just its last entry, so a page opened by the policy
    // button would fail the test too.
    EXPECT_EQ(engine::SystemBrowser::OpenedURLs(), std::vector<std::string>{"https://example.com/terms"});
    EXPECT_EQ(Lines(engine::LogType::Warning).back(), "No address is set for the privacy policy page.");
    Click(*info.View()->CreditsButton);
    EXPECT_TRUE(credits.HasFocus());
    Close(credits);

    // Without its text the version shows the missing-text marker, unfilled.
    localisation.LocalisationStrings.erase("LABEL_VERSION");
    // The tab is opened afresh so that the version text is worked out again, this time without its
    // entry.
    Close(info);
    Open(info);
    EXPECT_EQ(info.View()->Version->text(), "#[XXX_LABEL_VERSION_XXX]#");
    // The controllers are locals of this test and are destroyed before the fixture's manager.
    // Shutting it down here lets it finish with them while they still exist.
    manager->Shutdown();
    engine::SystemBrowser::Reset();
    engine::Device::Reset();
}

// ---- Options screen ----

class RecordingBadge : public engine::Component, public ISyncStatusDisplay {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RecordingBadge>(*this); }
    // Turns each call into one line of text, so a test can compare the full history. All three
    // flags set give "ready error syncing", none gives "-", and ready with syncing gives "ready
    // syncing".
    void Refresh(bool hasDataReady, bool hasError, bool isSyncing) override {
        shown.push_back(std::string(hasDataReady ? "ready" : "-") + (hasError ? " error" : "") +
                        (isSyncing ? " syncing" : ""));
    }
    std::vector<std::string> shown;
};

class OptionsScreenTest : public OptionsTest {
protected:
    OptionsScreenTest()
        : folder(std::filesystem::temp_directory_path() / "kiln-options-screen"), files(folder) {
        OptionsTabView* view = MakeView<OptionsTabView>("Options/Tabs");
        for (int i = 0; i < 3; ++i) {
            // The tabs are centred at -300, 0 and 300 and are 200 wide. That leaves gaps of 100
            // between them, so a click on one cannot land on its neighbour.
            engine::GameObject* tab = Rect("Tab" + std::to_string(i), view->transform(), {200.0f, 80.0f},
                                           {-300.0f + 300.0f * static_cast<float>(i), 900.0f});
            tab->AddComponent<engine::Image>();
            auto* button = tab->AddComponent<PlayablesButton>();
            button->_buttonStates.push_back({"Active", "Idle", "Pressed", "Disabled", "Selected", "Highlighted"});
            view->_tabButton.emplace_back(button);
        }
        view->CloseButton = AddButton("Close", view->transform(), {100.0f, 100.0f}, {450.0f, 950.0f});
        view->SyncWidget = Rect("Sync", view->transform(), {50.0f, 50.0f})->AddComponent<RecordingBadge>();
        for (int i = 0; i < 3; ++i) {
            tabs[i]._viewObject = MakeView<UIView>("Options/Tab" + std::to_string(i));
            tabs[i]._loadOption = UIViewCache::UIViewLoadOption::Global;
            engine::detail::EnableDataAsset(tabs[i]);
            // The screen keeps pointers to the array's elements, so the tabs must live as long as
            // the screen does. As members declared before it, they are destroyed after it.
            options._tabControllers.emplace_back(&tabs[i]);
        }
        options._viewObject = view;
        options._loadOption = UIViewCache::UIViewLoadOption::Global;
        options._tabTransitionController = &snap;
        engine::detail::EnableDataAsset(options);

        // The service works on the fixture's own files and player data, and its routines run on a
        // component of the application object.
        GhostFileService::Environment environment;
        environment.Files = &files;
        environment.RoutineHost = applicationObject->AddComponent<HostComponent>();
        environment.Player = &player;
        ghosts = std::make_unique<GhostFileService>(std::move(environment));
        options.GhostFiles = ghosts.get();
    }
    ~OptionsScreenTest() override {
        // The service was given pointers to the files and the player, so it is taken down first,
        // before the folder is removed from under it.
        ghosts.reset();
        std::filesystem::remove_all(folder);
    }

    // Works in two steps. Bound fields first give the player one track result per status, with ids
    // t0, t1 and so on, and then the statuses are set on the results that the player holds. The
    // records themselves carry only a time.
    void SetStatuses(const std::vector<GhostStatus>& statuses) {
        PlayerData::Fields fields;
        // The results are optional in the fields, so the map has to be created before anything is
        // inserted. An empty status list thus still passes on a map, only without entries.
        fields.TrackResults.emplace();
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            PlayerData::TrackResultData record;
            record.Time = 60000;
            fields.TrackResults->insert_or_assign("t" + std::to_string(i), record);
        }
        player.SetBoundFields(std::move(fields));
        player.OnRefreshed();
        std::size_t i = 0;
        for (auto& [id, result] : player.MutableTrackResults()) {
            // The bound guards the statuses list in case the player holds more results than were
            // asked for.
            if (i < statuses.size()) result->SetStatus(statuses[i++]);
        }
    }
    RecordingBadge& Badge() const {
        // The cast relies on the constructor having put a RecordingBadge in this place. A test
        // that swaps the widget must not call this.
        return static_cast<RecordingBadge&>(*options.View()->SyncWidget);
    }
    std::vector<std::string> TabStates() const {
        std::vector<std::string> states;
        for (const auto& button : options.View()->PlayableButtons()) states.push_back(button->ActiveState());
        return states;
    }

    class HostComponent : public engine::Component {
    public:
        std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<HostComponent>(*this); }
    };

    // Declared before files, which is built from it, since members are initialised in the order of
    // their declaration.
    std::filesystem::path folder;
    engine::PersistentData files;
    PlayerData player;
    std::unique_ptr<GhostFileService> ghosts;
    HostScreen tabs[3];
    OptionsController options;
};

TEST_F(OptionsScreenTest, TheBadgeFollowsTheGhostStatusesWhileTheScreenIsShown) {
    Open(options);  // no track results yet
    // The reference is taken while the screen is open, so that the history can be read after
    // closing without going through the view.
    RecordingBadge& badge = Badge();
    SetStatuses({GhostStatus::Local, GhostStatus::Local, GhostStatus::OtherDevice});
    ghosts->SetSyncingGhosts(true);
    Close(options);
    ghosts->SetSyncingGhosts(false);  // unsubscribed: not shown
    // Two entries for five steps: "-" from opening with no results, and one from the start of
    // syncing, which already reflects the three statuses. Setting the statuses adds no entry of
    // its own, and neither does the change after closing.
    EXPECT_EQ(badge.shown, (std::vector<std::string>{"-", "ready error syncing"}));
}

TEST_F(OptionsScreenTest, TabsShowWhichIsOpenAndCloseGoesBack) {
    options.InitialTabIndex = 2;
    Open(options);
    EXPECT_EQ(options.CurrentTabIndex(), 2);
    // The full list is compared, so a tab that stays lit after another one opens would be caught.
    EXPECT_EQ(TabStates(), (std::vector<std::string>{"Default", "Default", "Active"}));
    EXPECT_TRUE(tabs[2].HasFocus());
    Click(*options.View()->_tabButton[0]);
    EXPECT_EQ(TabStates(), (std::vector<std::string>{"Active", "Default", "Default"}));
    EXPECT_TRUE(tabs[0].HasFocus());
    Click(*options.View()->CloseButton);
    EXPECT_TRUE(options.Orphaned());
    EXPECT_TRUE(host.HasFocus());
    // The next opening starts on the default tab again.
    Open(options);
    // InitialTabIndex was set to 2 at the start and the test never puts it back, so landing on 0
    // shows that the request holds for one opening only.
    EXPECT_EQ(options.CurrentTabIndex(), 0);
}

}  // namespace
}  // namespace kiln::test
