/*
 * These tests drive a video dialog through whole frames and read the results back from its video
 * player, scrollbar and pause timer. The fixture's constructor builds a view by hand, with a
 * four-second clip and an overlay timeline holding one cue, and hands it to the dialog together
 * with a second screen that can cover it. A test opens the dialog, lets frames pass with Play,
 * then acts by a button, the scrollbar, a transition or a raised error. Frames must pass before
 * playback is expected, because the player needs several to prepare.
 */
#include <gtest/gtest.h>

#include "engine/animation/Sequence.h"
#include "engine/assets/DataAsset.h"
#include "engine/device/StreamingAssets.h"
#include "engine/ui/Graphic.h"
#include "frontend/options/VideoDialog.h"
#include "tests/frontend/OptionsTestSupport.h"

namespace kiln::test {
namespace {

class VideoDialogTest : public OptionsTest {
protected:
    VideoDialogTest() {
        VideoView* view = MakeView<VideoView>("Dialogs/Video");
        engine::Transform* parent = view->transform();
        view->_videoPlayer = Rect("Player", parent, {0.0f, 0.0f})->AddComponent<engine::VideoPlayer>();
        // The length turns scrollbar positions into times: 0.75 on the bar is 0.75 * 4 = 3 s,
        // which the scrubbing test expects exactly.
        view->_videoPlayer->_clipLength = 4.0f;
        view->_videoPlayer->_preparationFrames = 3;
        view->_videoTarget = Rect("Picture", parent, {0.0f, 0.0f})->AddComponent<engine::RawImage>();
        view->_scrollbar = Rect("Scrub", parent, {800.0f, 40.0f}, {0.0f, -800.0f})->AddComponent<engine::Slider>();
        view->ReplayButton = AddButton("Replay", parent, {150.0f, 80.0f}, {-300.0f, -900.0f});
        view->ContinueButton = AddButton("Continue", parent, {150.0f, 80.0f}, {0.0f, -900.0f});
        view->CloseButton = AddButton("Close", parent, {150.0f, 80.0f}, {300.0f, -900.0f});

        // The overlay animation: one cue at 1 s that halves the speed and holds 1.5 s.
        auto overlay = std::make_shared<engine::SequenceAsset>();
        overlay->SetDuration(4.0);
        overlay->CreateMarkerTrack();
        auto& cue = overlay->markerTrack()->AddMarker<VideoTimelineEventMarker>(1.0);
        cue.Name = "Hold";
        cue.PlaybackSpeed = 0.5f;
        cue.PauseDuration = 1.5f;
        view->_uiOverlayTrack = Rect("Overlay", parent, {0.0f, 0.0f})->AddComponent<PlayablesController>();
        view->_uiOverlayTrack->_playables.push_back({"Tutorial", engine::DirectorWrapMode::Hold, overlay});

        dialog.SetName("TutorialVideo");
        dialog._viewObject = view;
        dialog._loadOption = UIViewCache::UIViewLoadOption::Global;
        dialog._url = "Videos/tutorial.mp4";
        engine::detail::EnableDataAsset(dialog);
        cover._viewObject = MakeView<UIView>("Screens/Cover");
        cover._loadOption = UIViewCache::UIViewLoadOption::Global;
        engine::detail::EnableDataAsset(cover);
    }

    engine::VideoPlayer& Player() const { return *dialog.View()->_videoPlayer; }
    // Runs frames until `seconds` of frame time have passed.
    void Play(float seconds) {
        // The small margin absorbs float rounding in the summed steps, so that a sum landing just
        // below the target doesn't cost an extra frame.
        for (float t = 0.0f; t < seconds - 1e-4f; t += StepTime) Step();
    }

    VideoDialogController dialog;
    HostScreen cover;
};

TEST_F(VideoDialogTest, ItPreparesThenPlaysAndReplayWaitsForTheStart) {
    Open(dialog);
    EXPECT_EQ(dialog.URL(), engine::StreamingAssets::Path() + "/Videos/tutorial.mp4");
    EXPECT_EQ(Player().url(), dialog.URL());
    EXPECT_TRUE(dialog.View()->IsStarting() || Player().isPlaying());
    Play(0.2f);
    ASSERT_TRUE(Player().isPlaying());
    EXPECT_FALSE(dialog.View()->IsStarting());
    EXPECT_TRUE(dialog.View()->_videoTarget->enabled());
    EXPECT_NE(dialog.View()->_videoTarget->texture(), nullptr);
    Play(0.5f);
    EXPECT_GT(dialog.View()->_scrollbar->value(), 0.0f);

    // Replay restarts from 0 once the start has ended.
    const double before = Player().time();
    Click(*dialog.View()->ReplayButton);
    EXPECT_LT(Player().time(), before);
    EXPECT_LT(Player().time(), 0.1);

    // While the start runs, a second replay does nothing.
    Close(dialog);
    // Closing and opening again brings back the starting state, which the assertion confirms
    // before replay is pressed. The press must leave the start running, so playback still begins
    // within the next 0.3 s.
    Open(dialog);
    ASSERT_TRUE(dialog.View()->IsStarting());
    dialog.OnReplayPressed();
    Play(0.3f);
    EXPECT_TRUE(Player().isPlaying());
}

TEST_F(VideoDialogTest, ACueHoldsTheVideoAndScrubbingCancelsTheHold) {
    Open(dialog);
    Play(1.3f);  // past the cue at 1 s
    EXPECT_FALSE(Player().isPlaying());
    // The cue fires at about 1 s, so roughly 0.3 s of the 1.5 s hold is used up and about 1.2 s
    // remains. The bound of 1 leaves room for frame rounding.
    EXPECT_GT(dialog.View()->PauseTimer(), 1.0f);
    Play(1.0f);
    EXPECT_FALSE(Player().isPlaying());
    Play(0.6f);  // 1.5 s of frame time in all
    EXPECT_TRUE(Player().isPlaying());
    EXPECT_EQ(Player().playbackSpeed(), 0.5f);

    // Back before the cue, held again, then dragged: the hold ends and it plays from there.
    dialog.OnReplayPressed();
    Play(1.3f);
    ASSERT_FALSE(Player().isPlaying());
    // Setting the value stands in for a drag. It has to end the hold at once, without a frame in
    // between, so the checks come straight after it.
    dialog.View()->_scrollbar->SetValue(0.75f);
    EXPECT_TRUE(Player().isPlaying());
    EXPECT_EQ(dialog.View()->PauseTimer(), 0.0f);
    EXPECT_DOUBLE_EQ(Player().time(), 3.0);
    Step();
    Step();
    EXPECT_NEAR(dialog.View()->_scrollbar->value(), 0.75f, 0.02f);  // the bar waits for the seek
}

TEST_F(VideoDialogTest, ACoveringScreenPausesItAndAnErrorClosesIt) {
    Open(dialog);
    Play(0.3f);
    ASSERT_TRUE(Player().isPlaying());
    UITransitionProperties push;
    push.TransitionType = UITransitionType::Push;
    push.ToController = &cover;
    dialog.Transition(push);
    RunUntilIdle();
    EXPECT_FALSE(Player().isPlaying());
    Close(cover);
    EXPECT_TRUE(Player().isPlaying());

    // The pointer is taken while the dialog is still open, because the player is examined again
    // after the error has orphaned the dialog.
    engine::VideoPlayer* player = &Player();
    player->RaiseError("decoder failed");
    RunUntilIdle();
    EXPECT_TRUE(dialog.Orphaned());
    EXPECT_EQ(Lines(engine::LogType::Error).back(), "TutorialVideo: decoder failed");
    EXPECT_FALSE(player->isPrepared());  // stopped on the way out
}

}  // namespace
}  // namespace kiln::test
