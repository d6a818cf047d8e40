#pragma once

#include "physics/CollisionShape.h"
#include "physics/MagneticFieldData.h"

#include <memory>

namespace kiln {

// A magnetic zone of the track: inside it a car is pulled onto the road along
// the reversed normal of the baked triangle nearest to it.
class MagneticField : public CollisionShape {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<MagneticField>(*this); }

    // The data's box; the zero box without data.
    engine::Bounds LocalBounds() const override;
    engine::Bounds CalculateWorldBounds() const override;

    // World-space lookups through the field's transform; false without data.
    bool FindClosestTriangle(engine::Vector3 worldPoint, engine::Vector3& v1, engine::Vector3& v2,
                             engine::Vector3& v3) const;
    bool FindClosestPoint(engine::Vector3 worldPoint, engine::Vector3& closestPoint) const;

    // The editor's selected-object view: per grid cell, a red line from the
    // cell centre to its projection when they are near enough.
    void DrawSelectedDebug() const;

    // Shared with copies: baked data never changes at run time.
    std::shared_ptr<const MagneticFieldData> Data;
    static constexpr float FieldDistance = 3.0f;
    float FieldStrengthScale = 1.0f;
};

}  // namespace kiln
