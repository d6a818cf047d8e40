// The ghost sync badge, view and screens over hand-made track results.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/LocalisationData.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/animation/Sequence.h"
#include "engine/animation/SequenceDirector.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/storage/PersistentData.h"
#include "engine/ui/Selectable.h"
#include "frontend/SyncScreens.h"
#include "race/ghosts/GhostFileService.h"
#include "ui/controllers/IUIScreenManager.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIView.h"
#include "ui/widgets/WidgetTypes.h"
#include "engine/assets/AssetSystem.h"
#include "engine/log/LogCapture.h"
#include "tests/engine/StorageTestSupport.h"

namespace kiln::test {
namespace {

using Upload = GhostFileService::GhostUploadResult;

// One simulated frame of 1/30 s. The badge clips last 1.0 s, so 6 frames play about 0.2 s of a
// clip and 40 frames, about 1.33 s, run past its end.
constexpr float Frame = 1.0f / 30.0f;

// Parents the new object at once and returns it, so a caller can chain AddComponent and keep just
// the component pointer.
engine::GameObject* Child(const std::string& name, engine::GameObject& parent) {
    engine::GameObject* child = engine::GameObject::Create(name);
    child->transform()->SetParent(parent.transform(), false);
    return child;
}

// Builds the answer handed to the dialog's OnRollbackComplete; fields other than Retry keep their
// defaults.
PlayerData::RetryResult Retry(bool retry) {
    PlayerData::RetryResult result;
    result.Retry = retry;
    return result;
}

// The sync view as a template would give it: the badge with its four
// segments (syncing loops), the four texts and the confirm button.
class SyncScreensTest : public ::testing::Test {
protected:
    // files is built from the folder's path, so folder has to stay declared before files.
    SyncScreensTest() : files(folder.Path()) {
        // The one string the tests compare as finished text: {0} is the track name, {1} the
        // result's own time, {2} the statistic time. Other messages are compared by their string
        // id.
        localisation.AddLocalisationStrings({{"GHOST_UNSYNCED_DATA_ENTRY", "{0}: {1} / {2}"}});
        root = engine::GameObject::Create("SyncView");
        // The tree stays inactive while it is put together and is switched on after the last field
        // is assigned, so whatever activation starts finds the view and the badge fully wired.
        root->SetActive(false);
        view = root->AddComponent<SyncView>();
        engine::GameObject* badge = Child("Badge", *root);
        widget = badge->AddComponent<DataSyncWidget>();
        animation = badge->AddComponent<PlayablesController>();
        // The names must match those the badge asks for, as the tests read them back through
        // ActiveClipName. Only State_Syncing loops; the other three hold their last frame, so they
        // can finish, which the replay check relies on.
        for (const char* state : {"State_Disabled", "State_Syncing", "State_Attention", "State_Idle"}) {
            auto asset = std::make_shared<engine::SequenceAsset>();
            asset->SetDuration(1.0);
            const bool loops = std::string(state) == "State_Syncing";
            animation->_playables.push_back(
                {state, loops ? engine::DirectorWrapMode::Loop : engine::DirectorWrapMode::Hold, std::move(asset)});
        }
        button = Child("BadgeButton", *badge)->AddComponent<engine::Button>();
        widget->_button = button;
        widget->_playablesController = animation;
        view->_syncWidget = widget;
        const auto text = [this](const char* name) {
            return Child(name, *root)->AddComponent<LocalisedText>();
        };
        view->_dialogMessageHeaderText = text("Header");
        view->_dialogMessageBodyText = text("Body");
        view->_unsyncedDataHeaderText = text("ListHeader");
        view->_unsyncedDataText = text("List");
        confirm = Child("Confirm", *root)->AddComponent<PlayablesButton>();
        view->ConfirmButton = confirm;
        root->SetActive(true);

        // The smallest title data that knows the tracks a, b and c, all in region r and tier t.
        // Results for other ids, such as "gone" and "x", therefore belong to unknown tracks.
        TitleData::Fields fields;
        fields.Parameters.emplace();
        TitleData::RegionData region;
        region.RaceType = RaceType::Campaign;
        fields.RegionData.insert_or_assign("r", region);
        TitleData::TierData tier;
        tier.RegionId = "r";
        fields.TierData.insert_or_assign("t", tier);
        for (const char* id : {"a", "b", "c"}) {
            TitleData::TrackData track;
            track.RegionId = "r";
            track.TierId = "t";
            track.RaceType = RaceType::Campaign;
            fields.TrackData.insert_or_assign(id, track);
        }
        // The fields are handed over first and OnRefreshed is called after, so that it runs on the
        // filled data.
        title.SetBoundFields(std::move(fields));
        title.OnRefreshed();

        // The service gets a plain pointer to files. ghosts is declared after files and so is
        // destroyed before it.
        GhostFileService::Environment environment;
        environment.Files = &files;
        environment.TitleId = "kiln";
        environment.PlayerId = "me";
        ghosts = std::make_unique<GhostFileService>(environment);
    }

    // One result per (track, time, statistic time, status), in this order.
    void Results(const std::vector<std::tuple<std::string, int, int, GhostStatus>>& results) {
        // Starts from an empty map, so each call replaces the earlier results instead of adding to
        // them.
        player.MutableTrackResults().clear();
        for (const auto& [track, time, statistic, status] : results) {
            auto result = std::make_unique<PlayerData::TrackResult>();
            PlayerData::TrackResultData record;
            // The two times travel separately: the result's own time inside the record, the
            // statistic time as an argument of SetData. The screens print them in that order, and
            // a statistic time of 0 prints as "None".
            record.Time = time;
            result->SetData(track, statistic, record);
            result->SetStatus(status);
            // Keyed by track id, so a track listed twice keeps its last row, and the order of the
            // rows does not decide the order on screen.
            player.MutableTrackResults().insert_or_assign(track, std::move(result));
        }
    }
    std::string Entry(const std::string& track, const std::string& times) const {
        // Mirrors the "{0}: {1} / {2}" format, so times must already hold both halves, as in
        // "00:01.00 / None". The lookup is dereferenced unchecked: pass only a, b or c.
        return title.FindTrack(track)->FullName() + ": " + times;
    }
    void Show(UIViewController& screen) {
        // Takes a screen through the steps of being shown, in order. Results must be set before
        // this call, because the tests read the finished list straight after it.
        screen.SetupInstance(screens, view);
        screen.BeforeTransitionIn();
        screen.TransitionInComplete();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) engine.RunFrame(Frame, Frame);
    }
    // Text reads the resolved string, for lists built at run time; Id reads the string id, for
    // messages that have no entry in the test's localisation.
    const std::string& Text(const engine::Ref<LocalisedText>& text) const { return text->LocalisedString(); }
    const std::string& Id(const engine::Ref<LocalisedText>& text) const { return text->StringId(); }

    // What the controllers ask of a screen manager.
    struct Screens : IUIScreenManager {
        KilnApplication* Application() const override { return nullptr; }
        UIViewCache* GetUIViewCache() const override { return nullptr; }
        engine::Transform* RootViewTransform() const override { return nullptr; }
        // Overlays are not really presented here, so the tests read Shown() and ErrorStringId from
        // the overlay controller itself.
        void ShowOverlay(UIOverlayController&, const UIOverlayTransitionController*) override {}
        void HideOverlay(UIOverlayController&, const UIOverlayTransitionController*) override {}
    };

    // Declaration order matters: members are built from here downwards and destroyed in reverse,
    // so the engine exists before the constructor creates objects and outlasts the other members.
    engine::Engine engine;
    Screens screens;
    engine::TemporaryFolder folder;
    engine::PersistentData files;
    LocalisationData localisation;
    TitleData title;
    PlayerData player;
    std::unique_ptr<GhostFileService> ghosts;
    // Plain pointers into the tree that the constructor builds; the fixture does not delete them.
    engine::GameObject* root = nullptr;
    SyncView* view = nullptr;
    DataSyncWidget* widget = nullptr;
    PlayablesController* animation = nullptr;
    engine::Button* button = nullptr;
    PlayablesButton* confirm = nullptr;
};

TEST_F(SyncScreensTest, TheBadgeShowsTheStateItIsGivenAndClicksOnlyWhenNotDisabled) {
    EXPECT_EQ(animation->ActiveClipName(), "State_Disabled");
    struct Case {
        bool ready, error, syncing, idleAsDefault;
        const char* state;
    };
    // The rows fix the precedence: syncing beats error, error beats ready, and with none of the
    // three set _showIdleAsDefault chooses between idle and disabled.
    for (const Case& c : {Case{true, true, true, false, "State_Syncing"}, Case{true, true, false, false, "State_Attention"},
                          Case{true, false, false, false, "State_Idle"}, Case{false, false, false, true, "State_Idle"},
                          Case{false, false, false, false, "State_Disabled"}}) {
        // Set before Refresh, which reads it. The last row leaves it false for the status cases
        // below.
        widget->_showIdleAsDefault = c.idleAsDefault;
        widget->Refresh(c.ready, c.error, c.syncing);
        EXPECT_EQ(animation->ActiveClipName(), c.state) << c.ready << c.error << c.syncing << c.idleAsDefault;
    }
    struct StatusCase {
        GhostStatus status;
        bool syncing;
        const char* state;
    };
    // The loop above ended on State_Disabled, which is also what the first status row expects.
    // Going to idle first makes that row prove a real change.
    widget->Refresh(true, false, false);
    // The syncing flag matters for Local, which turns from idle to syncing. OtherDevice still asks
    // for attention and Cloud still disables the badge while it is set.
    for (const StatusCase& c : {StatusCase{GhostStatus::None, false, "State_Disabled"},
                                StatusCase{GhostStatus::Missing, false, "State_Attention"},
                                StatusCase{GhostStatus::Removed, false, "State_Disabled"},
                                StatusCase{GhostStatus::OtherDevice, true, "State_Attention"},
                                StatusCase{GhostStatus::Local, true, "State_Syncing"},
                                StatusCase{GhostStatus::Local, false, "State_Idle"},
                                StatusCase{GhostStatus::Cloud, true, "State_Disabled"}}) {
        widget->Refresh(c.status, c.syncing);
        EXPECT_EQ(animation->ActiveClipName(), c.state) << static_cast<int>(c.status);
    }

    int clicks = 0;
    widget->ButtonHandler = [&clicks] { ++clicks; };
    // The last status row, Cloud, left the badge disabled, so this click must not reach the
    // handler. Missing then brings up attention and the same click counts.
    button->onClick.Invoke();
    EXPECT_EQ(clicks, 0);
    widget->Refresh(GhostStatus::Missing, false);
    button->onClick.Invoke();
    EXPECT_EQ(clicks, 1);
}

TEST_F(SyncScreensTest, ASecondSyncingRefreshDoesNotRestartTheLoop) {
    widget->Refresh(false, false, true);
    Frames(6);
    // About 0.2 s into the 1.0 s loop. A restart would put the time back to 0, below this value,
    // and fail the comparison that follows the second refresh.
    const double played = animation->GetComponent<engine::SequenceDirector>()->time();
    ASSERT_GT(played, 0.0);
    widget->Refresh(false, false, true);
    EXPECT_GE(animation->GetComponent<engine::SequenceDirector>()->time(), played);
    // A held segment that has ended plays again.
    widget->Refresh(false, true, false);
    // About 1.33 s, enough for the 1.0 s attention clip to end.
    Frames(40);
    ASSERT_TRUE(animation->IsFinished());
    widget->Refresh(false, true, false);
    EXPECT_FALSE(animation->IsFinished());
}

TEST_F(SyncScreensTest, TheViewPicksItsMessageFromTheDataAndTheLatestUploadError) {
    struct Case {
        bool syncing;
        Upload latest;
        std::string unsynced, wrongDevice, missing;
        std::string header, body, list;
    };
    // Syncing hides any error. Otherwise wrong-device or missing entries choose the message, and
    // the upload error counts only when unsynced entries stand alone: Forbidden with empty lists
    // is still OK. In the list, non-empty unsynced and wrong-device parts are followed by a <br>,
    // the missing part is not, which gives "u<br>m" but "u<br>".
    const std::vector<Case> cases = {
        {true, Upload::Rejected, "u", "w", "m", "GHOST_SYNC_STATE_SYNCING", "", "u<br>w<br>m"},
        {false, Upload::Success, "", "w", "", "GHOST_SYNC_ERROR_HEADER_MISSING_FILE", "GHOST_SYNC_ERROR_OTHER_DEVICE",
         "w<br>"},
        {false, Upload::Success, "u", "", "m", "GHOST_SYNC_ERROR_HEADER_MISSING_FILE", "GHOST_SYNC_ERROR_MISSING_FILE",
         "u<br>m"},
        {false, Upload::Forbidden, "", "", "", "GHOST_SYNC_STATE_OK", "", ""},
        {false, Upload::Success, "u", "", "", "GHOST_SYNC_STATE_OK", "", "u<br>"},
        {false, Upload::MissingLocalFile, "u", "", "", "GHOST_SYNC_ERROR_HEADER_MISSING_FILE",
         "GHOST_SYNC_ERROR_MISSING_FILE", "u<br>"},
        {false, Upload::ConnectionError, "u", "", "", "GHOST_SYNC_ERROR_HEADER_NO_CONNECTION_CLIENT",
         "GHOST_SYNC_ERROR_NO_CONNECTION_CLIENT", "u<br>"},
        {false, Upload::Rejected, "u", "", "", "GHOST_SYNC_ERROR_HEADER_SERVER_REFUSED",
         "GHOST_SYNC_ERROR_SERVER_REFUSED", "u<br>"},
        {false, Upload::Forbidden, "u", "", "", "GHOST_SYNC_ERROR_HEADER_SERVER_REFUSED", "GHOST_SYNC_ERROR_BANNED",
         "u<br>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header + " " + c.list);
        // One view serves all rows, so a row with empty texts also proves that those of the row
        // before were cleared.
        view->Refresh(c.syncing, c.latest, c.unsynced, c.wrongDevice, c.missing);
        EXPECT_EQ(Id(view->_dialogMessageHeaderText), c.header);
        EXPECT_EQ(Id(view->_dialogMessageBodyText), c.body);
        EXPECT_EQ(Text(view->_unsyncedDataText), c.list);
        EXPECT_EQ(Id(view->_unsyncedDataHeaderText), c.list.empty() ? "" : "GHOST_UNSYNCED_DATA_HEADER");
    }
}

TEST_F(SyncScreensTest, TheTabListsEachKindOfMismatchWithItsColourAndTheWorstUploadError) {
    SyncViewController tab;
    tab.GhostService = ghosts.get();
    tab.Sources = {&player, &title, &localisation};
    tab.SetupInstance(screens, view);

    // A local result alone, no server time, nothing in the upload log.
    Results({{"a", 83450, 0, GhostStatus::Local}});
    tab.BeforeTransitionIn();
    tab.TransitionInComplete();
    // 83450 ms is 1 min 23.45 s. The first <br> closes the tab's own entry, the second is the one
    // the view puts after the unsynced part.
    EXPECT_EQ(Text(view->_unsyncedDataText), Entry("a", "01:23.45 / None") + "<br><br>");
    EXPECT_EQ(Id(view->_dialogMessageHeaderText), "GHOST_SYNC_STATE_OK");
    EXPECT_EQ(widget->State(), "State_Idle");

    // Every kind, in map order, with a result of an unknown track left out.
    Results({{"c", 3723990, 61000, GhostStatus::Missing},
             {"gone", 1000, 1000, GhostStatus::Local},
             {"b", 500, 400, GhostStatus::OtherDevice},
             {"a", 1000, 900, GhostStatus::Local},
             {"x", 1000, 900, GhostStatus::Cloud}});
    // Three different errors, so that the later check can tell which one ranks as worst.
    ghosts->SetUploadResult("a", Upload::ConnectionError, {});
    ghosts->SetUploadResult("b", Upload::Forbidden, {});
    ghosts->SetUploadResult("c", Upload::Rejected, {});
    ghosts->SetSyncingGhosts(false);
    tab.OnSyncStatusChanged(*ghosts);
    // The groups come out as unsynced, wrong device, missing. Uncoloured a and yellow b end in two
    // breaks, orange c in one, since the view adds none after the missing part. For c, 3723990 ms
    // is 1 h 2 min 3.99 s and is printed without the hour, as 02:03.99.
    EXPECT_EQ(Text(view->_unsyncedDataText),
              Entry("a", "00:01.00 / 00:00.90") + "<br><br>" + "<#F3DB46>" + Entry("b", "00:00.50 / 00:00.40") +
                  "</color><br><br>" + "<#FF6500>" + Entry("c", "02:03.99 / 01:01.00") + "</color><br>");
    // Track c is missing too, but a wrong-device entry takes precedence in the body text.
    EXPECT_EQ(Id(view->_dialogMessageBodyText), "GHOST_SYNC_ERROR_OTHER_DEVICE");
    EXPECT_EQ(widget->State(), "State_Attention");

    // Only an unsynced track left: the worst recorded error names the message.
    Results({{"a", 1000, 900, GhostStatus::Local}});
    tab.OnSyncStatusChanged(*ghosts);
    // Track a itself failed with ConnectionError. The message comes from the Forbidden recorded
    // for b, which has no result any more: the whole upload log is searched, not just the listed
    // tracks.
    EXPECT_EQ(Id(view->_dialogMessageBodyText), "GHOST_SYNC_ERROR_BANNED");

    // The service's news reaches the tab only while it is shown.
    ghosts->SetSyncingGhosts(true);
    // No direct OnSyncStatusChanged call this time: the change arrives through the service's own
    // notification.
    EXPECT_EQ(Id(view->_dialogMessageHeaderText), "GHOST_SYNC_STATE_SYNCING");
    tab.BeforeTransitionOut();
    tab.TransitionOutComplete();
    ghosts->SetSyncingGhosts(false);
    // The old header staying in place shows that the hidden tab was no longer told about the
    // change.
    EXPECT_EQ(Id(view->_dialogMessageHeaderText), "GHOST_SYNC_STATE_SYNCING");
}

TEST_F(SyncScreensTest, TheDialogRollsBackMissingTracksAndKeepsThemWhenThatFails) {
    SyncDialogViewController dialog;
    dialog.Sources = {&player, &title, &localisation};
    Results({{"a", 1000, 900, GhostStatus::Missing}, {"b", 2000, 0, GhostStatus::Local},
             {"gone", 1000, 0, GhostStatus::Missing}, {"c", 3000, 0, GhostStatus::Missing}});
    Show(dialog);
    // Track b is left out because it is Local, "gone" because the title data does not know it.
    EXPECT_EQ(dialog.RollbackTrackIds(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(Text(view->_unsyncedDataText), "<#FF6500>" + Entry("a", "00:01.00 / 00:00.90") + "</color><br>" +
                                                 "<#FF6500>" + Entry("c", "00:03.00 / None") + "</color><br>");
    EXPECT_EQ(widget->State(), "State_Attention");

    // A rollback that asks for a retry: attention, the network error, the list kept.
    dialog.OnRollbackComplete(Retry(true));
    EXPECT_EQ(widget->State(), "State_Attention");
    EXPECT_TRUE(dialog._genericErrorOverlayController.Shown());
    EXPECT_EQ(dialog._genericErrorOverlayController.ErrorStringId, "CONNECTION_ERROR");
    // Both ids must survive, or a second attempt would have nothing to roll back.
    EXPECT_EQ(dialog.RollbackTrackIds().size(), 2u);

    // A rollback that went through: the list is emptied and the track results refreshed.
    dialog._genericErrorOverlayController = {};
    dialog.OnRollbackComplete(Retry(false));
    EXPECT_TRUE(dialog.RollbackTrackIds().empty());
    // This player data has no bindings, so the refresh fails at once.
    EXPECT_TRUE(dialog._genericErrorOverlayController.Shown());
    // Leaving the dialog waits for a successful refresh; the rollback alone does not ask for a
    // transition.
    EXPECT_FALSE(dialog.PendingTransition().has_value());

    dialog._genericErrorOverlayController = {};
    // Reports the successful refresh by hand, which this player data could not deliver itself.
    dialog.OnRefreshComplete(true);
    EXPECT_TRUE(dialog.PendingTransition().has_value());
    EXPECT_FALSE(dialog._genericErrorOverlayController.Shown());
}

TEST_F(SyncScreensTest, WithNothingMissingALongPressRefreshesTheTrackResults) {
    SyncDialogViewController dialog;
    dialog.Sources = {&player, &title, &localisation};
    Results({{"a", 1000, 900, GhostStatus::Local}});
    Show(dialog);
    EXPECT_TRUE(dialog.RollbackTrackIds().empty());
    // With no ids to roll back, the long press goes straight to the refresh. That fails within the
    // call, so the result can be checked without running frames.
    confirm->_onLongPress.Invoke();
    EXPECT_TRUE(dialog._genericErrorOverlayController.Shown());  // the refresh failed: no bindings
    EXPECT_EQ(widget->State(), "State_Attention");
}

}  // namespace
}  // namespace kiln::test

namespace kiln::test {
namespace {

// Loads the view from the content folder instead of building it by hand, and so catches references
// the template leaves unset.
TEST(SyncViewTemplateTest, TheShippedViewWiresItsPartsAndArmsTheLongPress) {
    engine::Engine engine;
    // The component types are registered before the template is instantiated, so that it can
    // create them by type.
    RegisterUIViewComponents();
    RegisterWidgetTypes();
    RegisterPlayablesComponents();
    RegisterSyncScreenTypes();
    engine::AssetSystem assets(KILN_CONTENT_DIR);
    // Captures from before the load, so a failed load can show its first log line and the error
    // count at the end covers loading as well.
    engine::LogCapture log;
    auto handle = assets.InstantiateAsync("UI/Sync/SyncView");
    ASSERT_NE(handle.WaitForCompletion(), nullptr) << (log.Lines().empty() ? "" : log.Lines().front().Message);
    auto* view = handle.Result()->GetComponent<SyncView>();
    ASSERT_NE(view, nullptr);
    for (bool wired : {bool(view->ConfirmButton), bool(view->_syncWidget), bool(view->_dialogMessageHeaderText),
                       bool(view->_dialogMessageBodyText), bool(view->_unsyncedDataHeaderText),
                       bool(view->_unsyncedDataText), bool(view->_syncWidget->_button)}) {
        EXPECT_TRUE(wired);
    }
    // Drives the load to its end in place, so the button's state can be read on the next line.
    UIView::RunSynchronous(view->Load(true));
    EXPECT_EQ(view->ConfirmButton->ActiveState(), "LongPress");
    EXPECT_EQ(log.Count(engine::LogType::Error), 0);
    // Released last, because view points into the instance this handle delivered.
    handle.Release();
}

}  // namespace
}  // namespace kiln::test
