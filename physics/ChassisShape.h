#pragma once

#include "engine/fields/Reflected.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "physics/ConvexHullShape.h"

#include <memory>

namespace kiln {

// The car body's collision hull: a box without its top, a roof quad above it
// and four sloped sides joining them (12 vertices, 10 faces, 40 half-edges).
class ChassisShape : public ConvexHullShape, public engine::Reflected {
    KILN_REFLECT(ChassisShape)

public:
    enum class VertexTypes { Bottom = 0, Side = 1, Roof = 2 };

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ChassisShape>(*this); }

    // Rebuilds from the sizes; a failed build leaves no hull.
    void RefreshConvexHull() override;
    // Which part of the hull a vertex index belongs to: Bottom for the lower
    // box corners 0, 3, 4, 6; Side for the upper corners 1, 2, 5, 7; Roof for
    // every other index, negative ones included.
    static VertexTypes ClassifyVertex(int index);

    engine::Vector3 ChassisSize = engine::Vector3(1.0f, 1.0f, 1.0f);
    // The full x and z size of the roof.
    engine::Vector2 RoofSize = engine::Vector2(0.5f, 0.5f);
    engine::Vector3 RoofCenter = engine::Vector3(0.0f, 1.0f, 0.0f);
};

}  // namespace kiln
