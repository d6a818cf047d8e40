/*
 * Keeps a spline's stored points and the world-space curve made from them in step, and projects a
 * transform onto that curve. Each setter stores its value, then calls Rebuild, which replaces the
 * curve and raises the revision. The projector keeps the nearest sample together with the revision
 * it came from, so a later mismatch shows the sample is stale.
 */
#include "engine/splines/Spline.h"

#include <utility>

#include "engine/fields/MathRecords.h"
#include "engine/scene/Transform.h"

namespace engine {

KILN_ENUM(Spline::Space, World, Local)
KILN_ENUM(SplinePoint::Type, SmoothMirrored, Broken, SmoothFree)
KILN_VALUE_FIELD_TABLE(SplinePoint, nullptr, KILN_FIELD(type), KILN_FIELD(position), KILN_FIELD(color),
                       KILN_FIELD(normal), KILN_FIELD(size), KILN_FIELD(tangent), KILN_FIELD(tangent2))
KILN_FIELD_TABLE(Spline, Reflected, KILN_FIELD(_space), KILN_FIELD(_points), KILN_FIELD(_closed))

void Spline::SetPoints(std::vector<SplinePoint> points) {
    _points = std::move(points);
    Rebuild();
}

void Spline::SetClosed(bool closed) {
    _closed = closed;
    Rebuild();
}

void Spline::SetSpace(Space space) {
    _space = space;
    Rebuild();
}

void Spline::Rebuild() {
    mBuilt = true;
    ++mRevision;
    const Transform* frame = transform();
    // Without a transform, local points are used as they stand.
    if (_space == Space::World || frame == nullptr) {
        mPath = BezierSpline(_points, _closed);
        return;
    }
    // Works on a copy: `_points` stays local, so the next Rebuild does not apply the transform
    // twice.
    std::vector<SplinePoint> world = _points;
    for (SplinePoint& point : world) {
        point.position = frame->TransformPoint(point.position);
        // Handles are positions, so they are transformed as points; only the normal is a
        // direction.
        point.tangent = frame->TransformPoint(point.tangent);
        point.tangent2 = frame->TransformPoint(point.tangent2);
        point.normal = frame->TransformDirection(point.normal);
    }
    mPath = BezierSpline(std::move(world), _closed);
}

Transform* SplineProjector::projectTarget() const {
    Transform* target = _projectTarget.Get();
    return target != nullptr ? target : transform();
}

bool SplineProjector::CalculateProjection() {
    const Spline* path = _spline.Get();
    const Transform* target = projectTarget();
    if (path == nullptr || target == nullptr) {
        mResult = SplineSample();
        return false;
    }
    mResult = path->Project(target->position());
    mResultRevision = path->revision();
    return true;
}

}  // namespace engine
