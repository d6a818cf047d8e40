#pragma once

#include <memory>
#include <vector>

#include "engine/fields/FieldTable.h"
#include "engine/scene/Component.h"
#include "engine/splines/BezierSpline.h"

namespace engine {

// A Bezier spline on a scene object. Its points are given in world space or
// in the object's local space; queries always answer in world space. A local
// spline reads its transform when its points, closed flag or space are set
// and on Rebuild, so after moving the object call Rebuild. The
// parameterisation is BezierSpline's. Scene files set `_points`, `_closed`
// and `_space`; the curve is then made on the first query.
class Spline : public Component, public Reflected {
    KILN_REFLECT(Spline)

public:
    enum class Space { World = 0, Local = 1 };

    std::unique_ptr<Component> Clone() const override { return std::make_unique<Spline>(*this); }

    const std::vector<SplinePoint>& GetPoints() const { return _points; }
    void SetPoints(std::vector<SplinePoint> points);
    bool isClosed() const { return _closed; }
    void SetClosed(bool closed);
    Space space() const { return _space; }
    void SetSpace(Space space);

    // Re-reads the transform and remakes the world-space curve.
    void Rebuild();

    SplineSample Evaluate(double percent) const { return path().Evaluate(percent); }
    Vector3 EvaluatePosition(double percent) const { return path().EvaluatePosition(percent); }
    Vector3 EvaluateDirection(double percent) const { return path().EvaluateDirection(percent); }
    SplineSample Project(Vector3 point, double from = 0.0, double to = 1.0) const {
        return path().Project(point, from, to);
    }
    double Travel(double from, float distance, SplineDirection direction = SplineDirection::Forward) const {
        return path().Travel(from, distance, direction);
    }
    float CalculateLength(double from = 0.0, double to = 1.0) const { return path().CalculateLength(from, to); }

    // Counts the curves made, so a reader can tell whether a sample it keeps
    // is of the curve the queries use now.
    unsigned revision() const {
        path();
        return mRevision;
    }

    // The world-space curve the queries use.
    const BezierSpline& path() const {
        if (!mBuilt) const_cast<Spline*>(this)->Rebuild();
        return mPath;
    }

    Space _space = Space::World;
    std::vector<SplinePoint> _points;
    bool _closed = false;

private:
    BezierSpline mPath;
    bool mBuilt = false;
    unsigned mRevision = 0;
};

// Projects a transform (its own unless a target is set) onto a spline when
// asked and keeps the result for readers.
class SplineProjector : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<SplineProjector>(*this); }

    Spline* spline() const { return _spline.Get(); }
    void SetSpline(Spline* spline) { _spline = spline; }
    Transform* projectTarget() const;

    // Projects the target's world position over the whole spline and stores
    // the sample. Without a spline the result becomes a default sample (size
    // 0) and the call gives false.
    bool CalculateProjection();
    const SplineSample& result() const { return mResult; }
    // The spline's revision the result was projected on.
    unsigned resultRevision() const { return mResultRevision; }

    Ref<Spline> _spline;
    // Empty: the projector's own transform.
    Ref<Transform> _projectTarget;

private:
    SplineSample mResult;
    unsigned mResultRevision = 0;
};

}  // namespace engine
