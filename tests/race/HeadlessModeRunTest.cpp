/*
 * Loads the served title data at a fixed time and checks the daily and tutorial tracks, then plays
 * one dialogue through the headless screens. The same title data feeds both halves, since the
 * screens look up their texts in it. The server clock is static state, set before loading and
 * cleared at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/TitleData.h"
#include "engine/time/DateTime.h"
#include "race/modes/HeadlessModeRun.h"

namespace kiln {
namespace {

TEST(HeadlessModeRun, TheServedSeedNamesTodaysDailyTrackAndCarriesTheTutorialTexts) {
    // Half an hour before midnight UTC, where a lookup in a time zone further east would already
    // pick the next day's track.
    const engine::DateTime now(2026, 12, 27, 23, 30, 0, engine::DateTimeKind::Utc);
    TitleData::SetServerClock([now] { return now; });
    const ServedSeedTitleData served = LoadServedSeedTitleData(KILN_CONTENT_DIR, now);
    const TitleData::DailyRaceScheduleItem* today = served.Title->CurrentDailyRaceScheduleItem();
    ASSERT_NE(today, nullptr);
    EXPECT_EQ(today->TrackId(), "daily_20261227");
    const TitleData::Track* track = served.Title->FindTrack(today->TrackId());
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->RaceType(), RaceType::Daily);
    EXPECT_FALSE(track->SceneName().empty());
    // The tutorial track is the seed's record; the title resolves no tutorial track.
    EXPECT_EQ(served.Title->FindTrack("tutorial"), nullptr);
    ASSERT_TRUE(served.TrackRecords.contains("tutorial"));
    EXPECT_EQ(served.TrackRecords.at("tutorial").RaceType, RaceType::Tutorial);

    HeadlessRaceModeScreens screens;
    screens.Localisation = served.Title.get();
    EXPECT_EQ(screens.Text("FTUE_INTRO_HEADER"), "Welcome, driver");
    // An unknown id comes back as its own text.
    EXPECT_EQ(screens.Text("NO_SUCH_STRING"), "NO_SUCH_STRING");
    // A dialogue is answered a few frames after it opened, with its focus tag.
    screens.OpenDialogue("FTUE_INTRO_HEADER", {"FTUE_INTRO_1"});
    std::string closed;
    int frames = 0;
    // FrameAdvance returns an empty string until the dialogue is answered. The limit of 10 keeps
    // an unanswered one from looping forever.
    while (closed.empty() && frames < 10) {
        closed = screens.FrameAdvance();
        ++frames;
    }
    EXPECT_EQ(closed, FTUERaceController::DialogueFocusTag);
    EXPECT_EQ(frames, HeadlessRaceModeScreens::AnswerAfterFrames);
    EXPECT_EQ(screens.Lines()[0], "dialogue: Welcome, driver");
    EXPECT_EQ(screens.Lines()[1], "  subtitle: Every race here is a lap against the clock.");
    TitleData::SetServerClock(nullptr);
}

}  // namespace
}  // namespace kiln
