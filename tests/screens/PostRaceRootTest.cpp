/*
 * Sends events to the root screen of the post-race flow and checks which exit it asks for, given
 * the state of the result claim and whether there are rewards to show. Fake back end answers are
 * given by hand, so each test decides when a submission or refresh succeeds or fails. Exits are
 * read from the pending transition's focus tag and cleared at once, so one step cannot be mistaken
 * for the next. Further tests cover the claim dialog's retry and cancel, and the loading of the
 * real root asset with its first child.
 */
#include <gtest/gtest.h>

#include "engine/assets/AssetSystem.h"
#include "screens/postrace/PostRaceRoot.h"
#include "screens/postrace/ResultsDisplay.h"
#include "ui/views/UIView.h"
#include "tests/screens/PostRaceFixture.h"

namespace kiln::test {
namespace {

using Status = ResultClaim::ResultStatus;
using Event = PostRaceRootController::PostRaceEvent::Event;

// Holds a root built in code, with a bare view and a tag on each exit. Events the root would send
// out are collected in `sent`.
class PostRaceRootTest : public PostRaceTest {
protected:
    PostRaceRootTest() {
        root.SetName("PostRaceRoot");
        root._viewObject = MakeView("PostRaceRoot");
        root._loadOption = UIViewCache::UIViewLoadOption::Global;
        // The exits are told apart by their focus tags.
        root._raceTransition.FocusTag = "race";
        root._quitTransition.FocusTag = "quit";
        root._resultsCompleteTransition.FocusTag = "results-complete";
        root._raceAgainTransition.FocusTag = "race-again";
        root._sessionSummaryTransition.FocusTag = "session-summary";
        ClaimServices& services = root.Services();
        // The reference is the root's own set of services. The unqualified call is the fixture's,
        // so this assignment points the root at the fake back end.
        services = Services();
        root.SendEvent = [this](const std::string& name, const engine::Json& body) { sent.emplace_back(name, body); };
    }
    ~PostRaceRootTest() override { ShutdownScreens(); }

    // The exit the root asked for (and drops it); empty for none.
    std::string Exit() {
        if (!root.PendingTransition()) return "";
        std::string tag = root.PendingTransition()->FocusTag;
        root.ClearTransitions();
        return tag;
    }
    // Returns the exit requested during the call itself. One that the root asks for later, when a
    // claim completes, has to be read with Exit() after running frames.
    std::string Dispatch(Event id, bool autoQuit = false) {
        PostRaceRootController::PostRaceEvent e;
        e.EventId = id;
        e.AutoQuitOnClaim = autoQuit;
        root.OnPostRaceEvent(e);
        return Exit();
    }

    PostRaceRootController root;
    std::vector<std::pair<std::string, engine::Json>> sent;
};

TEST_F(PostRaceRootTest, WithNothingToSendContinueGoesStraightToRaceAgain) {
    // At 61000 there is nothing to submit, so the claim ends with no result. The other tests use
    // 59950, which qualifies without rewards, and 58000, which earns medals.
    FinishRun(61000);
    Launch(root, nullptr);
    EXPECT_EQ(root.Result(), Status::NoResult);
    EXPECT_EQ(Dispatch(Event::Continue), "race-again");
    EXPECT_EQ(Dispatch(Event::Race), "race");
}

TEST_F(PostRaceRootTest, TheDispatchFollowsTheResultAndTheRewards) {
    FinishRun(58000);  // a first finish with medals: rewards to show
    Launch(root, nullptr);
    ASSERT_EQ(root.Result(), Status::Pending);
    ASSERT_TRUE(root.HasRewardsToShow());
    // Rewards go to the session summary even while the submission runs.
    EXPECT_EQ(Dispatch(Event::Continue), "session-summary");
    // Claim before completion waits, then moves on by itself once complete.
    EXPECT_EQ(Dispatch(Event::Claim, true), "");
    EXPECT_TRUE(root.ReadyToContinue());
    ASSERT_EQ(backEnd.Submits.size(), 1u);
    backEnd.AcceptLastSubmit();
    // The accepted submission is followed by a refresh of the player data within these frames. The
    // result is complete only after that refresh is answered.
    Frames(2);
    ASSERT_EQ(backEnd.Refreshes.size(), 1u);
    backEnd.Refreshes[0].second(true);
    EXPECT_EQ(root.Result(), Status::Complete);
    // No event was dispatched since the claim: the root remembered the automatic quit and asked
    // for the exit when the result became complete.
    EXPECT_EQ(Exit(), "results-complete");
    EXPECT_EQ(Dispatch(Event::Claim, false), "results-complete");
    EXPECT_TRUE(sent.empty());
}

TEST_F(PostRaceRootTest, AFailedClaimIsRetriedOnTheNextContinueOrClaim) {
    FinishRun(59950);  // qualifies, but earns no medal and no experience
    Launch(root, nullptr);
    ASSERT_FALSE(root.HasRewardsToShow());
    // An empty answer stands for a submission that failed.
    backEnd.Submits[0].Answer(std::nullopt);
    EXPECT_EQ(root.Result(), Status::Failed);
    // Instead of leaving, this event starts the claim again. The wish to continue is remembered,
    // which is why the exit appears further down without another event.
    EXPECT_EQ(Dispatch(Event::Continue), "");
    EXPECT_TRUE(root.ReadyToContinue());
    EXPECT_EQ(root.Result(), Status::Pending);
    Frames(2);
    ASSERT_EQ(backEnd.Submits.size(), 2u);
    backEnd.AcceptLastSubmit();
    Frames(2);
    // Indexing with at() makes a missing refresh throw here instead of reading past the end.
    backEnd.Refreshes.at(0).second(true);
    // Without rewards the finished claim leads to the race-again screen.
    EXPECT_EQ(Exit(), "race-again");
    EXPECT_EQ(Dispatch(Event::Continue), "race-again");
}

TEST_F(PostRaceRootTest, EndSessionSendsOneRaceSummaryAndClearsTheUnseenRewards) {
    FinishRun(58000);
    Launch(root, nullptr);
    // Given a value so that the check for an empty selection below proves that ending the session
    // cleared it.
    menu.SelectionState.SelectedTrack = Track;
    ASSERT_TRUE(menu.UnseenRewards.AnyUnseenRewards());
    EXPECT_EQ(Dispatch(Event::EndSession), "quit");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "player_race_summary");
    const engine::Json& body = sent[0].second;
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) keys.push_back(key);
    // Compared as a list, so the order of the fields in the summary matters as well as their
    // names.
    EXPECT_EQ(keys, (std::vector<std::string>{"Track", "CurrentPerformanceTier", "AutoPerformanceTier", "RaceTimings"}));
    EXPECT_EQ(body["Track"], Track);
    EXPECT_EQ(body["CurrentPerformanceTier"], -1);
    EXPECT_TRUE(menu.SelectionState.PreviewRace);
    EXPECT_EQ(menu.SelectionState.SelectedTrack, "");
    EXPECT_FALSE(menu.UnseenRewards.AnyUnseenRewards());
}

// Makes the focus callback public, so a test can act as the retry dialog closing without opening
// one.
class ExposedClaimDialog : public ClaimRewardsDialogController {
public:
    using ClaimRewardsDialogController::OnFocusRegained;
};

TEST_F(PostRaceRootTest, TheClaimDialogOffersARetryAndACancelLeavesWithTheTimeStillOwed) {
    FinishRun(58000);
    ExposedClaimDialog dialog;
    dialog.SetName("ClaimDialog");
    dialog._viewObject = MakeView("ClaimDialog");
    dialog._loadOption = UIViewCache::UIViewLoadOption::Global;
    dialog._retryDialogTransition.FocusTag = "retry";
    dialog.Services() = Services();
    bool confirmed = true;
    // Captures the flag by reference, so changing `confirmed` later changes the answer the dialog
    // gets.
    dialog.RetryConfirmed = [&confirmed] { return confirmed; };
    Launch(dialog, nullptr);
    ASSERT_EQ(backEnd.Submits.size(), 1u);
    backEnd.Submits[0].Answer(std::nullopt);
    ASSERT_TRUE(dialog.PendingTransition());
    EXPECT_EQ(dialog.PendingTransition()->FocusTag, "retry");
    // Drops the request so that no retry dialog really opens. The test calls the focus callback
    // itself, with the tag of that transition.
    dialog.ClearTransitions();

    dialog.OnFocusRegained("retry");  // retry chosen
    EXPECT_EQ(dialog.Result(), Status::Pending);
    Frames(2);
    ASSERT_EQ(backEnd.Submits.size(), 2u);
    backEnd.Submits[1].Answer(std::nullopt);
    dialog.ClearTransitions();

    confirmed = false;  // cancelled: the dialog leaves instead of retrying for ever
    dialog.OnFocusRegained("retry");
    ASSERT_TRUE(dialog.PendingTransition());
    // A cancelled retry gives a plain step back, and the result stays failed because no new
    // attempt was started.
    EXPECT_EQ(dialog.PendingTransition()->TransitionType, UITransitionType::Back);
    EXPECT_EQ(dialog.Result(), Status::Failed);
    dialog.ClearTransitions();
    // The dialog is a local and dies before the fixture's destructor runs, so the screens must be
    // shut down while it still exists.
    ShutdownScreens();
}

}  // namespace
}  // namespace kiln::test

namespace kiln::test {
namespace {

TEST_F(PostRaceRootTest, TheRootAndItsFirstChildLoadFromContent) {
    // Both sets of types are registered before the load, which has to create the controllers and
    // views named in the content.
    RegisterUIViewComponents();
    RegisterPostRaceTypes();
    engine::AssetSystem assets(KILN_CONTENT_DIR);
    auto handle = assets.LoadAssetAsync<PostRaceRootController>("UI/PostRace/PostRaceRoot");
    PostRaceRootController* loaded = handle.WaitForCompletion();
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->_startWithOverlay);
    EXPECT_EQ(loaded->_quitTransition.FocusTag, "PostRace_Quit");
    EXPECT_EQ(loaded->_raceAgainTransition.FocusTag, "PostRace_RaceAgain");
    ASSERT_TRUE(loaded->_initialController);
    auto* results = dynamic_cast<ResultsDisplayController*>(loaded->_initialController.Get());
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(results->_viewObject);
    // The view is identified by its asset id, which shows that the reference inside the child was
    // resolved too.
    EXPECT_EQ(results->_viewObject->UniqueId(), "UI/PostRace/ResultsDisplayView");
}

}  // namespace
}  // namespace kiln::test
