/*
 * Opens the stock dialogs over an opener screen, leaves them by button, back or timeout, and
 * checks what the opener can read afterwards. A test builds the controller, hangs a view made in
 * code on it, opens it and then looks at focus, result and shown texts; the log-out test loads
 * controller and view from the shipped content instead. Controllers are reused across openings
 * within a test, so the checks also cover state that must be reset on opening or hiding.
 */
#include <gtest/gtest.h>

#include "race/ui/GhostWriteFailedDialog.h"
#include "tests/frontend/DialogTestSupport.h"
#include "engine/assets/AssetSystem.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Graphic.h"
#include "ui/dialogs/GenericDialogs.h"
#include "ui/widgets/WidgetTypes.h"

namespace kiln::test {
namespace {

class GenericDialogsTest : public DialogTest {
protected:
    // A confirm view with the named buttons (any of Confirm, Cancel, Close,
    // LongConfirm) and its two texts.
    ConfirmDialogView* ConfirmView(const std::string& id, std::vector<std::string> buttons) {
        auto* view = MakeView<ConfirmDialogView>(id);
        for (const std::string& button : buttons) {
            // The long press button has its own type and view field, so it cannot go through the
            // generic branch. Buttons not named stay null in the view, which is how a test asks
            // for a dialog without them.
            if (button == "LongConfirm") {
                view->LongConfirmButton = Child<LongPressButton>(view->gameObject(), "LongConfirmButton");
            } else {
                // The child is named after the view field, "Confirm" giving "ConfirmButton",
                // because the tests look buttons up by that name when they click.
                engine::Button* made = Child<engine::Button>(view->gameObject(), button + "Button");
                if (button == "Confirm") view->ConfirmButton = made;
                if (button == "Cancel") view->CancelButton = made;
                if (button == "Close") view->CloseButton = made;
            }
        }
        view->HeaderText = Child<LocalisedText>(view->gameObject(), "HeaderText");
        view->Text = Child<LocalisedText>(view->gameObject(), "Text");
        return view;
    }

    // A derived dialog whose confirm is counted and keeps the dialog open.
    class CountingConfirm : public ConfirmDialogController {
    public:
        int confirms = 0;
        // Does not call the base method, so a confirm neither sets the result nor closes the
        // dialog.
        void OnConfirmPressed() override { ++confirms; }
    };
};

TEST_F(GenericDialogsTest, TheOpenerReadsTheAnswerOfEachWayOut) {
    auto& dialog = Own<ConfirmDialogController>();
    Prepare(dialog, ConfirmView("Confirm", {"Confirm", "Cancel", "Close"}));
    dialog._headerStringId = "CONFIRM_HEADER";
    dialog._bodyStringId = "CONFIRM_BODY";
    dialog.Localisation = &localisation;

    struct Case {
        const char* way;
        DialogResult expected;
    };
    // One dialog serves all four cases, so the None check after opening proves that the previous
    // answer was cleared. Back comes last for the same reason: it expects None right after a round
    // that ended in Cancel.
    for (const Case& c : {Case{"ConfirmButton", DialogResult::Confirm}, Case{"CancelButton", DialogResult::Cancel},
                          Case{"CloseButton", DialogResult::Cancel}, Case{"back", DialogResult::None}}) {
        SCOPED_TRACE(c.way);
        ConfirmDialogTransition request;
        // Assigns just the base part of the request. The object stays a ConfirmDialogTransition,
        // whose Target() gives the typed dialog that the opener asks for its result.
        static_cast<UITransitionProperties&>(request) =
            PushRequest(dialog, "ask");
        Open(request);
        ASSERT_TRUE(dialog.HasFocus());
        EXPECT_EQ(dialog.Result(), DialogResult::None);
        EXPECT_EQ(Shown(dialog.View(), "HeaderText"), "Sure?");
        EXPECT_EQ(Shown(dialog.View(), "Text"), "This cannot be undone.");
        if (std::string(c.way) == "back") {
            Back();
        } else {
            Click(dialog, c.way);
        }
        EXPECT_TRUE(opener->HasFocus());
        // Stops the test here, since back() on an empty vector is undefined.
        ASSERT_FALSE(opener->regainedTags.empty());
        EXPECT_EQ(opener->regainedTags.back(), "ask");
        ASSERT_EQ(request.Target(), &dialog);
        EXPECT_EQ(request.Target()->Result(), c.expected);
    }
}

TEST_F(GenericDialogsTest, MissingButtonsAreSkippedAndOverridesRun) {
    // No cancel button: the close button still cancels; a long press confirms.
    auto& dialog = Own<CountingConfirm>();
    Prepare(dialog, ConfirmView("LongConfirm", {"LongConfirm", "Close"}));
    Open(dialog);
    auto* longPress = dynamic_cast<LongPressButton*>(Button(dialog, "LongConfirmButton"));
    ASSERT_NE(longPress, nullptr);
    longPress->_onLongPress.Invoke();
    EXPECT_EQ(dialog.confirms, 1);
    // The override keeps the dialog open and leaves the answer alone.
    EXPECT_TRUE(dialog.HasFocus());
    EXPECT_EQ(dialog.Result(), DialogResult::None);
    Click(dialog, "CloseButton");
    EXPECT_EQ(dialog.Result(), DialogResult::Cancel);
    EXPECT_TRUE(opener->HasFocus());
    // Unbound on the way out: a press on the hidden view does nothing.
    longPress->_onLongPress.Invoke();
    EXPECT_EQ(dialog.confirms, 1);
}

TEST_F(GenericDialogsTest, TheGhostWriteDialogOffersCancelOnlyWhenAllowed) {
    auto& dialog = Own<GhostWriteFailedDialogController>();
    Prepare(dialog, ConfirmView("GhostWriteFailed", {"Confirm", "Cancel"}));
    Open(dialog);
    EXPECT_FALSE(Button(dialog, "CancelButton")->gameObject()->activeSelf());
    Click(dialog, "ConfirmButton");
    EXPECT_EQ(dialog.Result(), DialogResult::Confirm);
    // The flag is changed while the dialog is closed and takes effect at the next opening, which
    // has to show the button that the first one hid.
    dialog.AllowCancel = true;
    Open(dialog);
    EXPECT_TRUE(Button(dialog, "CancelButton")->gameObject()->activeSelf());
    Click(dialog, "CancelButton");
    EXPECT_EQ(dialog.Result(), DialogResult::Cancel);
}

TEST_F(GenericDialogsTest, SingleButtonDialogClosesOnItsButton) {
    auto& dialog = Own<SingleButtonDialogController>();
    auto* view = MakeView<SingleButtonDialogView>("Notice");
    view->Button = Child<engine::Button>(view->gameObject(), "Button");
    Prepare(dialog, view);
    Open(dialog, "notice");
    ASSERT_TRUE(dialog.HasFocus());
    Click(dialog, "Button");
    EXPECT_TRUE(opener->HasFocus());
    EXPECT_EQ(opener->regainedTags.back(), "notice");
}

TEST_F(GenericDialogsTest, ErrorOverlayShowsItsTextThenHidesClean) {
    auto& overlay = Own<GenericErrorOverlayController>();
    auto* view = MakeView<GenericLocalisedTextView>("ErrorOverlay");
    view->_text = Child<LocalisedText>(view->gameObject(), "Text");
    overlay._viewObject = view;
    overlay._showDuration = 0.5f;
    overlay.Localisation = &localisation;
    engine::detail::EnableDataAsset(overlay);

    // Reads the text while the overlay still has focus, so a caller must let it run out before the
    // next showing.
    auto showAndRead = [&] {
        manager->ShowOverlay(overlay);
        RunUntilIdle();
        Step();
        EXPECT_TRUE(overlay.HasFocus());
        return Shown(overlay.View(), "Text");
    };
    auto runOut = [&] {
        // The frame limit turns an overlay that does not hide into a failed check instead of an
        // endless loop.
        for (int frame = 0; frame < 40 && !overlay.Hidden(); ++frame) Step();
        EXPECT_TRUE(overlay.Hidden());
    };

    overlay.ErrorStringId = "USER_REPORTS_REMAINING";
    overlay.Parameters = std::vector<float>{4.0f};
    EXPECT_EQ(showAndRead(), "Reports left: 4");
    runOut();
    // Hiding must empty the inputs, because the same overlay object serves the next opener.
    EXPECT_TRUE(overlay.ErrorStringId.empty());
    EXPECT_FALSE(overlay.Parameters.has_value());

    // The next opener sees no parameters left from the first.
    overlay.ErrorStringId = "USER_REPORTS_REMAINING";
    // With no parameters the placeholder stays as written, so a leftover 4 would show up here.
    EXPECT_EQ(showAndRead(), "Reports left: {0}");
    runOut();

    // A ready text wins over an id.
    overlay.ErrorStringId = "CONNECTION_ERROR";
    overlay.ErrorString = "Server says no";
    EXPECT_EQ(showAndRead(), "Server says no");
    runOut();
    EXPECT_TRUE(overlay.ErrorString.empty());
}

TEST_F(GenericDialogsTest, TheShippedLogOutDialogLoadsAndAnswers) {
    RegisterWidgetTypes();
    localisation.LocalisationStrings["LOG_OUT_HEADER"] = "Log out?";
    localisation.LocalisationStrings["LOG_OUT_BODY"] = "Sure?";
    auto handle = assetSystem->LoadAssetAsync<ConfirmDialogController>("UI/Dialogs/LogOutConfirmDialog");
    ConfirmDialogController* dialog = handle.WaitForCompletion();
    ASSERT_NE(dialog, nullptr) << ::testing::PrintToString(Reports());
    // The loaded dialog gets its localisation by hand before it opens, as its texts are looked up
    // from the two strings added above.
    dialog->Localisation = &localisation;
    Open(*dialog);
    ASSERT_TRUE(dialog->HasFocus());
    EXPECT_EQ(Shown(dialog->View(), "HeaderText"), "Log out?");
    Click(*dialog, "ConfirmButton");
    EXPECT_EQ(dialog->Result(), DialogResult::Confirm);
    EXPECT_TRUE(opener->HasFocus());
}

}  // namespace
}  // namespace kiln::test
