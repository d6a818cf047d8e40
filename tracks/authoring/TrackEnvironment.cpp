/*
 * Generates a 64 by 64 terrain from noise and fits the surroundings to a built track. Heights are
 * sorted into classes by level, and each cell gets the tile whose neighbour pattern matches first.
 * The same classes later mark raised ground as occupied in the track grid, so terrain has to be
 * generated before ApplyFlags for its hills to count. Moving the walls and hiding ground tiles
 * read the track's extent and cell flags, so they need a track that is already laid.
 */
#include "tracks/authoring/TrackEnvironment.h"

#include <algorithm>
#include <cmath>

#include "core/log/Logger.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/rendering/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "tracks/authoring/BuiltTrack.h"

namespace kiln {

using engine::Vector3;
using TT = TrackEnvironment::TerrainTiles;
using Tile = TrackEnvironmentLibrary::TileTypes;

// The permutation of the reference implementation of improved noise (2002).
const std::array<int, 256> Perlin::s_Permutation = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// The table is repeated once so that PerlinNoise needn't wrap its sums. A table value and a masked
// coordinate are at most 255 each, and a neighbour adds 1, so the largest index is 511.
const std::array<int, 512> Perlin::s_Permutation512 = [] {
    std::array<int, 512> p{};
    for (int i = 0; i < 512; ++i) p[static_cast<std::size_t>(i)] = s_Permutation[static_cast<std::size_t>(i % 256)];
    return p;
}();

namespace {
// Maps 0 to 0, 0.5 to 0.5 and 1 to 1 with zero slope at both ends, so the blend shows no crease at
// cell borders.
float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * t; }
// The low four bits pick a gradient direction along a cube edge, and the dot product with it comes
// down to adding or subtracting two coordinates. Hash 0 gives x + y, hash 1 gives y - x.
float Grad(int hash, float x, float y, float z) {
    const int h = hash & 15;
    const float u = (h & 8) == 0 ? x : y;
    const float v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}
}  // namespace

float Perlin::PerlinNoise(float x, float y, float z) {
    // Floor rather than a plain cast, because a cast rounds towards zero: -0.25 must fall in cell
    // -1 with fraction 0.75. The mask makes the pattern repeat after 256 units and turns -1 into
    // 255.
    const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int X = static_cast<int>(fx) & 255, Y = static_cast<int>(fy) & 255, Z = static_cast<int>(fz) & 255;
    x -= fx, y -= fy, z -= fz;
    const float u = Fade(x), v = Fade(y), w = Fade(z);
    const auto& p = s_Permutation512;
    auto P = [&](int i) { return p[static_cast<std::size_t>(i)]; };
    // Hashes the corners of the surrounding unit cube; a coordinate's neighbour is reached by
    // adding 1 before the next lookup.
    const int A = P(X) + Y, AA = P(A) + Z, AB = P(A + 1) + Z;
    const int B = P(X + 1) + Y, BA = P(B) + Z, BB = P(B + 1) + Z;
    const float n = Lerp(Lerp(Lerp(Grad(P(AA), x, y, z), Grad(P(BA), x - 1, y, z), u),
                              Lerp(Grad(P(AB), x, y - 1, z), Grad(P(BB), x - 1, y - 1, z), u), v),
                         Lerp(Lerp(Grad(P(AA + 1), x, y, z - 1), Grad(P(BA + 1), x - 1, y, z - 1), u),
                              Lerp(Grad(P(AB + 1), x, y - 1, z - 1), Grad(P(BB + 1), x - 1, y - 1, z - 1), u), v),
                         w);
    // Shifts the range from about -1..1 to 0..1. At whole coordinates the corner terms vanish, so
    // the result there is exactly 0.5.
    return (n + 1.0f) * 0.5f;
}

// The sum isn't divided by the total amplitude, so more octaves widen the range: two with
// persistence 0.75 can reach about 1.75. Zero octaves give 0.
float Perlin::PerlinOctaves(float x, float y, float z, int octaves, float persistence) {
    float total = 0.0f, frequency = 1.0f, amplitude = 1.0f;
    for (int i = 0; i < octaves; ++i) {
        total += amplitude * PerlinNoise(x * frequency, y * frequency, z * frequency);
        frequency *= 2.0f;
        amplitude *= persistence;
    }
    return total;
}

// The first match wins, so order matters. The inside corner contains the whole condition of the
// cliff edge and must precede it, and the single-cell water and land patterns come last because
// they fit such a cell whatever surrounds it.
const std::vector<TrackEnvironment::TilePattern> TrackEnvironment::s_TilePatterns = {
    {{{-1, -1, TT::Elevation0}, {-1, 0, TT::Elevation0}, {0, -1, TT::Elevation0}, {0, 0, TT::Land}}, Tile::CliffCornerInside, 0, 0, true, true},
    {{{0, -1, TT::Elevation0}, {0, 0, TT::Land}}, Tile::CliffEdge, 0, 0, true, true},
    {{{-1, -1, TT::Elevation0}, {0, -1, TT::Land}, {-1, 0, TT::Land}, {0, 0, TT::Land}}, Tile::CliffCornerOutside, 0, 0, true, true},
    {{{0, -1, TT::Land}, {0, 0, TT::Water}}, Tile::WaterEdge, 0, 0, true, false},
    {{{0, 0, TT::Water}}, Tile::Water, 0, 0, false, false},
    {{{0, 0, TT::Land}}, Tile::Land, 0, 0, false, true},
};

TT TrackEnvironment::GetTerrainTile(int x, int z) const {
    // Until heights are generated the map counts as land throughout.
    if (m_Heights.size() != 4096) return TT::Land;
    // Cells beyond the border repeat the edge cell, so pattern matching and ApplyFlags can look at
    // neighbours without checking the range.
    x = std::clamp(x, 0, 63), z = std::clamp(z, 0, 63);
    const float h = m_Heights[static_cast<std::size_t>(x + 64 * z)];
    // The levels must rise in this order. A height equal to a level belongs to the class above it.
    if (h < LevelWater) return TT::Water;
    if (h < LevelLand) return TT::Land;
    if (h < LevelElevation0) return TT::Elevation0;
    return TT::Elevation1;
}

void TrackEnvironment::ClearTerrain() {
    if (engine::Transform* old = TrackTerrain.Get()) engine::Object::DestroyImmediate(old->gameObject());
    engine::GameObject* terrain = engine::GameObject::Create("TrackTerrain");
    terrain->transform()->SetParent(transform(), false);
    TrackTerrain = terrain->transform();
}

void TrackEnvironment::AddTerrain(int x, int z, float height, const engine::GameObject* objTemplate, float rotation) {
    engine::GameObject* tile = engine::Object::Instantiate(objTemplate, TrackTerrain.Get());
    // Subtracting 32 centres the map on the origin and the half moves to the middle of the cell: x
    // = 0 lands at -31.5 grid sizes, x = 32 at 0.5.
    tile->transform()->SetPosition({(static_cast<float>(x - 32) + 0.5f) * GridSize, height,
                                    (static_cast<float>(z - 32) + 0.5f) * GridSize});
    tile->transform()->SetLocalEulerAngles({0.0f, rotation, 0.0f});
}

namespace {
// A class raised by l levels; None when the raise has no class.
TT Raise(TT t, int l) {
    // Water keeps its class at each level. A cliff edge raised once asks for Elevation1 beside
    // Elevation0; raised twice, its upper side has no class and the pattern can't match.
    if (t == TT::Water || l == 0) return t;
    if (l == 1) return t == TT::Land ? TT::Elevation0 : t == TT::Elevation0 ? TT::Elevation1 : TT::None;
    return t == TT::Land ? TT::Elevation1 : TT::None;
}
}  // namespace

void TrackEnvironment::GenerateTerrain(Vector3 offset, float scale, const TrackEnvironmentLibrary* envLib) {
    ClearTerrain();
    // The whole map is filled before a tile is chosen, since patterns read neighbours on both
    // sides. Without a library the heights are still kept for GetTerrainTile and ApplyFlags.
    m_Heights.assign(4096, 0.0f);
    float lo = 0.0f, hi = 0.0f;
    for (int x = 0; x < 64; ++x) {
        for (int z = 0; z < 64; ++z) {
            // 0.015625 is 1/64, so the map spans about scale noise units per side: with scale 4
            // the last cell samples 3.9375 past the offset. With a single octave the persistence
            // has no effect.
            const float h = Perlin::PerlinOctaves(offset.x + static_cast<float>(x) * 0.015625f * scale, offset.y,
                                                  offset.z + static_cast<float>(z) * 0.015625f * scale, 1, 0.75f);
            m_Heights[static_cast<std::size_t>(x + 64 * z)] = h;
            // The first cell seeds both extremes, as the initial zeros aren't samples. They serve
            // the log line alone.
            if ((x == 0 && z == 0) || h < lo) lo = h;
            if ((x == 0 && z == 0) || h > hi) hi = h;
        }
    }
    Logger::Log("minP: " + std::to_string(lo) + ", maxP: " + std::to_string(hi));
    if (envLib == nullptr) return;
    auto tileOf = [&](Tile t) -> const engine::GameObject* {
        switch (t) {
            case Tile::Land: return envLib->TerrainLand.Get();
            case Tile::Water: return envLib->TerrainWater.Get();
            case Tile::WaterEdge: return envLib->TerrainWaterEdge.Get();
            case Tile::CliffEdge: return envLib->TerrainCliffEdge.Get();
            case Tile::CliffCornerInside: return envLib->TerrainCliffCornerInside.Get();
            case Tile::CliffCornerOutside: return envLib->TerrainCliffCornerOutside.Get();
        }
        return nullptr;
    };
    for (int x = 0; x < 64; ++x) {
        for (int z = 0; z < 64; ++z) {
            bool placed = false;
            for (const TilePattern& pattern : s_TilePatterns) {
                for (int l = 0; l <= (pattern.SupportsElevations ? 2 : 0) && !placed; ++l) {
                    for (int r = 0; r <= (pattern.SupportsRotations ? 3 : 0) && !placed; ++r) {
                        bool all = true;
                        for (const TilePattern::Match& m : pattern.Matches) {
                            // Turns the neighbour offset by r quarter turns, in step with the
                            // tile's own rotation below. The offset 0, -1 becomes -1, 0, then 0,
                            // 1, then 1, 0.
                            const int ox = r == 0 ? m.X : r == 1 ? m.Z : r == 2 ? -m.X : -m.Z;
                            const int oz = r == 0 ? m.Z : r == 1 ? -m.X : r == 2 ? -m.Z : m.X;
                            const TT want = Raise(m.Tile, l);
                            if (want == TT::None || GetTerrainTile(x + ox, z + oz) != want) {
                                all = false;
                                break;
                            }
                        }
                        if (!all) continue;
                        // Set even if the library lacks the tile, so the cell stays bare instead
                        // of falling through to a less specific pattern.
                        placed = true;
                        const float height = pattern.Height + ElevationStepSize * static_cast<float>(l);
                        if (const engine::GameObject* tile = tileOf(pattern.Tile)) {
                            AddTerrain(x, z, height, tile, static_cast<float>(r) * 90.0f + pattern.Rotation);
                        }
                        // The edge tile shares its cell with a plain, unrotated water tile at the
                        // same height.
                        if (pattern.Tile == Tile::WaterEdge && envLib->TerrainWater.Get() != nullptr) {
                            AddTerrain(x, z, height, envLib->TerrainWater.Get(), 0.0f);
                        }
                    }
                }
                // The flag ends the level and rotation loops; this leaves the pattern loop as
                // well.
                if (placed) break;
            }
        }
    }
}

engine::Bounds TrackEnvironment::CalculateResetBounds() const {
    if (ResetVolumeBounds.empty()) return engine::Bounds(Vector3::Zero(), {5000.0f, 5000.0f, 5000.0f});
    // The box starts as a point at the origin, so the origin is part of the result: markers at x =
    // 10 and x = 20 give 0 to 20.
    engine::Bounds bounds(Vector3::Zero(), Vector3::Zero());
    for (const auto& point : ResetVolumeBounds) {
        if (const engine::Transform* t = point.Get()) bounds.Encapsulate(t->position());
    }
    return bounds;
}

void TrackEnvironment::ApplyFlags(BuiltTrack& builtTrack) {
    // Converts the terrain step to vertical track cells. With a step of 4 and cells 2 high this is
    // 2, and Elevation1 then blocks 4.
    const int steps = engine::Mathf::RoundToInt(ElevationStepSize / builtTrack.GridSizeY());
    for (int x = 0; x < 64; ++x) {
        for (int z = 0; z < 64; ++z) {
            int height = 0;
            // Takes the highest class among the cell and its eight neighbours, so the cells at the
            // foot of a cliff are blocked too.
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dz = -1; dz <= 1; ++dz) {
                    const TT t = GetTerrainTile(x + dx, z + dz);
                    if (t == TT::Elevation0) height = std::max(height, steps);
                    if (t == TT::Elevation1) height = std::max(height, 2 * steps);
                }
            }
            if (height > 0) builtTrack.SetCellFlagsPillar(x - 32, z - 32, height, BuiltTrack::CellFlags::Occupied, true);
        }
    }
    if (TrackDebug::DisableEnvVolumeCollision) return;
    std::vector<TrackVolume*> volumes = GetComponentsInChildren<TrackVolume>();
    // Ascending priority lets the higher one write last where volumes overlap. The stable sort
    // keeps the collected order for equal priorities, so the result doesn't vary between runs.
    std::stable_sort(volumes.begin(), volumes.end(),
                     [](const TrackVolume* a, const TrackVolume* b) { return a->Priority < b->Priority; });
    for (TrackVolume* v : volumes) {
        // Scale is left out on purpose of the matrix; the extent comes from the volume's own
        // sizes.
        const engine::Matrix4x4 m =
            engine::Matrix4x4::Translate(v->transform()->position()) * engine::Matrix4x4::Rotate(v->transform()->rotation());
        builtTrack.SetCellFlagsBlock(m, v->SizeX, v->Height, v->SizeZ, BuiltTrack::CellFlags::Occupied,
                                     v->VolumeType == TrackVolume::VolumeTypes::Occupied);
    }
}

void TrackEnvironment::AdjustWalls(const TrackData::SerializedData& /*trackData*/, BuiltTrack& builtTrack) {
    const float g = builtTrack.GridSize;
    auto place = [](Wall& wall, float value, bool alongX) {
        engine::Transform* t = wall.Transform.Get();
        if (t == nullptr) return;
        Vector3 p = t->position();
        // The offset is added after clamping, so a wall may end beyond its limit: with a maximum
        // of 100 and an offset of 5, a value of 120 gives 105. PositionMin mustn't exceed
        // PositionMax, as std::clamp requires. The other two axes keep their values.
        const float v = wall.Offset + std::clamp(value, wall.PositionMin, wall.PositionMax);
        (alongX ? p.x : p.z) = v;
        t->SetPosition(p);
    };
    place(WallXPos, g * static_cast<float>(builtTrack.MaxX()), true);
    place(WallXNeg, g * static_cast<float>(builtTrack.MinX()), true);
    place(WallZPos, g * static_cast<float>(builtTrack.MaxZ()), false);
    place(WallZNeg, g * static_cast<float>(builtTrack.MinZ()), false);
}

void TrackEnvironment::ApplyGroundTiles(BuiltTrack& builtTrack) {
    engine::Transform* tiles = GroundTiles.Get();
    if (tiles == nullptr) return;
    const engine::Bounds bounds = CalculateResetBounds();
    const int flags = BuiltTrack::CellFlagToInt(BuiltTrack::CellFlags::Track) |
                      BuiltTrack::CellFlagToInt(BuiltTrack::CellFlags::HazardX) |
                      BuiltTrack::CellFlagToInt(BuiltTrack::CellFlags::HazardZ);
    const float half = GridSize * 0.5f;
    for (int i = 0; i < tiles->childCount(); ++i) {
        engine::GameObject* tile = tiles->GetChild(i)->gameObject();
        const Vector3 p = tile->transform()->position();
        // Snaps to half cells so that small drift in a tile's position doesn't pick the wrong
        // cell. With a grid size of 10, 12.4 becomes 10.
        const float sx = std::nearbyint(p.x / half) * half, sz = std::nearbyint(p.z / half) * half;
        // The second probe lies an eighth of a grid size lower, so track just under ground level
        // also hides the tile.
        const bool covered = builtTrack.HasFlagWorldSpace({sx, 0.0f, sz}, flags) ||
                             builtTrack.HasFlagWorldSpace({sx, -GridSize * 0.125f, sz}, flags);
        bool visible = false;
        engine::Bounds tileBounds;
        bool first = true;
        for (engine::MeshRenderer* r : tile->GetComponentsInChildren<engine::MeshRenderer>()) {
            visible = true;
            // Starting from the first renderer keeps the default box out of the union.
            if (first) tileBounds = r->bounds(), first = false;
            else tileBounds.Encapsulate(r->bounds());
        }
        // A tile without renderers has no bounds to test and is switched off.
        const bool keep = visible && tileBounds.Intersects(bounds) && !covered && !TrackDebug::DisableGrass;
        tile->SetActive(keep);
    }
}

}  // namespace kiln
