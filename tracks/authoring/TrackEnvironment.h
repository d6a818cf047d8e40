#pragma once

// The landscape a track is built in: terrain tiles from improved Perlin
// noise, ground tiles, four boundary walls, occupied and free volumes and the
// points that bound the reset volume; and the authoring settings.

#include <array>
#include <memory>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"
#include "tracks/authoring/TrackData.h"
#include "tracks/authoring/TrackSegment.h"

namespace kiln {

class BuiltTrack;

// A box of cells that forces them occupied or free.
class TrackVolume : public TrackChunk {
public:
    enum class VolumeTypes { Occupied = 0, UnOccupied = 1 };

    TrackVolume() { Height = 2; }
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TrackVolume>(*this); }

    VolumeTypes VolumeType = VolumeTypes::Occupied;
    int Priority = 0;
};

// The authoring tool's margins. Built in; the defaults stand when nothing
// else is set.
class TrackEditorTweaks {
public:
    int TrackMarginCells = 4;
    float PylonMarginTop = 2.0f;
    float PylonMarginBottom = 2.0f;

    static TrackEditorTweaks& Get() {
        static TrackEditorTweaks instance;
        return instance;
    }
};

class Perlin {
public:
    static const std::array<int, 256> s_Permutation;
    static const std::array<int, 512> s_Permutation512;

    static float PerlinNoise(float x, float y, float z);
    static float PerlinOctaves(float x, float y, float z, int octaves, float persistence);
};

class TrackEnvironment : public engine::Component {
public:
    enum class TerrainTiles { None = -1, Water = 0, Land = 1, Elevation0 = 2, Elevation1 = 3 };

    struct Wall {
        engine::Ref<engine::Transform> Transform;
        float PositionMin = 0.0f;
        float PositionMax = 0.0f;
        float Offset = 0.0f;
    };
    struct TilePattern {
        struct Match {
            int X = 0, Z = 0;
            TerrainTiles Tile = TerrainTiles::Land;
        };
        std::vector<Match> Matches;
        TrackEnvironmentLibrary::TileTypes Tile = TrackEnvironmentLibrary::TileTypes::Land;
        float Rotation = 0.0f;
        float Height = 0.0f;
        bool SupportsRotations = false;
        bool SupportsElevations = false;
    };
    static const std::vector<TilePattern> s_TilePatterns;

    static constexpr int MaxCellsXZ = 64;
    static constexpr int CellsXZOffset = 32;

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TrackEnvironment>(*this); }

    float GridSize = 64.0f;
    engine::Ref<engine::Transform> GroundTiles;
    Wall WallXPos, WallXNeg, WallZPos, WallZNeg;
    std::vector<engine::Ref<engine::Transform>> ResetVolumeBounds;
    float LevelWater = 0.0f;
    float LevelLand = 0.0f;
    float LevelElevation0 = 0.0f;
    float ElevationStepSize = 128.0f;
    engine::Ref<engine::Transform> TrackTerrain;
    std::vector<float> m_Heights;  // empty until generated; then 4096, index x + 64 z

    float GridSizeY() const { return GridSize * 0.25f; }
    TerrainTiles GetTerrainTile(int x, int z) const;
    void ClearTerrain();
    void GenerateTerrain(engine::Vector3 offset, float scale, const TrackEnvironmentLibrary* envLib);
    void AddTerrain(int x, int z, float height, const engine::GameObject* objTemplate, float rotation);
    engine::Bounds CalculateResetBounds() const;
    void ApplyFlags(BuiltTrack& builtTrack);
    void ApplyGroundTiles(BuiltTrack& builtTrack);
    void AdjustWalls(const TrackData::SerializedData& trackData, BuiltTrack& builtTrack);
};

}  // namespace kiln
