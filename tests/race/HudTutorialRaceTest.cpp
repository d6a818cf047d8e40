// The tutorial track raced through the HUD alone: a finger script presses the
// on-screen buttons (injected touches through the canvas's input module) and
// the HUD's texts are logged over the race.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/AssetSystem.h"
#include "engine/audio/SoundEngine.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"
#include "race/HeadlessRace.h"
#include "race/RaceBehaviour.h"
#include "race/RaceComponents.h"
#include "race/RaceLoader.h"
#include "race/RaceRegistration.h"
#include "race/RaceRunner.h"
#include "race/cameras/CameraManager.h"
#include "race/controls/ScriptedDriverInputBinding.h"
#include "race/ui/RaceHudTemplate.h"
#include "tracks/TrackComponents.h"
#include "vehicles/VehicleComponents.h"
#include "vehicles/VehicleLoader.h"

namespace kiln {
namespace {

// Holds a button down with one finger while `want`, lifts it otherwise.
class Finger {
public:
    Finger(engine::InputModule& input, int id, const TouchButton& button)
        : mInput(input), mId(id), mAt(RaceHud::CentreOf(button)) {}
    // Called once per frame with the wanted state, it sends a touch only when that state differs
    // from mDown. Ten calls with true give one TouchDown, and the first false after them gives one
    // TouchUp.
    void Hold(bool want) {
        if (want && !mDown) mInput.TouchDown(mId, mAt);
        if (!want && mDown) mInput.TouchUp(mId, mAt);
        // Updated after both comparisons, since setting it earlier would make them false and no
        // touch would be sent.
        mDown = want;
    }

private:
    engine::InputModule& mInput;
    int mId;
    // Read once in the constructor, so a button that moves later is still touched at its old
    // place.
    engine::Vector2 mAt;
    bool mDown = false;
};

// Each frame turns the driving law's wishes into touches, runs the engine, then reads the HUD back
// and logs a line when the segment or the checkpoint text changes. The checks at the end work on
// that log.
TEST(HudTutorialRace, OnScreenButtonsDriveTheTutorialToTheFinish) {
    const std::filesystem::path content(KILN_CONTENT_DIR);
    engine::LogCapture capture;
    // Input state is static and outlives a test. A failed ASSERT returns before the reset at the
    // end, so the state is cleared here too.
    engine::Input::Reset();
    engine::Engine engine;
    engine::Screen::SetResolution(1280, 720);
    engine::Time::SetFixedDeltaTime(RaceComponents::FixedStep);
    // The sound engine is shared by the whole process, so an earlier test may already have started
    // it.
    if (!engine::SoundEngine::IsInitialized()) engine::SoundEngine::Initialize();
    RegisterVehicleComponents();
    RegisterRaceComponents();
    RegisterTrackComponents();
    engine::AssetSystem assets(content);
    const HeadlessTrackInfo track = HeadlessTrackInfo::Find(content / "backend" / "TitleData.json", "tutorial");
    auto vehicleLoader = assets.LoadAssetAsync<VehicleLoader>("Data/VehicleLoader");
    ASSERT_NE(vehicleLoader.WaitForCompletion(), nullptr);
    auto config = RaceConfig::CreateDefaultConfig(track.Id, track.SceneName,
                                                  DefaultVehicleSetup(content, track.VehicleId), track.RaceType,
                                                  "test", "Test");
    RaceLoader* loader = RaceLoader::Create();
    loader->Load(config, vehicleLoader.Result());
    RaceComponents& race = RunRaceLoad(engine, *loader, RaceRunner::DefaultFrameTime);
    Player& player = *race.LocalPlayer();
    Vehicle& car = *player.Vehicle;

    // What a race screen does when it opens.
    CameraManager& cameras = *race.CameraManager;
    cameras.SetTarget(car.gameObject()->transform());
    RaceHud hud = CreateRaceHud();
    hud.View->Setup(&cameras, race.RaceManager.Get(), 0, false, true);
    ControlScheme& scheme = *player.Behaviour()->ControlScheme;
    // This binding is the test's only link from the touched buttons to the car's control scheme.
    scheme.AddInputBinding(hud.Buttons);
    // The finger script reads the track's driving law; it is not a binding.
    ScriptedDriverInputBinding law(car, *race.Track());
    engine::InputModule& input = *hud.Root->GetComponent<engine::InputModule>();
    // Separate finger ids let the brake be held while a steering button is pressed or lifted.
    Finger left(input, 0, *hud.Buttons->_steerLeftButton);
    Finger right(input, 1, *hud.Buttons->_steerRightButton);
    Finger brake(input, 2, *hud.Buttons->_brakeButton);

    race.ResetRace();
    race.StartRace();
    hud.View->Show(true);

    std::vector<std::string> log;
    auto note = [&](const std::string& line) {
        log.push_back(line);
        std::printf("[ hud      ] %s\n", line.c_str());
    };
    // Both start empty, so a first frame with no segment or no checkpoint text logs nothing.
    std::string lastSegment, lastCheckpoints;
    auto* animation = hud.Root->GetComponent<PlayablesController>();
    float steerCredit = 0.0f;
    bool finishedShown = false;
    const engine::Transform* chase = cameras.ActiveCameraTransform();
    ASSERT_NE(chase, nullptr);
    float farthestCamera = 0.0f;
    // The limit of 7200 frames makes a car that never finishes fail the assertion below instead of
    // looping forever.
    for (int frame = 0; frame < 30 * 240 && !finishedShown; ++frame) {
        // Pulse the steering buttons so that, on average, they steer as far as
        // the law asks; brake when it asks firmly.
        const float steer = law.Steering();
        // A button is either down or up, so partial steering is spread over frames. At a steady
        // 0.25 the credit reaches 1.0 on the fourth frame, giving one press in four; at 0.75 it
        // gives three in four, because the remainder is carried over.
        steerCredit += std::fabs(steer);
        const bool press = steerCredit >= 1.0f;
        if (press) steerCredit -= 1.0f;
        // The sign on the press frame picks the side, so the two steering buttons are never held
        // together.
        left.Hold(press && steer < 0.0f);
        right.Hold(press && steer > 0.0f);
        brake.Hold(law.Brake() > 0.5f);
        // Touches go in before the frame runs, and the texts are read after it.
        engine.RunFrame(RaceRunner::DefaultFrameTime, RaceRunner::DefaultFrameTime, 0);

        const TimelineSegment* segment = animation->ActiveSegment();
        const std::string name = segment != nullptr ? segment->Name : std::string();
        if (name != lastSegment) {
            note("view " + name + " at " + hud.Elements->CurrentTime->text());
            lastSegment = name;
        }
        const std::string& checkpoints = hud.CheckpointsText->text();
        if (checkpoints != lastCheckpoints) {
            note("checkpoints " + checkpoints + " at " + hud.Elements->CurrentTime->text() + ", " +
                 hud.Elements->SpeedText->text());
            lastCheckpoints = checkpoints;
        }
        farthestCamera = std::max(farthestCamera, (chase->position() - car.gameObject()->transform()->position()).Magnitude());
        if (player.Finished && !finishedShown) {
            hud.View->Finished();
            // The loop ends after this pass, so one more frame is run here to let the view react
            // before its segment is logged.
            engine.RunFrame(RaceRunner::DefaultFrameTime, RaceRunner::DefaultFrameTime, 0);
            note("view " + animation->ActiveSegment()->Name + " at " + hud.Elements->CurrentTime->text());
            finishedShown = true;
        }
    }
    ASSERT_TRUE(player.Finished) << "the buttons did not bring the car to the finish";
    EXPECT_EQ(hud.View->CurrentTime, player.FinishTime);
    // An ASSERT, because log[0] is read next.
    ASSERT_GE(log.size(), 4u);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // line has this prefix. The time that follows is left unchecked.
    EXPECT_EQ(log[0].rfind("view Countdown", 0), 0u) << log[0];
    const auto has = [&](const std::string& prefix) {
        for (const std::string& line : log) {
            if (line.rfind(prefix, 0) == 0) return true;
        }
        return false;
    };
    EXPECT_TRUE(has("view Go"));
    EXPECT_TRUE(has("view Finished"));
    // The chase camera stayed with the car (within its distance and pull-back).
    EXPECT_LT(farthestCamera, 15.0f);
    engine::Input::Reset();
}

}  // namespace
}  // namespace kiln
