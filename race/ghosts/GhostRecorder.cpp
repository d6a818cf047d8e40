/*
 * Records the players' laps as ghosts and plays stored ghosts back on ghost cars, with a drawn
 * line and brake markers. OnRaceLoaded must come first, as it builds the record and replay targets
 * that the other methods work on. SetReplayGhost then gives a target its ghost and, if needed,
 * starts loading its car, and OnStartRace clears the recordings and rewinds the replays. During a
 * fixed step DoFrame moves the ghosts, and PostTransformUpdateFixedUpdate then ends finished
 * replays and records the players. OnRaceFinished stops both sides and leaves the laps to
 * SaveGhosts, which accepts or clears them.
 */
#include "race/ghosts/GhostRecorder.h"

#include <algorithm>
#include <cmath>

#include "core/log/Logger.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/splines/Spline.h"
#include "physics/PhysicsSimulation.h"
#include "physics/RaycastResult.h"
#include "race/Player.h"
#include "vehicles/Skidmarks.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleAudio.h"
#include "vehicles/VehicleController.h"
#include "vehicles/VehicleLoader.h"
#include "vehicles/VehicleTelemetryDisplay.h"

namespace kiln {

namespace {

// A replayable ghost: two frames at least and a positive time, so that a
// frame's duration is defined and the frame index never goes negative.
bool Replayable(const Ghost* ghost) { return ghost != nullptr && ghost->Length() >= 2 && ghost->Time > 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Replay targets

engine::GameObject* GhostRecorder::ReplayTarget::gameObject() const {
    // The member Vehicle hides the class name inside ReplayTarget, so the type has to be written
    // as kiln::Vehicle. The car is null while a target has none, for example until its load is
    // picked up.
    kiln::Vehicle* car = Vehicle.Get();
    return car != nullptr ? car->gameObject() : nullptr;
}

// The car and its line are switched separately, and whichever is missing is skipped, so this works
// before the car has loaded or in a race without a racing line.
void GhostRecorder::ReplayTarget::SetVisible(bool ghostVisible, bool racingLineVisible) {
    if (engine::GameObject* object = gameObject()) object->SetActive(ghostVisible);
    if (Skidmarks* line = RacingLine.Get()) line->gameObject()->SetActive(racingLineVisible);
}

// Derives what is shown from the ghost and the options. A target without frames hides both its car
// and its line, whatever its options say.
void GhostRecorder::ReplayTarget::ApplyOptions() {
    const bool hasFrames = Ghost != nullptr && Ghost->Length() > 0;
    const bool ghostVisible = hasFrames && Options.Visible;
    // The braking props are parented under the racing line's object, so that object has to be
    // active when the markers alone are wanted.
    const bool lineVisible = hasFrames && (Options.RacingLineVisible || Options.BrakingMarkersVisible);
    if (kiln::Vehicle* car = Vehicle.Get()) {
        if (VehicleAudio* audio = car->Audio()) audio->SetEnabled(EnableAudio);
    }
    SetVisible(ghostVisible, lineVisible);
}

// ---------------------------------------------------------------------------
// Set-up

GhostRecorder::GhostRecorder(const GhostRecorder& other)
    : engine::Component(other),
      _brakingTemplate(other._brakingTemplate),
      _driftSteeringAngleThreshold(other._driftSteeringAngleThreshold),
      _racingLineMarkWidth(other._racingLineMarkWidth),
      _driftRacingLineMarkWidth(other._driftRacingLineMarkWidth),
      _initialPropPoolSize(other._initialPropPoolSize),
      Mode(other.Mode),
      GhostRecordDurationTolerance(other.GhostRecordDurationTolerance),
      ScaleRampDownDuration(other.ScaleRampDownDuration),
      ScaleRampUpDuration(other.ScaleRampUpDuration),
      ScaleWindowPercentageStart(other.ScaleWindowPercentageStart),
      ScaleWindowPercentageEnd(other.ScaleWindowPercentageEnd),
      RaycastDistance(other.RaycastDistance),
      PreallocationSeconds(other.PreallocationSeconds) {}

GhostRecorder::~GhostRecorder() = default;

// A load still running is cancelled before its handle is dropped, because no later DoFrame will
// collect its car.
void GhostRecorder::OnDestroy() {
    for (ReplayTarget& target : mReplayTargets) {
        if (target.LoadingTask && !target.LoadingTask->Task().IsCompleted()) target.LoadingTask->Cancel();
        target.LoadingTask.reset();
    }
}

// Builds the targets for one race. The simulation and the config are kept by address, so both must
// outlive their use here. Ghosts are not assigned yet: the replay targets start with a car, an
// audio flag and a line, and wait for SetReplayGhost.
void GhostRecorder::OnRaceLoaded(PhysicsSimulation& physicsSimulation, VehicleLoader* vehicleLoader,
                                 const RaceConfig& raceConfig, std::span<Vehicle* const> ghostVehicles,
                                 const std::vector<Player*>& players, Skidmarks* racingLine) {
    mPhysicsSimulation = &physicsSimulation;
    mVehicleLoader = vehicleLoader;
    mRaceConfig = &raceConfig;
    mRacingLine = racingLine;

    engine::GameObject* props = engine::GameObject::Create("Props");
    if (racingLine != nullptr) {
        props->transform()->SetParent(racingLine->transform(), false);
    } else {
        props->transform()->SetParent(transform(), false);
    }
    // Has to be set before the pool is filled, because CreateBrakingProp reads it to parent the
    // new markers.
    mBrakingPropsTransformParent = props;
    for (int i = 0; i < _initialPropPoolSize; ++i) mBrakingPropsPool.push_back(CreateBrakingProp());

    // The race root sets the step before the race loads; a step of 0 would
    // give no room at all, so the standard rate stands in.
    const float step = engine::Time::fixedDeltaTime();
    // At 120 steps a second and the default 90 seconds, the ghosts below are built with 120 * 90 =
    // 10800. The cast drops the fraction, so a step a hair under 1/120 s still gives 120.
    const int n = step > 0.0f ? static_cast<int>(1.0f / step) : 120;
    mRecordTargets.clear();
    for (Player* player : players) {
        RecordTarget target;
        target.Source = player;
        // Two ghosts per player let SaveGhosts keep the accepted lap by swapping pointers while
        // the other one takes the next recording.
        target.ActiveRecording = std::make_unique<Ghost>(n * PreallocationSeconds);
        target.LastRecording = std::make_unique<Ghost>(n * PreallocationSeconds);
        mRecordTargets.push_back(std::move(target));
    }

    mReplayTargets.clear();
    for (std::size_t i = 0; i < ghostVehicles.size(); ++i) {
        ReplayTarget target;
        target.Vehicle = ghostVehicles[i];
        // Ghost configs are matched to cars by index; a car with no config entry stays silent.
        target.EnableAudio = raceConfig.Ghosts && i < raceConfig.Ghosts->size() && (*raceConfig.Ghosts)[i].EnableAudio;
        // The first target draws into the line passed in, and later ones get a clone under the
        // same parent, because DrawRacingLine clears the whole mesh it is given. Without a line
        // the target's stays null and DrawRacingLine returns at once.
        if (i == 0 || racingLine == nullptr) {
            target.RacingLine = racingLine;
        } else {
            engine::GameObject* copy = engine::GameObject::Create(racingLine->gameObject()->name());
            copy->transform()->SetParent(racingLine->transform()->parent(), false);
            target.RacingLine = static_cast<Skidmarks*>(copy->AddComponent(racingLine->Clone()));
            mRacingLineCopies.emplace_back(copy);
        }
        mReplayTargets.push_back(std::move(target));
    }
}

// Makes one marker for the pool, from the template if there is one. The result is inactive and has
// a RacingLineMarker, which is added when the object came without it, so callers need no null
// check.
RacingLineMarker* GhostRecorder::CreateBrakingProp() {
    engine::GameObject* object = nullptr;
    engine::Transform* parent = mBrakingPropsTransformParent ? mBrakingPropsTransformParent->transform() : nullptr;
    if (engine::GameObject* original = _brakingTemplate.Get()) {
        object = engine::Object::Instantiate(original, parent);
    } else {
        // A race without an authored marker still places (invisible) markers.
        object = engine::GameObject::Create("BrakingMarker");
        if (parent != nullptr) object->transform()->SetParent(parent, false);
    }
    object->SetActive(false);
    RacingLineMarker* marker = object->GetComponent<RacingLineMarker>();
    if (marker == nullptr) marker = object->AddComponent<RacingLineMarker>();
    return marker;
}

// The pointer goes into the vector that OnRaceLoaded rebuilds, so it must not be kept across a
// race load.
GhostRecorder::RecordTarget* GhostRecorder::GetRecordingTarget(int index) {
    return index >= 0 && index < RecordingTargetCount() ? &mRecordTargets[static_cast<std::size_t>(index)] : nullptr;
}

GhostRecorder::ReplayTarget* GhostRecorder::GetReplayTarget(int index) {
    return index >= 0 && index < ReplayTargetCount() ? &mReplayTargets[static_cast<std::size_t>(index)] : nullptr;
}

// Null means either an index out of range or a target whose car has not been picked up yet.
Vehicle* GhostRecorder::ReplayTargetVehicle(int index) const {
    return index >= 0 && index < static_cast<int>(mReplayTargets.size())
               ? mReplayTargets[static_cast<std::size_t>(index)].Vehicle.Get()
               : nullptr;
}

// ---------------------------------------------------------------------------
// Race events

void GhostRecorder::OnResetRace() {
    StopRecording();
    StopPlayback();
}

void GhostRecorder::OnStartRace() {
    StartRecording();
    StartPlayback();
}

void GhostRecorder::OnRaceFinished() {
    StopRecording();
    StopPlayback();
    SaveGhosts();
}

void GhostRecorder::StopRecording() {
    for (RecordTarget& target : mRecordTargets) target.Active = false;
}

// The ghost, the options and the car stay with the target, so StartPlayback can run the same ghost
// again without another SetReplayGhost.
void GhostRecorder::StopPlayback() {
    for (ReplayTarget& target : mReplayTargets) {
        target.SetVisible(false, false);
        target.Active = false;
    }
}

void GhostRecorder::StartRecording() {
    for (RecordTarget& target : mRecordTargets) {
        target.ActiveRecording->Clear();
        target.Active = true;
    }
}

// In Frame mode the recorded frames move the car, so it runs as a Ghost; in Input mode the
// recorded inputs have to go through Physics.
void GhostRecorder::SetSimulationMode(Vehicle& car) const {
    car.Controller()._simulationMode = Mode == PlaybackMode::Frame ? SimulationModes::Ghost : SimulationModes::Physics;
}

// Rewinds the targets to the start of the lap. A target without a ghost turns inactive and is
// hidden by ApplyOptions. A car that is still loading is skipped here, and PickUpLoadedCar places
// it later.
void GhostRecorder::StartPlayback() {
    for (RacingLineMarker* marker : mActiveBrakingProps) marker->Reset();
    for (ReplayTarget& target : mReplayTargets) {
        target.Active = target.Ghost != nullptr && target.Ghost->Length() > 0;
        target.ApplyOptions();
        if (!target.Active) continue;
        target.FrameIndex = 0;
        // The filter holds the time-correction weight. Both its value and its target go back to 0,
        // or the weight left from the previous lap would bend the start of this one.
        target.TimeScaleFilter.SetConstant(0.0f);
        target.TimeScaleFilter.SetTargetWithDesiredTime(0.0f, 0.0f, 0.0f);
        target.Time = 0.0f;
        target.UnscaledTime = 0.0f;
        target.ScaleBaseFactor = 0.0f;
        target.TimeScale = 1.0f;
        // Options are copied into the timer here, so an OffsetDuration set during a lap counts
        // from the next start.
        target.OffsetTimer = target.Options.OffsetDuration;
        target.StartedOnGrid = false;
        if (Vehicle* car = target.Vehicle.Get()) {
            // The end of a replay leaves the car in Physics mode, so the mode is set again for
            // each lap.
            SetSimulationMode(*car);
            PlaceOnStart(target, *car);
        }
    }
}

// Callers clear StartedOnGrid first. Without a grid slot it stays false, which makes ReplayFrame
// take its pose path for frame 0 instead of sending inputs alone.
void GhostRecorder::PlaceOnStart(ReplayTarget& target, Vehicle& car) const {
    // A car driven by physics from recorded inputs must start where the
    // recorded car did, at rest on the grid: frame 0 is the pose after the
    // lap's first step, and starting there puts it a step ahead and moving.
    engine::Transform* slot = Mode == PlaybackMode::Input && mStartGrid != nullptr
                                  ? mStartGrid->GridTransformForPlayerIndex(0)
                                  : nullptr;
    if (slot == nullptr) {
        ReplayFrame(target, car, 0, 0.0f);
        return;
    }
    target.StartedOnGrid = true;
    car.SnapTo(slot->position(), slot->rotation(), 0.0f, false, true, false, true);
    car.Controller().ClearInputs();
    car.Controller().SnapBrakeOn();
}

// This leaves the options alone, so the next ApplyOptions, at a playback start or a car pickup,
// sets the visibility from them again.
void GhostRecorder::SetReplayTargetsVisible(bool ghostVisible, bool racingLineVisible) {
    for (ReplayTarget& target : mReplayTargets) target.SetVisible(ghostVisible, racingLineVisible);
}

// A car that started on the grid gets recorded inputs for the whole lap, while the others go
// through Ghost::ReplayFrame. The remainder is the fraction of a frame past frameIndex.
void GhostRecorder::ReplayFrame(const ReplayTarget& target, Vehicle& car, int frameIndex, float remainder) const {
    if (target.StartedOnGrid && Mode == PlaybackMode::Input) {
        target.Ghost->ReplayInputs(frameIndex, remainder, car.Controller());
    } else {
        target.Ghost->ReplayFrame(frameIndex, remainder, car, Mode == PlaybackMode::Input);
    }
}

// ---------------------------------------------------------------------------
// Fixed steps

void GhostRecorder::PreTransformUpdateFixedUpdateStart(RaceManager::RaceStage stage) {
    // Input mode replays in this hook and Frame mode in the next one. The Mode checks keep DoFrame
    // from running in both, which would advance the ghost clocks twice in a step.
    if (stage != RaceManager::RaceStage::GameOver && Mode == PlaybackMode::Input) DoFrame();
}

void GhostRecorder::PreTransformUpdateFixedUpdateEnd(RaceManager::RaceStage stage) {
    if (stage != RaceManager::RaceStage::GameOver && Mode == PlaybackMode::Frame) DoFrame();
}

// Takes over a car once its load has completed. It is called from DoFrame for active targets, so a
// car that finishes loading before the start waits until then. A null result leaves the target
// without a car, and its clock still runs.
void GhostRecorder::PickUpLoadedCar(ReplayTarget& target) {
    if (!target.LoadingTask || !target.LoadingTask->Task().IsCompleted()) return;
    Vehicle* car = target.LoadingTask->Result();
    target.LoadingTask.reset();
    target.Vehicle = car;
    if (car == nullptr) return;
    car->gameObject()->SetName(target.Name);
    SetSimulationMode(*car);
    // A car that comes before the ghost has moved starts its lap as at the
    // start; a later one joins it on frame 0.
    target.StartedOnGrid = false;
    // Both values stay 0 during the offset wait, so a car that arrives in that time still gets its
    // grid slot.
    if (target.FrameIndex == 0 && target.Time == 0.0f) {
        PlaceOnStart(target, *car);
    } else {
        // DoFrame goes on with this target in the same step, so frame 0 is just the starting point
        // before it replays the frames that are due.
        ReplayFrame(target, *car, 0, 0.0f);
    }
    target.ApplyOptions();
}

// Moves each active ghost by one fixed step. The pose or inputs come from the clock as it stands,
// then the time scale is worked out, and last the clock moves on, so a new scale shows in the next
// step.
void GhostRecorder::DoFrame() {
    const float dt = engine::Time::fixedDeltaTime();
    for (ReplayTarget& target : mReplayTargets) {
        if (!target.Active || target.Ghost == nullptr) continue;
        PickUpLoadedCar(target);
        if (target.OffsetTimer > 0.0f) {
            // A waiting target leaves the loop before its clocks advance, so its target time
            // counts from the end of the wait. The step that brings the timer to 0 or below falls
            // through and plays frame 0 at once.
            target.OffsetTimer -= dt;
            if (target.OffsetTimer > 0.0f) {
                // Physics would let a waiting input-mode car roll: it is held
                // on the grid as the countdown holds the players' cars.
                Vehicle* car = target.Vehicle.Get();
                engine::Transform* slot = target.StartedOnGrid && car != nullptr && mStartGrid != nullptr
                                              ? mStartGrid->GridTransformForPlayerIndex(0)
                                              : nullptr;
                if (slot != nullptr) {
                    car->Controller().ClearInputs();
                    car->Controller().SnapBrakeOn();
                    RaceManager::HoldOnGridSlot(*car, *slot);
                }
                continue;
            }
        }
        const Ghost& ghost = *target.Ghost;
        const int last = ghost.Length() - 1;
        // Milliseconds per recorded frame. SetReplayGhost refuses ghosts of fewer than two frames
        // or without a positive time, so last is at least 1 and frameMs is above 0.
        const float frameMs = static_cast<float>(ghost.Time) / static_cast<float>(last);
        const float p = target.Time * 1000.0f / frameMs;
        // With 1201 frames over 12000 ms, frameMs is 10, so a clock of 0.125 s gives p = 12.5:
        // frame 12 and a remainder of 0.5. The cap at last keeps the index inside Frames.
        const int k = std::min(static_cast<int>(p), last);
        if (Vehicle* car = target.Vehicle.Get()) {
            if (k != target.FrameIndex) {
                // When the clock passes several frames in one step, those in between are replayed
                // too. Going from frame 12 to 15 first applies 13 and 14, so no recorded frame is
                // dropped.
                for (int i = target.FrameIndex + 1; i < k; ++i) ReplayFrame(target, *car, i, 0.0f);
            }
            ReplayFrame(target, *car, k, p - std::trunc(p));
        }
        target.FrameIndex = k;

        // A ghost whose own time is its target time needs no correction, and its scale stays at
        // the 1 set by StartPlayback.
        if (ghost.Time != target.TargetTime) {
            const float e = target.UnscaledTime * 1000.0f;
            const float T = static_cast<float>(target.TargetTime);
            const float s = ScaleWindowPercentageStart * T;
            const float f = ScaleWindowPercentageEnd * T;
            if (e >= s && target.ScaleBaseFactor < 1.0f) {
                // The base factor grows from 0 to 1 across the window. With a 10000 ms target the
                // window is 2000 to 8000 ms, so 5000 ms gives 0.5. The max keeps a higher value
                // that braking or drifting has already reached.
                target.ScaleBaseFactor =
                    std::max(target.ScaleBaseFactor, engine::Mathf::InverseLerp(s, f, e));
            }
            float w = 0.0f;
            if (e < f) {
                const GhostFrame& frame = ghost.Frames[static_cast<std::size_t>(k)];
                if (frame.Brake <= 0 && !frame.Drifting()) {
                    target.TimeScaleFilter.SetTargetWithDesiredTime(target.ScaleBaseFactor, ScaleRampUpDuration);
                } else {
                    // While the ghost brakes or drifts, the weight aims 0.5 above the base factor,
                    // so more of the correction falls in those stretches: with a base of 0.3 the
                    // aim is 0.8 instead of 0.3. The base itself also creeps towards 1, by a share
                    // of dt each step.
                    target.ScaleBaseFactor = engine::Mathf::Lerp(target.ScaleBaseFactor, 1.0f, dt);
                    target.TimeScaleFilter.SetTargetWithDesiredTime(target.ScaleBaseFactor + 0.5f,
                                                                    ScaleRampDownDuration);
                }
                target.TimeScaleFilter.Step(dt);
                w = target.TimeScaleFilter.Value;
            } else {
                // From the window's end on, the base factor has reached 1, so the correction is
                // applied in full and the ghost heads straight for its target time.
                w = target.ScaleBaseFactor;
            }
            const float remainingMs = frameMs * static_cast<float>(last - k);
            const float remainingTarget = T - e;
            float c;
            if (remainingTarget > 0.0f) {
                // The rate that would end the ghost exactly on time: 6000 ms of ghost left with
                // 5000 ms to go gives 1.2.
                c = remainingMs / remainingTarget;
            } else {
                // The target time has passed with frames left: finish within this step.
                c = dt > 0.0f ? std::max(1.0f, remainingMs / (dt * 1000.0f)) : 1.0f;
                w = 1.0f;
            }
            // The weight blends between normal speed and the rate c: c = 1.2 and w = 0.5 give 1.1.
            // As w can exceed 1, a small c can push the result below 0: c = 0.1 and w = 1.2 give
            // -0.08, which the clamp below turns into a standstill.
            target.TimeScale = 1.0f + (c - 1.0f) * w;
            // The ghost's clock never runs backwards.
            if (target.TimeScale < 0.0f) target.TimeScale = 0.0f;
        }
        target.Time += dt * target.TimeScale;
        target.UnscaledTime += dt;
    }
}

// Ends replays first, in any stage but GameOver, and then records the players during the Race
// stage, so countdown steps add no frames to a lap.
void GhostRecorder::PostTransformUpdateFixedUpdate(RaceManager::RaceStage stage) {
    if (stage == RaceManager::RaceStage::GameOver) return;
    for (ReplayTarget& target : mReplayTargets) {
        if (!target.Active || target.Ghost == nullptr) continue;
        // The replay ends on reaching the second-to-last frame: for 1201 frames that is index
        // 1199. DoFrame has already set FrameIndex in this step.
        if (target.FrameIndex < target.Ghost->Length() - 2) continue;
        target.Active = false;
        if (Vehicle* car = target.Vehicle.Get()) {
            car->Controller()._simulationMode = SimulationModes::Physics;
            // Ten, not one: the car brakes hard on its own after the end of the ghost.
            car->Controller().BrakePosition = 10.0f;
        }
    }
    if (stage != RaceManager::RaceStage::Race) return;
    // Whole steps per second, as the lap's acceptance counts them: the step
    // is a hair below 1/120 s, and 120.000005 steps a second would let one
    // frame past the limit.
    const int n = static_cast<int>(1.0f / engine::Time::fixedDeltaTime());
    // The default 120 seconds at 120 steps a second allow 14400 frames.
    const int limit = n * mMaxDurationSeconds;
    for (RecordTarget& target : mRecordTargets) {
        if (!target.Active || target.Source == nullptr) continue;
        if (limit > target.ActiveRecording->Length()) {
            if (const VehicleController* controller = target.Source->Controller()) {
                target.ActiveRecording->RecordFrame(*controller);
            }
        } else {
            // The frames recorded so far are kept; SaveGhosts decides later whether they are
            // enough for the finish time.
            target.Active = false;
            Logger::LogWarning("Ghost exceeds maximum frame duration {0}.", {limit});
        }
    }
    if (!mRecordTargets.empty() && !mActiveBrakingProps.empty()) {
        // Markers react to the first recorded player alone, so other players do not affect them.
        if (const engine::Transform* player = mRecordTargets[0].Source ? mRecordTargets[0].Source->Transform() : nullptr) {
            const engine::Vector3 position = player->position();
            for (RacingLineMarker* marker : mActiveBrakingProps) marker->UpdateForPosition(position);
        }
    }
}

// Checks each player's lap against the finish time. A lap that is refused is cleared, and
// LastRecording keeps the lap accepted before it.
void GhostRecorder::SaveGhosts() {
    const float step = engine::Time::fixedDeltaTime();
    const int n = static_cast<int>(1.0f / step);
    for (RecordTarget& target : mRecordTargets) {
        Player* player = target.Source;
        if (player == nullptr || !player->Finished) {
            Logger::Log("Ghost DNF.");
            target.ActiveRecording->Clear();
            continue;
        }
        const std::int32_t t = player->FinishTime;
        // The frames the finish time calls for, less two seconds' worth. A lap of 60000 ms at 120
        // steps a second needs 7200 - 240 = 6960 frames.
        const float needed = static_cast<float>(n) / 1000.0f * static_cast<float>(t) - 2.0f * static_cast<float>(n);
        const int length = target.ActiveRecording->Length();
        if (needed > static_cast<float>(length)) {
            // Tells the two causes of a short recording apart: under the time limit frames are
            // missing, which is logged as an error, while at or over it the recording had simply
            // reached its cap.
            if (static_cast<float>(t) / 1000.0f < static_cast<float>(mMaxDurationSeconds)) {
                Logger::LogError("Ghost failed to meet required frame tolerance. Expected {0} - Got {1}",
                                 {needed, length});
            } else {
                Logger::LogWarning("Ghost exceeded maximum frame duration.");
            }
            target.ActiveRecording->Clear();
            continue;
        }
        target.ActiveRecording->SetMetadata(player->Id, player->Name, mRaceConfig ? mRaceConfig->TrackId : "",
                                            mRaceConfig ? mRaceConfig->SceneName : "", t, n, player->Finished);
        // The older lap moves into ActiveRecording, where StartRecording clears it before the next
        // one is recorded.
        std::swap(target.ActiveRecording, target.LastRecording);
    }
}

// ---------------------------------------------------------------------------
// Giving targets ghosts

void GhostRecorder::UnloadCar(ReplayTarget& target) {
    if (Vehicle* car = target.Vehicle.Get()) {
        if (mVehicleLoader) mVehicleLoader->Unload(car);
        target.Vehicle = nullptr;
    } else if (target.LoadingTask) {
        if (target.LoadingTask->Task().IsCompleted()) {
            if (mVehicleLoader) mVehicleLoader->Unload(target.LoadingTask->Result());
        } else {
            Logger::LogWarning("Cancelling Vehicle load.");
            target.LoadingTask->Cancel();
        }
        target.LoadingTask.reset();
    }
}

// Assigns or clears a ghost without starting it: a target that is not active stays hidden until
// StartPlayback. An unusable ghost is treated as none, and an index out of range changes nothing.
void GhostRecorder::SetReplayGhost(int index, const Ghost* ghost, std::shared_ptr<const VehicleSetup> vehicleSetup,
                                   const std::string& name, std::int32_t time, std::optional<ReplayOptions> options) {
    if (index >= ReplayTargetCount()) {
        Logger::LogWarning("Index " + std::to_string(index) + " exceeds maximum playback target count " +
                           std::to_string(ReplayTargetCount()) + ".");
        return;
    }
    if (index < 0) return;
    if (ghost != nullptr && !Replayable(ghost)) {
        // A one-frame or timeless ghost has no frame duration; replaying it
        // would read outside its frames.
        Logger::LogWarning("Ghost of " + ghost->Name + " has " + std::to_string(ghost->Length()) +
                           " frames and time " + std::to_string(ghost->Time) + "; it cannot be replayed.");
        ghost = nullptr;
    }
    ReplayTarget& target = mReplayTargets[static_cast<std::size_t>(index)];
    const Ghost* oldGhost = target.Ghost;
    const ReplayOptions oldOptions = target.Options;
    // The line is drawn with the data of the car the target holds now.
    Vehicle* drawingCar = target.Vehicle.Get();
    target.Ghost = ghost;
    // Without options, the ghost waits for the race's start duration, or not at all if no race
    // config is known.
    target.Options = options.value_or(ReplayOptions(mRaceConfig ? mRaceConfig->RaceStartDuration : 0.0f));
    const bool changed = ghost != oldGhost;

    if (ghost != nullptr) {
        target.Name = name.empty() ? ghost->Name : name;
        // Falling back to the ghost's own time also switches off the time scaling in DoFrame,
        // which compares the two.
        target.TargetTime = time > 0 ? time : ghost->Time;
        if (engine::GameObject* object = target.gameObject()) object->SetName(target.Name);
        target.SetVisible(target.Active && target.Options.Visible,
                          target.Active && (target.Options.RacingLineVisible || target.Options.BrakingMarkersVisible));
        if (vehicleSetup) {
            Vehicle* car = target.Vehicle.Get();
            const VehicleSetup* current = car != nullptr ? car->VehicleSetup() : nullptr;
            // A car of the same vehicle is kept and gets the new setup applied if the hashes
            // differ. Another vehicle, or no car yet, needs a fresh load, and DoFrame picks up its
            // car later.
            if (current != nullptr && current->VehicleId() == vehicleSetup->VehicleId()) {
                if (current->GetHashCode() != vehicleSetup->GetHashCode() && mVehicleLoader) {
                    mVehicleLoader->Apply(*car, *vehicleSetup);
                }
            } else {
                UnloadCar(target);
                if (mVehicleLoader) {
                    target.LoadingTask = mVehicleLoader->Load(*vehicleSetup, VehicleLoader::VehicleTypes::Ghost);
                }
            }
        }
    } else if (target.Active) {
        target.SetVisible(false, false);
        target.Active = false;
    }

    // Redrawing walks the whole ghost and casts rays, so it is done when the ghost or one of the
    // two line options has changed; a new name or target time does not cause it.
    if (changed || target.Options.RacingLineVisible != oldOptions.RacingLineVisible ||
        target.Options.BrakingMarkersVisible != oldOptions.BrakingMarkersVisible) {
        DrawRacingLine(drawingCar, target.Options, target.Ghost, target.RacingLine.Get());
    }
}

// ---------------------------------------------------------------------------
// Racing line

void GhostRecorder::ReleaseBrakingProps() {
    for (RacingLineMarker* marker : mActiveBrakingProps) {
        marker->gameObject()->SetActive(false);
        mBrakingPropsPool.push_back(marker);
    }
    mActiveBrakingProps.clear();
}

// Lays the line as strips of marks: dashes where the ghost is off the brake, and a mark on every
// frame while it brakes. The old line and markers are removed before the early exits, so clearing
// the ghost or turning off both options also wipes what was drawn.
void GhostRecorder::DrawRacingLine(Vehicle* car, const ReplayOptions& options, const Ghost* ghost,
                                   Skidmarks* racingLine) {
    if (racingLine == nullptr) return;
    racingLine->Clear();
    ReleaseBrakingProps();
    if (ghost == nullptr || (!options.RacingLineVisible && !options.BrakingMarkersVisible)) return;
    // The line needs the car's spline, brake time and colours.
    if (car == nullptr) return;

    // Seconds per recorded frame; 1201 frames over 12000 ms give 0.01.
    const float dt = static_cast<float>(ghost->Time) / static_cast<float>(ghost->Length() - 1) / 1000.0f;
    mSmoothT.SetConstant(0.0f);
    mSmoothT.SetTargetWithDesiredTime(0.0f, 0.0f, 0.0f);
    const VehicleController& controller = car->Controller();
    const engine::Spline* spline = controller.Spline ? controller.Spline->spline() : nullptr;
    const float timeToEngageBrake = controller.TimeToEngageBrake;
    const VehicleTelemetryDisplay* display = car->TelemetryDisplay();
    const float smoothTime = display != nullptr ? display->SmoothTime() : 0.0f;

    engine::Vector3 previousPosition(0.0f, 0.0f, 0.0f);
    float e = 0.0f;
    int count = 0;
    bool flip = false;
    float width = _racingLineMarkWidth;
    RacingLineMaterialType material = RacingLineMaterialType::Default;
    // A lastIndex of -1 makes the next mark begin a new strip, and its material is chosen at that
    // point.
    int lastIndex = -1;
    // Starting as true means a ghost already on the brake in frame 0 gets no braking marker, as no
    // start of braking was seen.
    bool previousBraking = true;
    int c = 0;
    for (int b = 0; b < ghost->Length() - 5; ++b) {
        const GhostFrame& frame = ghost->Frames[static_cast<std::size_t>(b)];
        const bool braking = frame.Brake > 0;
        float t = 0.0f;
        if (!braking) {
            // Leaving the brake begins a new dash, so the braking strip does not run on into it.
            if (previousBraking) {
                count = 0;
                lastIndex = -1;
            }
        } else {
            // t is how long the brake has been held, this frame included, and e is the same up to
            // the frame before. It falls back to 0 when the brake is released.
            t = e + dt;
            if (previousBraking) {
                // True on the one frame where the hold time reaches the limit, as with e = 0.25, t
                // = 0.26 and a limit of 0.255. Cutting the strip there lets the rest of it take
                // the HeldBraking material.
                if (t >= timeToEngageBrake && timeToEngageBrake > e) lastIndex = -1;
            } else {
                count = 0;
                lastIndex = -1;
            }
        }
        mSmoothT.SetTargetWithDesiredTime(frame.Deceleration, smoothTime);
        // The filter also steps on frames that get no mark, so the colour follows the ghost's time
        // and not the spacing of the marks.
        mSmoothT.Step(dt);

        // Off the brake, a mark needs five frames since the last one; under braking each frame
        // gets one.
        if (b - c > 4 || braking) {
            engine::Vector3 up;
            if (spline != nullptr) {
                const engine::SplineSample sample = spline->Project(frame.Position, 0.0, 1.0);
                // The surface normal comes from the track's spline where there is one, and
                // otherwise from the car's own rotation.
                up = engine::Vector3::Cross(sample.direction, sample.right);
            } else {
                up = frame.Rotation * engine::Vector3::Up();
            }
            engine::Vector3 point = frame.Position;
            float driftAngle = 0.0f;
            if (frame.Grounded() && mPhysicsSimulation != nullptr) {
                RaycastResult hit;
                // The ray starts half the distance above the car and ends as far below it, 5 up
                // and 5 down by default. On a hit the mark sits on the surface; otherwise it stays
                // at the car's position with a drift angle of 0.
                if (mPhysicsSimulation->Raycast(point + up * (RaycastDistance * 0.5f), -up, RaycastDistance, hit)) {
                    point = hit.Point;
                    if (frame.Drifting() && dt > 0.0f) {
                        const engine::Vector3 v = (frame.Position - previousPosition) / dt;
                        const engine::Vector3 h = frame.Rotation * engine::Vector3::Forward();
                        const engine::Vector3 u = frame.Rotation * engine::Vector3::Up();
                        const engine::Vector3 q = v - hit.Normal * engine::Vector3::Dot(v, hit.Normal);
                        const float cosine =
                            engine::Mathf::Clamp(engine::Vector3::Dot(h, v.Normalized()), -1.0f, 1.0f);
                        // The signed angle in degrees between the car's heading and its motion.
                        // The size comes from the cosine, which is clamped because rounding past 1
                        // would make acos return NaN. The sign comes from the cross product,
                        // measured against the car's up axis. A cosine of 0.966 is about 15
                        // degrees, above the default threshold of 10.
                        driftAngle = std::acos(cosine) * engine::Mathf::Rad2Deg *
                                     engine::Mathf::Sign(engine::Vector3::Dot(u, engine::Vector3::Cross(q, h)));
                    }
                }
            }
            if (options.RacingLineVisible) {
                // Material, width and flip are fixed for a whole strip and change with the next
                // one; the colour is worked out for each mark. The order matters: airborne comes
                // before braking, and braking before drifting.
                if (lastIndex == -1) {
                    flip = false;
                    if (!frame.Grounded()) {
                        material = RacingLineMaterialType::Airborne;
                    } else if (braking) {
                        material = t >= timeToEngageBrake ? RacingLineMaterialType::HeldBraking
                                                          : RacingLineMaterialType::Braking;
                    } else if (frame.Drifting() && driftAngle < -_driftSteeringAngleThreshold) {
                        material = RacingLineMaterialType::DriftingSteering;
                        flip = true;
                    } else if (frame.Drifting() && driftAngle > _driftSteeringAngleThreshold) {
                        material = RacingLineMaterialType::DriftingSteering;
                    } else if (frame.Drifting()) {
                        material = RacingLineMaterialType::Drifting;
                    } else {
                        material = RacingLineMaterialType::Default;
                    }
                    width = material == RacingLineMaterialType::DriftingSteering ? _driftRacingLineMarkWidth
                                                                                 : _racingLineMarkWidth;
                }
                const engine::Color colour = material == RacingLineMaterialType::HeldBraking
                                                 ? engine::Color(1.0f, 0.0f, 0.0f, 1.0f)
                                             : display != nullptr ? display->GetColorForDeceleration(mSmoothT.Value)
                                                                  : engine::Color(1.0f, 1.0f, 1.0f, 1.0f);
                lastIndex = racingLine->AddSkidMark(point, up, colour, 1.0f, static_cast<int>(material), width, flip,
                                                    lastIndex);
            }
            // One marker for each start of braking: the frame before must be off the brake, and
            // the car must be on the ground.
            if (options.BrakingMarkersVisible && braking && !previousBraking && frame.Grounded()) {
                RacingLineMarker* marker = nullptr;
                if (!mBrakingPropsPool.empty()) {
                    marker = mBrakingPropsPool.back();
                    mBrakingPropsPool.pop_back();
                } else {
                    // The pool can run empty on a lap with many braking points, and it then grows
                    // past its initial size.
                    marker = CreateBrakingProp();
                }
                marker->gameObject()->SetActive(true);
                marker->transform()->SetPosition(point);
                // Turns the marker back towards where the ghost came from.
                marker->transform()->SetRotation(engine::Quaternion::LookRotation(previousPosition - point, up));
                marker->Reset();
                mActiveBrakingProps.push_back(marker);
            }
            c = b;
            if (!braking) {
                // Three marks make a dash, then a gap follows. From frame 0 off the brake, marks
                // fall on frames 5, 10 and 15; b then jumps to 19 and c with it, so the next dash
                // is 24, 29 and 34. Braking that begins in the skipped frames is first noticed on
                // frame 20.
                if (count + 1 < 3) {
                    count += 1;
                } else {
                    count = 0;
                    b += 4;
                    c = b;
                    lastIndex = -1;
                }
            }
        }
        previousBraking = braking;
        previousPosition = frame.Position;
        e = t;
    }
}

}  // namespace kiln
