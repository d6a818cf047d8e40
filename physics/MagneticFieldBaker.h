#pragma once

#include "engine/math/Bounds.h"
#include "engine/math/Vector3.h"
#include "physics/MagneticFieldData.h"

#include <span>

namespace kiln {

// The authoring side of magnetic fields: picks, for each grid cell over the
// box, the triangle nearest to the cell's centre (the first of equals). The
// triangles should face the side the cars drive on, since the pull runs along
// their reversed normals. std::invalid_argument for a cell size that is not
// positive, a triangle list that is not whole triangles or an index outside
// the vertices.
struct MagneticFieldBaker {
    static MagneticFieldData Bake(const engine::Bounds& localBounds, float gridSquareSize,
                                  std::span<const engine::Vector3> vertices, std::span<const int> triangles);
    // The point of triangle (a, b, c) nearest to p.
    static engine::Vector3 ClosestPointOnTriangle(engine::Vector3 p, engine::Vector3 a, engine::Vector3 b,
                                                  engine::Vector3 c);
};

}  // namespace kiln
