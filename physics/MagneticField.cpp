/*
 * Turns the local-space lookups of the shared baked data into world-space ones. A query carries
 * the world point into the field's frame, asks the data, and carries the answer back through the
 * same transform. Without data, the lookups give zeros and false and the debug view draws nothing.
 */
#include "physics/MagneticField.h"

#include "core/math/TransformExtensionMethods.h"
#include "engine/debug/Debug.h"
#include "engine/scene/Transform.h"

namespace kiln {

engine::Bounds MagneticField::LocalBounds() const { return Data ? Data->LocalBounds() : engine::Bounds(); }

engine::Bounds MagneticField::CalculateWorldBounds() const {
    return TransformExtensionMethods::TransformBounds(*transform(), LocalBounds());
}

bool MagneticField::FindClosestTriangle(engine::Vector3 worldPoint, engine::Vector3& v1, engine::Vector3& v2,
                                        engine::Vector3& v3) const {
    if (!Data) {
        v1 = v2 = v3 = engine::Vector3::Zero();
        return false;
    }
    const engine::Transform& t = *transform();
    // The data zeroes the corners before it searches, so a miss leaves plain zeros here and not
    // the field's own position.
    if (!Data->FindClosestTriangle(t.InverseTransformPoint(worldPoint), v1, v2, v3)) {
        return false;
    }
    v1 = t.TransformPoint(v1);
    v2 = t.TransformPoint(v2);
    v3 = t.TransformPoint(v3);
    return true;
}

bool MagneticField::FindClosestPoint(engine::Vector3 worldPoint, engine::Vector3& closestPoint) const {
    if (!Data) {
        closestPoint = engine::Vector3::Zero();
        return false;
    }
    const engine::Transform& t = *transform();
    if (!Data->FindClosestPoint(t.InverseTransformPoint(worldPoint), closestPoint)) {
        return false;
    }
    closestPoint = t.TransformPoint(closestPoint);
    return true;
}

void MagneticField::DrawSelectedDebug() const {
    if (!Data) {
        return;
    }
    const Flat3DIntArray& grid = Data->ClosestTriangleLookUp();
    const engine::Vector3 min = Data->LocalBounds().Min();
    const float size = Data->GridSquareSize();
    // With a strength scale of 1 this is 1 * 3 * 4 = 12, compared below with a distance in the
    // field's local units.
    const float reach = FieldStrengthScale * FieldDistance * 4.0f;
    const engine::Transform& t = *transform();
    for (int x = 0; x < grid.XLength(); ++x) {
        for (int y = 0; y < grid.YLength(); ++y) {
            for (int z = 0; z < grid.ZLength(); ++z) {
                // The half-cell offset gives the points the baker sampled: with cells of size 2,
                // cell 0 has its centre 1 past the box minimum on each axis.
                const engine::Vector3 centre =
                    min + engine::Vector3((static_cast<float>(x) + 0.5f) * size, (static_cast<float>(y) + 0.5f) * size,
                                          (static_cast<float>(z) + 0.5f) * size);
                engine::Vector3 projected;
                // This lookup has no box test, so cells whose centre lies past the box, where the
                // cell count was rounded up, can still be drawn.
                if (Data->FindClosestPoint(centre, projected) && (projected - centre).Magnitude() < reach) {
                    engine::Debug::DrawLine(t.TransformPoint(centre), t.TransformPoint(projected),
                                            engine::Color::Red());
                }
            }
        }
    }
}

}  // namespace kiln
