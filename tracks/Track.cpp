/*
 * Gives the track's components their field tables and run-time behaviour, and holds the spline
 * arithmetic for placing cars. The stadium clocks work in two steps: Start disables the timers
 * after the first and hands them its mesh, then SetStadiumTime sends the time only to timers still
 * enabled. The navigation spline's length is measured on first request and cached in the track.
 * The spline helpers keep no state; TrackDriver calls TravelDistance to look ahead along the
 * centre line.
 */
#include "tracks/Track.h"

#include <stdexcept>

#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/rendering/Camera.h"
#include "engine/rendering/MeshFilter.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace kiln {

namespace {

void CheckGate(const ChargedGate& gate) {
    // The gate's power divides by it.
    if (!(gate.MaxChargeValue != 0.0f)) throw std::invalid_argument("MaxChargeValue must not be 0");
}

}  // namespace

// The cached length is a listed field, so a value other than -1 set through this table counts as
// already measured.
KILN_FIELD_TABLE(Track, engine::Reflected, KILN_FIELD(NavigationSpline), KILN_FIELD(TrackPreviewCamera),
                 KILN_FIELD(StartGrid), KILN_FIELD(ResetVolume), KILN_FIELD(SimplePhysicsProps),
                 KILN_FIELD(StadiumRaceTimers), KILN_FIELD(CheckpointTriggers),
                 KILN_PRIVATE_FIELD(mNavigationSplineLength))

KILN_ENUM(ChargedGate::ChargeTypes, ChargeTime, ChargeDistance)
KILN_CHECKED_FIELD_TABLE(ChargedGate, engine::Reflected, CheckGate, KILN_FIELD(ChargeType), KILN_FIELD(MaxChargeValue),
                         KILN_PRIVATE_FIELD(mCharge), KILN_FIELD(MinChargeBoostKPH), KILN_FIELD(FullChargeBoostKPH))
KILN_FIELD_TABLE(ChargedGateRef, engine::Reflected, KILN_FIELD(Gate))
KILN_FIELD_TABLE(TimeScaleSetter, engine::Reflected, KILN_FIELD(TimeScale))
KILN_FIELD_TABLE(TrackThumbnailCameraPositioner, engine::Reflected, KILN_FIELD(LookAt),
                 KILN_FIELD(ThumbnailCameraTransform), KILN_FIELD(CameraDistance), KILN_FIELD(TrackOrientation),
                 KILN_FIELD(LookFromAngle), KILN_FIELD(LookAtXOffset), KILN_FIELD(LookAtZOffset))
KILN_FIELD_TABLE(ReflectionProbeVisualizer, engine::Reflected, KILN_FIELD(Enabled))

float Track::NavigationSplineLength() {
    if (mNavigationSplineLength != -1.0f) return mNavigationSplineLength;
    const engine::Spline* spline = NavigationSpline.Get();
    if (spline == nullptr) return -1.0f;
    mNavigationSplineLength = spline->CalculateLength(0.0, 1.0);
    return mNavigationSplineLength;
}

void Track::Start() {
    if (StadiumRaceTimers.size() <= 1) return;
    TimeText3D* master = StadiumRaceTimers.front().Get();
    // A missing first timer or mesh filter does not stop the loop: the others are still disabled
    // but keep their own meshes.
    const engine::MeshFilter* masterFilter = master != nullptr ? master->GetComponent<engine::MeshFilter>() : nullptr;
    for (std::size_t i = 1; i < StadiumRaceTimers.size(); ++i) {
        TimeText3D* timer = StadiumRaceTimers[i].Get();
        if (timer == nullptr) continue;
        timer->SetEnabled(false);
        if (auto* filter = timer->GetComponent<engine::MeshFilter>(); filter != nullptr && masterFilter != nullptr) {
            filter->SetSharedMesh(masterFilter->sharedMesh());
        }
    }
}

void Track::SetStadiumTime(double currentTime) {
    const engine::TimeSpan time = engine::TimeSpan::FromMilliseconds(currentTime);
    for (const engine::Ref<TimeText3D>& ref : StadiumRaceTimers) {
        TimeText3D* timer = ref.Get();
        if (timer != nullptr && timer->enabled()) timer->SetTargetTimeSpan(time);
    }
}

void Skydome::LateUpdate() {
    // Only the position is copied, so the object keeps its own rotation; with no main camera it
    // stays where it is.
    if (const engine::Camera* camera = engine::Camera::main()) {
        transform()->SetPosition(camera->transform()->position());
    }
}

void TimeScaleSetter::Awake() { engine::Time::SetTimeScale(TimeScale); }

engine::Vector3 SplineUtils::ClampToTrack(const engine::SplineSample& result, engine::Vector3 position,
                                          const engine::Bounds& bounds) {
    // A car wider than the track gets the centre line rather than inverted limits.
    const float halfWidth = engine::Mathf::Max(0.0f, result.size * 0.5f - bounds.Size().x * 0.5f);
    // With a track 12 wide and bounds 2 wide, halfWidth is 5, so a sideways offset of 7 becomes 5.
    // The part of d along the track is dropped, since only right and normal build the result.
    const engine::Vector3 d = position - result.position;
    const float lateral = engine::Mathf::Clamp(engine::Vector3::Dot(d, result.right), -halfWidth, halfWidth);
    const float vertical = engine::Mathf::Max(engine::Vector3::Dot(d, result.normal), bounds.center.y);
    return result.normal * vertical + result.right * lateral;
}

double SplineUtils::TravelDistance(const engine::Spline& spline, double from, float distance,
                                   engine::SplineDirection direction) {
    // Landing exactly on 1.0 or 0.0 is taken as having run out of curve; any other percent is the
    // answer as it stands.
    const double p = spline.Travel(from, distance, direction);
    double restart;
    float travelled;
    if (direction == engine::SplineDirection::Forward && p == 1.0) {
        travelled = spline.CalculateLength(from, 1.0);
        restart = 0.0;
    } else if (direction == engine::SplineDirection::Backward && p == 0.0) {
        travelled = spline.CalculateLength(0.0, from);
        restart = 1.0;
    } else {
        return p;
    }
    const float left = distance - travelled;
    // On a closed spline 100 m long, 30 m forward from the 90 m mark stops at 1.0 after 10, so the
    // other 20 are travelled from 0.0. A remainder of 1 m or less is dropped and the end itself
    // returned.
    if (left > 1.0f && spline.isClosed()) return spline.Travel(restart, left, direction);
    return p;
}

}  // namespace kiln
