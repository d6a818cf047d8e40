#include "engine/splines/Spline.h"

#include <utility>

#include "engine/scene/Transform.h"

namespace engine {

void Spline::SetPoints(std::vector<SplinePoint> points) {
    mPoints = std::move(points);
    Rebuild();
}

void Spline::SetClosed(bool closed) {
    mClosed = closed;
    Rebuild();
}

void Spline::SetSpace(Space space) {
    _space = space;
    Rebuild();
}

void Spline::Rebuild() {
    const Transform* frame = transform();
    if (_space == Space::World || frame == nullptr) {
        mPath = BezierSpline(mPoints, mClosed);
        return;
    }
    std::vector<SplinePoint> world = mPoints;
    for (SplinePoint& point : world) {
        point.position = frame->TransformPoint(point.position);
        point.tangent = frame->TransformPoint(point.tangent);
        point.tangent2 = frame->TransformPoint(point.tangent2);
        point.normal = frame->TransformDirection(point.normal);
    }
    mPath = BezierSpline(std::move(world), mClosed);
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
    return true;
}

}  // namespace engine
