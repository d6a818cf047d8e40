/*
 * Runs a time trial or the tutorial without a display, on title data built from a JSON seed on
 * disk. The race controllers talk to a screens object that logs each prompt and, for a dialogue or
 * lesson, remembers one focus tag. The frame loop steps the engine, asks the screens whether that
 * tag is due, hands it back to the controller as regained focus, and then updates the controller.
 * Opening the results or the tutorial outro sets the flag that ends the loop; otherwise the frame
 * limit does. A finished tutorial then passes through its outro controller, whose exits are logged
 * the same way.
 */
#include "race/modes/HeadlessModeRun.h"

#include <cstdio>
#include <stdexcept>

#include "data/DailyRaceRotation.h"
#include "engine/json/ClientJsonPlugin.h"
#include "engine/storage/Files.h"
#include "race/RaceComponents.h"

namespace kiln {

namespace {

// Values in the seed are strings that themselves hold JSON, so each one is parsed a second time
// here. An absent key is no error and leaves the field as the caller initialised it; a value that
// is not a string throws.
template <typename T>
void ReadKey(const engine::Json& seed, const char* key, T& field) {
    const auto it = seed.find(key);
    if (it == seed.end()) return;
    if (!it->is_string()) throw std::runtime_error(std::string("the title data key ") + key + " is not a JSON text");
    // The parser's error does not say which key it was reading, so it is rethrown with the key in
    // front.
    try {
        field = engine::ClientJsonPlugin::DeserializeObject<T>(it->get<std::string>());
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("the title data key ") + key + " does not read: " + error.what());
    }
}

// Keeps an absent key apart from one that holds default values: ReadKey alone returns quietly on a
// missing key, and the optional would then be filled with an empty T.
template <typename T>
void ReadOptionalKey(const engine::Json& seed, const char* key, std::optional<T>& field) {
    if (seed.find(key) == seed.end()) return;
    T value;
    ReadKey(seed, key, value);
    field = std::move(value);
}

// Negative times mean no time. The remainder is padded to three digits, so 61007 gives "61.007 s"
// and not "61.7 s".
std::string Ms(std::int32_t milliseconds) {
    if (milliseconds < 0) return "none";
    char text[32];
    std::snprintf(text, sizeof text, "%d.%03d s", milliseconds / 1000, milliseconds % 1000);
    return text;
}

// There is no default label, so a compiler that checks enum switches can report a medal added
// later; a value without a case falls through to "none".
const char* MedalName(Medal medal) {
    switch (medal) {
        case Medal::Bronze: return "Bronze";
        case Medal::Silver: return "Silver";
        case Medal::Gold: return "Gold";
        case Medal::None: break;
    }
    return "none";
}

}  // namespace

ServedSeedTitleData LoadServedSeedTitleData(const std::filesystem::path& contentFolder, engine::DateTime now) {
    const std::filesystem::path file = contentFolder / "backend" / "TitleData.json";
    engine::Json seed;
    // A file that cannot be opened and text that is not JSON both end up here, and both are
    // reported with the path.
    try {
        seed = engine::ParseJson(engine::ReadFileText(file));
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot read the title data " + file.string() + ": " + error.what());
    }
    TitleData::Fields fields;
    // These two stay empty optionals when the seed lacks them; the plain fields below keep their
    // default values instead.
    ReadOptionalKey(seed, "Parameters", fields.Parameters);
    ReadOptionalKey(seed, "StatisticsData", fields.StatisticsData);
    ReadKey(seed, "LocalisationStrings", fields.LocalisationStrings);
    ReadKey(seed, "ChallengeData", fields.ChallengeData);
    ReadKey(seed, "ChallengeRewardData", fields.ChallengeRewardData);
    ReadKey(seed, "TrackSkillGhosts", fields.TrackSkillGhosts);
    ReadKey(seed, "TrackData", fields.TrackData);
    ReadKey(seed, "TierData", fields.TierData);
    ReadKey(seed, "RegionData", fields.RegionData);
    ReadKey(seed, "DeviceTiering", fields.DeviceTiering);
    // The seed holds a rotation, not a schedule. The schedule is worked out from it for the given
    // time, and without the key it stays at its default.
    if (seed.find("DailyRaceRotation") != seed.end()) {
        DailyRaceRotation rotation;
        ReadKey(seed, "DailyRaceRotation", rotation);
        // Only the rotation's own rejection is translated here. A key that does not parse has
        // already thrown from ReadKey with its own message.
        try {
            fields.DailyRaceSchedule = rotation.ScheduleAround(now);
        } catch (const std::invalid_argument& error) {
            throw std::runtime_error(std::string("the title data key DailyRaceRotation is not a rotation: ") +
                                     error.what());
        }
    }
    ServedSeedTitleData served;
    // This copy has to be taken before the fields are moved into the title data below.
    served.TrackRecords = fields.TrackData;
    served.Title = std::make_unique<TitleData>();
    served.Title->SetBoundFields(std::move(fields));
    // Refreshing comes after the fields are bound, since the resolved title is built from them.
    served.Title->OnRefreshed();
    return served;
}

// ---- HeadlessRaceModeScreens ----

std::string HeadlessRaceModeScreens::Text(const std::string& stringId) const {
    // The lookup goes by language, then by id. Without title data, a table for the language or an
    // entry in it, the id itself is returned, so a log line still shows which text was meant.
    if (Localisation != nullptr) {
        const auto& tables = Localisation->LocalisationStrings();
        if (const auto table = tables.find(Language); table != tables.end()) {
            if (const auto text = table->second.find(stringId); text != table->second.end()) return text->second;
        }
    }
    return stringId;
}

void HeadlessRaceModeScreens::Write(const std::string& line) {
    mLines.push_back(line);
    if (OnLine) OnLine(line);
}

// There is room for one open screen. Opening another before the first is answered replaces its tag
// and starts the frame count again.
void HeadlessRaceModeScreens::OpenScreen(const std::string& focusTag) {
    mOpenFocusTag = focusTag;
    mFramesOpen = 0;
}

std::string HeadlessRaceModeScreens::FrameAdvance() {
    // Frames are counted only while a screen is open. With AnswerAfterFrames at 3, the first two
    // calls after opening return an empty string and the third returns the tag.
    if (mOpenFocusTag.empty() || ++mFramesOpen < AnswerAfterFrames) return {};
    std::string tag;
    // The swap clears the slot before the tag is returned, so a screen the controller opens in
    // response is stored as a new one and not closed again.
    tag.swap(mOpenFocusTag);
    Write("screen closed: " + tag);
    return tag;
}

void HeadlessRaceModeScreens::ShowRaceView(bool doCountdown) {
    Write(doCountdown ? "race view: countdown" : "race view: racing");
}

void HeadlessRaceModeScreens::OpenPause() { Write("pause screen"); }

void HeadlessRaceModeScreens::OpenRaceResults() {
    Write("race results");
    // Ends the frame loop, which checks Left() before each frame.
    mLeft = true;
}

void HeadlessRaceModeScreens::ShowTarget(const CampaignRaceTarget::Display& display) {
    switch (display.Shown) {
        case CampaignRaceTarget::Display::Kind::Qualifying:
            Write("target: qualifying " + Ms(display.Time));
            break;
        case CampaignRaceTarget::Display::Kind::Medal:
            Write(std::string("target: ") + MedalName(display.Medal) + " " + Ms(display.Time));
            break;
        case CampaignRaceTarget::Display::Kind::RatingGhost:
            break;  // every frame in a daily race; the ghost line says it once
    }
}

void HeadlessRaceModeScreens::ShowTargetPanel(bool visible) {
    Write(visible ? "target panel shown" : "target panel hidden");
}

void HeadlessRaceModeScreens::ShowReplayTarget(const ReplayTargetInfo& target) {
    // Without a shown ghost the name and times are not filled in, so only the fallback note is
    // worth logging.
    if (!target.Shown) {
        Write(std::string("ghost: none") + (target.IsPersonalBestFallback ? " (personal best fallback)" : ""));
        return;
    }
    Write("ghost: " + target.Name + " " + Ms(target.Time) + (target.Medal != Medal::None
                                                                 ? std::string(" medal ") + MedalName(target.Medal)
                                                                 : std::string()) +
          (target.SkillRating >= 0 ? " rating " + std::to_string(target.SkillRating) : std::string()) +
          (target.Rank >= 0 ? " rank " + std::to_string(target.Rank) : std::string()) +
          (target.IsPersonalBestFallback ? " (personal best fallback)" : ""));
}

void HeadlessRaceModeScreens::ShowHintOverlay() {
    // The hint may be requested again while it is up; it is logged once until HideHintOverlay
    // clears the flag.
    if (mHintShown) return;
    mHintShown = true;
    Write("hint: " + Text(TutorialTexts != nullptr ? TutorialTexts->_restartHintStringId : "FTUE_HINT_RESTART"));
}

void HeadlessRaceModeScreens::HideHintOverlay() { mHintShown = false; }

void HeadlessRaceModeScreens::SetRestartAttention(bool on) {
    if (on) Write("restart button: attention");
}

void HeadlessRaceModeScreens::OpenDialogue(const std::string& headerStringId, const std::vector<std::string>& stringIds) {
    Write("dialogue: " + Text(headerStringId));
    for (const std::string& id : stringIds) Write("  subtitle: " + Text(id));
    // The tag is what the tutorial controller gets back through OnFocusRegained, so it must be the
    // controller's own constant for this screen.
    OpenScreen(std::string(FTUERaceController::DialogueFocusTag));
}

void HeadlessRaceModeScreens::OpenControls(bool showTutorial) {
    Write(std::string("control scheme screen") + (showTutorial ? " (tutorial)" : ""));
    OpenScreen(std::string(FTUERaceController::ControlsFocusTag));
}

void HeadlessRaceModeScreens::OpenPowerslideIntro() {
    Write("drift lesson intro");
    if (TutorialTexts != nullptr) {
        for (const std::string& id : TutorialTexts->_powerslideIntroStringIds) Write("  subtitle: " + Text(id));
    }
    // Opened even when there are no texts to log, because the tutorial waits for this tag to come
    // back.
    OpenScreen(std::string(FTUERaceController::PowerslideIntroFocusTag));
}

void HeadlessRaceModeScreens::OpenPowerslide() {
    Write("drift lesson");
    if (TutorialTexts != nullptr) {
        for (const std::string& id : TutorialTexts->_powerslideLessonStringIds) Write("  subtitle: " + Text(id));
    }
    OpenScreen(std::string(FTUERaceController::PowerslideFocusTag));
}

void HeadlessRaceModeScreens::OpenEndRace() {
    Write("tutorial outro");
    mLeft = true;
}

void HeadlessRaceModeScreens::ShowOverlay(TutorialOverlay overlay) {
    // The enum value is the array index, and mOverlays has three slots, so a further overlay needs
    // a larger array.
    mOverlays[static_cast<int>(overlay)] = true;
    std::string id;
    if (TutorialTexts != nullptr) {
        id = overlay == TutorialOverlay::Steering     ? TutorialTexts->_steeringStringId
             : overlay == TutorialOverlay::Powerslide ? TutorialTexts->_powerslideStringId
                                                      : TutorialTexts->_brakeWarningStringId;
    }
    Write("hint " + std::string(ToString(overlay)) + ": " + Text(id));
}

void HeadlessRaceModeScreens::HideOverlay(TutorialOverlay overlay) { mOverlays[static_cast<int>(overlay)] = false; }

bool HeadlessRaceModeScreens::OverlayShown(TutorialOverlay overlay) const { return mOverlays[static_cast<int>(overlay)]; }

// ---- runs ----

namespace {

// The one frame loop of a headless race-mode screen: transition in, frames of
// a fixed length until the screen leaves (or maxFrames), the closed screens'
// focus tags handed back as the screen regains focus, then the transition out
// when it left. The race runs its own fixed steps; the engine's are not wanted.
HeadlessModeRunResult RunHeadlessModeScreen(engine::Engine& engine, RaceControllerBase& controller,
                                            HeadlessRaceModeScreens& screens, float frameTime, std::int64_t maxFrames) {
    HeadlessModeRunResult result;
    // Both transition calls run back to back with no frame between them. A screen that leaves
    // during them gives a finished run of 0 frames.
    controller.OnBeforeTransitionIn();
    controller.OnTransitionInComplete();
    while (!screens.Left() && result.Frames < maxFrames) {
        engine.RunFrame(frameTime, frameTime, 0);
        ++result.Frames;
        // A closed screen is reported before the update of the same frame, so the controller's
        // update already sees the regained focus.
        const std::string closed = screens.FrameAdvance();
        if (!closed.empty()) controller.OnFocusRegained(closed);
        controller.OnUpdate(frameTime);
    }
    // A run stopped by the frame limit counts as unfinished, and its controller gets no transition
    // out.
    result.Finished = screens.Left();
    if (result.Finished) controller.OnBeforeTransitionOut();
    return result;
}

}  // namespace

HeadlessModeRunResult RunHeadlessTimeTrial(engine::Engine& engine, TimeTrialRaceController& controller,
                                           HeadlessRaceModeScreens& screens, float frameTime, std::int64_t maxFrames) {
    HeadlessModeRunResult result = RunHeadlessModeScreen(engine, controller, screens, frameTime, maxFrames);
    // Read even when the run did not finish, so it can be a lap given up by a restart, or the
    // default when none was recorded.
    result.Lap = controller.LastLap();
    return result;
}

HeadlessModeRunResult RunHeadlessTutorial(engine::Engine& engine, FTUERaceController& controller,
                                          HeadlessRaceModeScreens& screens, ITutorialSteps& steps,
                                          RaceComponents& race, float frameTime, std::int64_t maxFrames) {
    HeadlessModeRunResult result = RunHeadlessModeScreen(engine, controller, screens, frameTime, maxFrames);
    if (!result.Finished) return result;

    // The exits below write to these locals by reference, so the outro controller must not outlive
    // this function.
    bool changeName = false;
    bool mainMenu = false;
    FTUEOutroController::Exits exits;
    exits.SendEvent = [&](const std::string& name, const engine::Json& body) {
        screens.Write("event " + name + ": " + engine::DumpJson(body));
        // Each event replaces the one before, so the result carries the last one sent.
        result.TutorialEvent = body;
    };
    exits.OpenChangeNameDialogue = [&] {
        screens.Write("driver name dialogue");
        changeName = true;
    };
    exits.OpenMainMenu = [&] {
        screens.Write("main menu");
        mainMenu = true;
    };
    FTUEOutroController outro(steps, exits);
    outro.OnBeforeTransitionIn(-1, -1, race.RaceTimings().ToString());
    outro.OnUpdate(true, true);
    // The name dialogue is answered here and not inside its callback, which would call back into
    // the outro controller while it is still busy.
    if (changeName) outro.OnFocusRegained(std::string(FTUEOutroController::ChangeNameFocusTag));
    // For the tutorial, finishing means that the outro reached the main menu, not just that the
    // race screen left.
    result.Finished = mainMenu;
    return result;
}

}  // namespace kiln
