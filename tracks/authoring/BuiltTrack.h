/*
 * Turns three kinds of address into one another: a world position becomes a Cell through
 * WorldToCell, and a Cell becomes an array index through CellToIndex. The SetCellFlag and HasFlag
 * overloads take whichever form the caller has and end at the same index, so the range test lives
 * in one place. A build calls BuildStart first, then adds segments and marks their cells, then
 * calls MarkupTrackSurrounds.
 */
#pragma once

// The root of a built track: the placed segments, the issues of the build and
// a fixed grid of cells over the track area with a byte of flags per cell and
// the segments that occupy it.

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"
#include "tracks/authoring/TrackData.h"

namespace kiln {

// A forward declaration is enough, as only pointers to segments appear here.
class TrackSegment;


// Signed coordinates with zero at the world origin, so they are negative over half the area. A
// step in y is a quarter of a step in x or z.
struct Cell {
    int x = 0, y = 0, z = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

class BuiltTrack : public engine::Component {
public:
    // The values are bit positions, not masks: CellFlagToInt turns HazardZ (5) into 32. The flags
    // share one byte, so the highest position that still fits is 7.
    enum class CellFlags { Occupied = 0, Track = 1, TrackSurround = 2, Gap = 3, HazardX = 4, HazardZ = 5 };
    // IsFatal(int) lists these by number, so renumbering them means changing it as well.
    enum class IssueTypes {
        InvalidSegment = 0, InvalidStartLine = 1, InvalidFinishLine = 2, MissingStartLine = 3,
        MissingFinishLine = 4, CollidingSegment = 5, MismatchedSegment = 6, MisalignedSegment = 7,
        InvalidTrackEnvironment = 8, SceneLocalTrackEnvironment = 9, InvalidDressing = 10,
        CollidingDressing = 11, InaccurateSegmentRotation = 12, InaccurateSegmentPosition = 13,
    };

    // Cells run from -32 to 31 on x and z and from -32 to 95 on y. InvalidCell, CellToIndex and
    // the clamps in SetCellFlag have these figures written out, so a change of size must be made
    // in all of them.
    static constexpr int MaxCellsXZ = 64, MaxCellsY = 128, CellsXZOffset = 32, CellsYOffset = 32;
    static constexpr int InitSize = 4;
    // The length of IssueList, one more than the highest IssueTypes value. Raise it when a type is
    // added.
    static constexpr int IssueTypesCount = 14;
    static constexpr int CellCount = MaxCellsXZ * MaxCellsXZ * MaxCellsY;
    static inline const engine::Color ColorCodeNormal{0.0f, 0.0f, 0.0f, 1.0f};
    static inline const engine::Color ColorCodeMagnetic{0.0f, 0.0f, 1.0f, 1.0f};

    BuiltTrack();
    // Carries over only the start settings and the grid size. Segments, the two parent transforms,
    // the result flags and the bounds return to their defaults, so a clone has to be built anew.
    BuiltTrack(const BuiltTrack& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<BuiltTrack>(*this); }

    Cell StartPosition;
    bool StartYHalfStep = false;
    int StartRotation = 0;
    std::vector<TrackSegment*> Segments;
    engine::Transform* TrackSegments = nullptr;
    engine::Transform* TrackDressing = nullptr;
    // The width of a cell in world units. The height follows as a quarter of it, 16 at the
    // default.
    float GridSize = 64.0f;
    bool Built = false;
    bool FoundIssues = false;
    bool FoundFatalIssues = false;
    bool FoundStartLine = false;
    bool FoundFinishLine = false;
    bool IsLooped = false;
    std::array<bool, IssueTypesCount> IssueList{};

    int MinX() const { return m_MinX; }
    int MaxX() const { return m_MaxX; }
    int MinY() const { return m_MinY; }
    int MaxY() const { return m_MaxY; }
    int MinZ() const { return m_MinZ; }
    int MaxZ() const { return m_MaxZ; }
    float GridSizeY() const { return GridSize * 0.25f; }

    static bool IsFatal(IssueTypes issue) { return IsFatal(static_cast<int>(issue)); }
    static bool IsFatal(int issue);
    static int CellFlagToInt(CellFlags flag) { return 1 << static_cast<int>(flag); }
    // Takes a bit position and shifts it, whereas the overload below takes a ready-made mask.
    // CellFlags is an enum class and does not turn into an int by itself, so the two cannot be
    // confused.
    static bool HasFlag(int flags, CellFlags flag) { return (flags & CellFlagToInt(flag)) != 0; }
    // With several bits in the mask, one match is enough.
    static bool HasFlag(int flags, int intFlags) { return (flags & intFlags) != 0; }
    static void SetFlag(std::uint8_t& flags, CellFlags flag, bool set);
    static bool InvalidCell(int x, int y, int z) {
        return x < -32 || x >= 32 || y < -32 || y >= 96 || z < -32 || z >= 32;
    }
    // Moves each coordinate to start at zero, then lays the cells out with x fastest, then z, then
    // y. Cell (0, 0, 0) is 32 + 32 * 64 + 32 * 4096 = 133,152, and the last cell (31, 95, 31) is
    // 524,287, one less than CellCount. Test for -1 before using the result as an index.
    static int CellToIndex(int x, int y, int z) {
        return InvalidCell(x, y, z) ? -1 : (x + 32) + (z + 32) * 64 + (y + 32) * 4096;
    }
    static int CellToIndex(Cell c) { return CellToIndex(c.x, c.y, c.z); }

    Cell WorldToCell(engine::Vector3 pos) const;
    int WorldToCellXZ(float pos) const;
    int WorldToCellY(float pos) const;
    engine::Vector3 WorldToCellFloat(engine::Vector3 pos) const;
    float WorldToCellXZFloat(float pos) const;
    float WorldToCellYFloat(float pos) const;

    void SetCellFlag(int x, int y, int z, CellFlags flag, bool set, TrackSegment* segment = nullptr);
    void SetCellFlag(Cell c, CellFlags flag, bool set, TrackSegment* segment = nullptr) {
        SetCellFlag(c.x, c.y, c.z, flag, set, segment);
    }
    void SetCellFlag(engine::Vector3 pos, CellFlags flag, bool set, TrackSegment* segment = nullptr) {
        SetCellFlag(WorldToCell(pos), flag, set, segment);
    }
    void SetCellFlagsPillar(int x, int z, int height, CellFlags flag, bool set, TrackSegment* segment = nullptr);
    void SetCellFlagsBlock(const engine::Matrix4x4& m, int sizeX, int height, int sizeZ, CellFlags flag, bool set,
                           TrackSegment* segment = nullptr);

    int GetCellFlags(int x, int y, int z) const;
    bool HasFlag(int x, int y, int z, CellFlags flag) const { return HasFlag(GetCellFlags(x, y, z), flag); }
    bool HasFlag(int x, int y, int z, int intFlags) const { return HasFlag(GetCellFlags(x, y, z), intFlags); }
    bool HasFlagWorldSpace(engine::Vector3 pos, int intFlags) const;
    bool HasFlagWorldSpace(engine::Vector3 pos, CellFlags flag) const { return HasFlagWorldSpace(pos, CellFlagToInt(flag)); }
    bool HasFlag(const engine::Matrix4x4& m, int sizeX, int height, int sizeZ, CellFlags flag) const {
        return HasFlag(m, sizeX, height, sizeZ, CellFlagToInt(flag));
    }
    bool HasFlag(const engine::Matrix4x4& m, int sizeX, int height, int sizeZ, int intFlags) const;
    bool HasFlagWorldSpacePillarDown(engine::Vector3 pos, float lowestY, int checkFlags) const;
    bool HasOtherSegmentWorldSpace(engine::Vector3 pos, const TrackSegment* segment) const;
    bool HasOtherSegmentWorldSpacePillarDown(engine::Vector3 pos, float lowestY, const TrackSegment* segment) const;

    void BuildStart(const TrackData::SerializedData& trackData);
    engine::Matrix4x4 GetStartTransform() const;
    void AddTrackSegment(TrackSegment* segment) { Segments.push_back(segment); }
    void MarkupTrackSurrounds();

private:
    // The sample points of a block, in the order SetCellFlagsBlock visits them.
    template <typename Visit>
    bool ForEachBlockPoint(const engine::Matrix4x4& m, int sizeX, int height, int sizeZ, Visit visit) const;

    // Inclusive limits of the area in use. These starting values hold only until BuildStart
    // replaces them.
    int m_MinX = -InitSize, m_MaxX = InitSize, m_MinY = -InitSize, m_MaxY = InitSize, m_MinZ = -InitSize,
        m_MaxZ = InitSize;
    // One byte per cell, in CellToIndex order.
    std::vector<std::uint8_t> m_CellFlags;
    // Segment sets only for the cells that hold one.
    std::unordered_map<int, std::vector<TrackSegment*>> m_CellSegments;
};

}  // namespace kiln
