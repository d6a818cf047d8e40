#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/math/FloatSmoothDampFilter.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "race/RaceConfig.h"
#include "race/RaceManager.h"
#include "race/ghosts/Ghost.h"
#include "race/ghosts/RacingLineMarker.h"
#include "vehicles/VehicleSetup.h"

namespace kiln {

class PhysicsSimulation;
class Player;
class Skidmarks;
class Vehicle;
class VehicleLoadHandle;
class VehicleLoader;

// Records one ghost per racing player, one frame per fixed step, accepts the
// lap at the finish, and replays ghost laps on ghost cars, stretched in time
// so that each finishes at its target time. For each replayed ghost it draws
// a racing line and sets braking markers where the ghost starts to brake.
// The race root calls it at fixed points of every fixed step.
class GhostRecorder : public engine::Component {
public:
    enum class PlaybackMode : std::int32_t { Frame = 0, Input = 1 };
    enum class RacingLineMaterialType : std::int32_t {
        Default = 0,
        Braking = 1,
        HeldBraking = 2,
        Drifting = 3,
        Airborne = 4,
        DriftingSteering = 5
    };

    struct ReplayOptions {
        bool Visible = true;
        bool BrakingMarkersVisible = true;
        bool RacingLineVisible = true;
        float OffsetDuration = 0.0f;  // seconds the ghost waits on its first frame

        ReplayOptions() = default;
        explicit ReplayOptions(float offsetDuration) : OffsetDuration(offsetDuration) {}
    };

    struct RecordTarget {
        Player* Source = nullptr;
        std::unique_ptr<Ghost> ActiveRecording;
        // The last accepted lap; swapped with ActiveRecording when one is accepted.
        std::unique_ptr<Ghost> LastRecording;
        bool Active = false;
    };

    struct ReplayTarget {
        // Not owned: the race-mode controller or the ghost file service owns it.
        const kiln::Ghost* Ghost = nullptr;
        engine::Ref<kiln::Vehicle> Vehicle;
        engine::Ref<Skidmarks> RacingLine;
        ReplayOptions Options;
        FloatSmoothDampFilter TimeScaleFilter{1.0f};
        std::int32_t TargetTime = 0;  // ms
        float ScaleBaseFactor = 0.0f;
        float TimeScale = 1.0f;
        float OffsetTimer = 0.0f;
        float Time = 0.0f;          // the ghost's own clock, s
        float UnscaledTime = 0.0f;  // race time since the ghost started, s
        std::int32_t FrameIndex = 0;
        bool Active = false;
        bool EnableAudio = false;
        std::string Name;
        std::shared_ptr<VehicleLoadHandle> LoadingTask;
        // Input mode: the car started its lap from the grid slot, as the
        // recorded car did, so frame 0 gives it inputs and no pose.
        bool StartedOnGrid = false;

        engine::GameObject* gameObject() const;
        void SetVisible(bool ghostVisible, bool racingLineVisible);
        void ApplyOptions();
    };

    // Editor-set, with their defaults.
    engine::Ref<engine::GameObject> _brakingTemplate;
    float _driftSteeringAngleThreshold = 10.0f;
    float _racingLineMarkWidth = 0.5f;
    float _driftRacingLineMarkWidth = 1.0f;
    int _initialPropPoolSize = 20;
    PlaybackMode Mode = PlaybackMode::Frame;
    int GhostRecordDurationTolerance = 5;
    float ScaleRampDownDuration = 2.5f;
    float ScaleRampUpDuration = 3.5f;
    float ScaleWindowPercentageStart = 0.2f;
    float ScaleWindowPercentageEnd = 0.8f;
    float RaycastDistance = 10.0f;
    int PreallocationSeconds = 90;

    GhostRecorder() = default;
    // A template copy: the editor fields only; targets are built per race.
    GhostRecorder(const GhostRecorder& other);
    GhostRecorder& operator=(const GhostRecorder&) = delete;
    ~GhostRecorder() override;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<GhostRecorder>(*this); }

    virtual void OnRaceLoaded(PhysicsSimulation& physicsSimulation, VehicleLoader* vehicleLoader,
                              const RaceConfig& raceConfig, std::span<Vehicle* const> ghostVehicles,
                              const std::vector<Player*>& players, Skidmarks* racingLine);

    // Where an input-mode ghost car starts and waits: the local player's grid
    // slot of this race manager (none: on frame 0's pose). It must outlive the recorder.
    void SetStartGrid(const RaceManager* raceManager) { mStartGrid = raceManager; }

    int MaxDurationSeconds() const { return mMaxDurationSeconds; }
    // Stores seconds + GhostRecordDurationTolerance.
    void SetMaxDurationSeconds(int seconds) { mMaxDurationSeconds = seconds + GhostRecordDurationTolerance; }

    int RecordingTargetCount() const { return static_cast<int>(mRecordTargets.size()); }
    // None at or past the end.
    RecordTarget* GetRecordingTarget(int index);
    virtual int ReplayTargetCount() const { return static_cast<int>(mReplayTargets.size()); }
    ReplayTarget* GetReplayTarget(int index);
    // The car of a replay target, or none.
    virtual Vehicle* ReplayTargetVehicle(int index) const;

    // Gives a replay target its ghost (none clears it). vehicleSetup may be
    // none; name empty takes the ghost's; time ≤ 0 takes the ghost's time.
    // The ghost must outlive its use here (until it is replaced or the race ends).
    void SetReplayGhost(int index, const Ghost* ghost, std::shared_ptr<const VehicleSetup> vehicleSetup = nullptr,
                        const std::string& name = std::string(), std::int32_t time = 0,
                        std::optional<ReplayOptions> options = std::nullopt);
    void SetReplayTargetsVisible(bool ghostVisible, bool racingLineVisible);

    virtual void PreTransformUpdateFixedUpdateStart(RaceManager::RaceStage stage);
    virtual void PreTransformUpdateFixedUpdateEnd(RaceManager::RaceStage stage);
    virtual void PostTransformUpdateFixedUpdate(RaceManager::RaceStage stage);
    virtual void OnResetRace();
    virtual void OnStartRace();
    virtual void OnRaceFinished();

    void StartRecording();
    void StopRecording();
    void StartPlayback();
    void StopPlayback();
    // Accepts or clears each player's lap.
    void SaveGhosts();

    const std::vector<RacingLineMarker*>& ActiveBrakingProps() const { return mActiveBrakingProps; }
    int PooledBrakingProps() const { return static_cast<int>(mBrakingPropsPool.size()); }

protected:
    void OnDestroy() override;

private:
    RacingLineMarker* CreateBrakingProp();
    void ReplayFrame(const ReplayTarget& target, Vehicle& car, int frameIndex, float remainder) const;
    // A target's car at the start of its lap: the grid slot in input mode, else frame 0.
    void PlaceOnStart(ReplayTarget& target, Vehicle& car) const;
    void DoFrame();
    void SetSimulationMode(Vehicle& car) const;
    void PickUpLoadedCar(ReplayTarget& target);
    void DrawRacingLine(Vehicle* car, const ReplayOptions& options, const Ghost* ghost, Skidmarks* racingLine);
    void ReleaseBrakingProps();
    void UnloadCar(ReplayTarget& target);

    PhysicsSimulation* mPhysicsSimulation = nullptr;
    engine::Ref<VehicleLoader> mVehicleLoader;
    std::vector<RacingLineMarker*> mBrakingPropsPool;
    std::vector<RacingLineMarker*> mActiveBrakingProps;
    engine::Ref<engine::GameObject> mBrakingPropsTransformParent;
    std::vector<RecordTarget> mRecordTargets;
    std::vector<ReplayTarget> mReplayTargets;
    // The extra racing-line meshes made for the second and later targets.
    std::vector<engine::Ref<engine::GameObject>> mRacingLineCopies;
    engine::Ref<Skidmarks> mRacingLine;
    const RaceConfig* mRaceConfig = nullptr;
    const RaceManager* mStartGrid = nullptr;
    FloatSmoothDampFilter mSmoothT{0.0f};
    int mMaxDurationSeconds = 120;
};

}  // namespace kiln
