#pragma once

#include <span>

#include "engine/formats/Png.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector3.h"

namespace engine {

class Camera;

// A small software renderer for pictures made without a GPU (thumbnails):
// solid boxes and discs, flat shaded by one fixed light, depth tested, drawn
// through a camera's pose and field of view into an RGBA image. Pixels no
// solid covers keep alpha 0. Deterministic: the same solids give the same bits.
class SoftwareRasterizer {
public:
    struct Solid {
        enum class Shapes { Box, Cylinder };
        Shapes Shape = Shapes::Box;
        // Maps the unit solid (a cube of side 1, or a cylinder of diameter 1
        // and length 1 along x, both centred on the origin) into the world.
        Matrix4x4 LocalToWorld = Matrix4x4::Identity();
        Color BaseColor = Color::White();
    };

    // Draws at `supersampling` times the size and averages down; the image's
    // size is kept. An image without pixels is left alone.
    static void Render(const Camera& camera, std::span<const Solid> solids, RgbaImage& target, int supersampling = 2);
};

}  // namespace engine
