#pragma once

namespace kiln {

// What a surface is made of; the collision code only carries it.
enum class SurfaceTypes { Asphalt = 0, Grass = 1, Sand = 2, Dirt = 3 };

}  // namespace kiln
