/*
 * Maps world positions to the cells of the track grid, and writes and queries the flags and
 * segments of those cells. Single cells, pillars and blocks are all written through SetCellFlag,
 * which also widens the used bounds when the flag is Track. BuildStart sets those bounds round the
 * start cell, so it must run before the first segment is marked. MarkupTrackSurrounds reads the
 * finished Track flags within the bounds and so belongs after the last segment.
 */
#include "tracks/authoring/BuiltTrack.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Quaternion.h"
#include "engine/scene/GameObject.h"
#include "tracks/Track.h"
#include "tracks/authoring/TrackEnvironment.h"
#include "tracks/authoring/TrackSegment.h"

namespace kiln {

using engine::Matrix4x4;
using engine::Vector3;

// Allocates the whole grid at once: 64 x 64 x 128 cells at one byte each, 524,288 bytes, all
// without flags.
BuiltTrack::BuiltTrack() : m_CellFlags(CellCount, 0) {}

// A copy starts with an empty grid: the grid belongs to one build.
BuiltTrack::BuiltTrack(const BuiltTrack& other)
    : engine::Component(other), StartPosition(other.StartPosition), StartYHalfStep(other.StartYHalfStep),
      StartRotation(other.StartRotation), GridSize(other.GridSize), m_CellFlags(CellCount, 0) {}

// The numbers are IssueTypes values: 3 and 4 are the missing start and finish lines, for instance.
// Anything not listed, including a number outside the enum, counts as fatal, so a new issue type
// stops being fatal only when it is added here.
bool BuiltTrack::IsFatal(int issue) {
    switch (issue) {
        case 3: case 4: case 5: case 6: case 7: case 9: case 12: case 13:
            return false;
        default:
            return true;
    }
}

// Setting Track also sets Occupied: the mask becomes 2 | 1 = 3. Clearing Track removes only its
// own bit, so a cell that held 3 is left with 1 and stays occupied.
void BuiltTrack::SetFlag(std::uint8_t& flags, CellFlags flag, bool set) {
    int mask = CellFlagToInt(flag);
    if (flag == CellFlags::Track && set) mask |= CellFlagToInt(CellFlags::Occupied);
    flags = static_cast<std::uint8_t>(set ? (flags | mask) : (flags & ~mask));
}

namespace {
// Truncation rounds towards zero, which would put both -10 and 10 in cell 0 of a 64 grid. Taking
// one off below zero sends -10 to cell -1, while 10 stays in 0 and 100 falls in 1.
int ToCell(float pos, float size) {
    return static_cast<int>(std::trunc(pos / size)) - (pos < 0.0f ? 1 : 0);
}
// Keeps the fraction, with the same step below zero as ToCell: -10 on a 64 grid gives about -1.16,
// which truncates to the cell -1 that ToCell returns.
float ToCellFloat(float pos, float size) { return pos / size + (pos < 0.0f ? -1.0f : 0.0f); }
}  // namespace

// Cells are a quarter as high as they are wide. With a grid size of 64, a height of 40 is cell 2
// (40 / 16), while 40 along x is cell 0.
Cell BuiltTrack::WorldToCell(Vector3 pos) const {
    return {ToCell(pos.x, GridSize), ToCell(pos.y, GridSize * 0.25f), ToCell(pos.z, GridSize)};
}
int BuiltTrack::WorldToCellXZ(float pos) const { return ToCell(pos, GridSize); }
int BuiltTrack::WorldToCellY(float pos) const { return ToCell(pos, GridSize * 0.25f); }
Vector3 BuiltTrack::WorldToCellFloat(Vector3 pos) const {
    return {ToCellFloat(pos.x, GridSize), ToCellFloat(pos.y, GridSize * 0.25f), ToCellFloat(pos.z, GridSize)};
}
float BuiltTrack::WorldToCellXZFloat(float pos) const { return ToCellFloat(pos, GridSize); }
float BuiltTrack::WorldToCellYFloat(float pos) const { return ToCellFloat(pos, GridSize * 0.25f); }

void BuiltTrack::SetCellFlag(int x, int y, int z, CellFlags flag, bool set, TrackSegment* segment) {
    const int index = CellToIndex(x, y, z);
    // Cells outside the grid are skipped silently, so a segment that hangs over the edge marks
    // just the part inside.
    if (index < 0) return;
    if (flag == CellFlags::Track) {
        const int margin = TrackEditorTweaks::Get().TrackMarginCells;
        // The bounds only ever widen, by the margin on x and z but not on y. With a margin of 2, a
        // track cell at x = 5 stretches them to at least 3 and 8. They are clamped to the grid's
        // limits, and the upper clamps (32 and 96) lie one past the last cell, which readers
        // tolerate because GetCellFlags returns 0 there.
        m_MinX = std::min(m_MinX, std::max(x - margin, -32));
        m_MaxX = std::max(m_MaxX, std::min(x + margin + 1, 32));
        m_MinY = std::min(m_MinY, std::max(y, -32));
        m_MaxY = std::max(m_MaxY, std::min(y, 96));
        m_MinZ = std::min(m_MinZ, std::max(z - margin, -32));
        m_MaxZ = std::max(m_MaxZ, std::min(z + margin + 1, 32));
    }
    SetFlag(m_CellFlags[static_cast<std::size_t>(index)], flag, set);
    if (segment != nullptr) {
        std::vector<TrackSegment*>& set_ = m_CellSegments[index];
        // The same segment can reach a cell many times, through several flags or sample points,
        // and is listed once.
        if (std::find(set_.begin(), set_.end(), segment) == set_.end()) set_.push_back(segment);
    }
}

// Marks y from 0 up to height - 1, so cells below zero are untouched and a height of zero or less
// does nothing.
void BuiltTrack::SetCellFlagsPillar(int x, int z, int height, CellFlags flag, bool set, TrackSegment* segment) {
    for (int y = 0; y < height; ++y) SetCellFlag(x, y, z, flag, set, segment);
}

// Visits the centre of each cell of a block, moved into the world by m, and stops at the first
// visit that returns true. The block is centred on x and z and stands on y = 0: with a grid size
// of 64, a sizeX of 2 samples x = -32 and 32, and a height of 2 samples y = 8 and 24. Sampling
// centres keeps the points half a cell from the borders, so small rounding errors in m do not
// change the cell.
template <typename Visit>
bool BuiltTrack::ForEachBlockPoint(const Matrix4x4& m, int sizeX, int height, int sizeZ, Visit visit) const {
    for (int i = 0; i < sizeX; ++i) {
        for (int j = 0; j < height; ++j) {
            for (int k = 0; k < sizeZ; ++k) {
                const Vector3 local((static_cast<float>(i) - static_cast<float>(sizeX) * 0.5f + 0.5f) * GridSize,
                                    (static_cast<float>(j) + 0.5f) * GridSize * 0.25f,
                                    (static_cast<float>(k) - static_cast<float>(sizeZ) * 0.5f + 0.5f) * GridSize);
                if (visit(m.MultiplyPoint3x4(local))) return true;
            }
        }
    }
    return false;
}

void BuiltTrack::SetCellFlagsBlock(const Matrix4x4& m, int sizeX, int height, int sizeZ, CellFlags flag, bool set,
                                   TrackSegment* segment) {
    ForEachBlockPoint(m, sizeX, height, sizeZ, [&](Vector3 p) {
        SetCellFlag(p, flag, set, segment);
        // False keeps the walk going, so the whole block is written.
        return false;
    });
}

int BuiltTrack::GetCellFlags(int x, int y, int z) const {
    const int index = CellToIndex(x, y, z);
    // A cell outside the grid reads as having no flags, so callers may probe past the edges
    // without a test of their own.
    return index < 0 ? 0 : m_CellFlags[static_cast<std::size_t>(index)];
}

bool BuiltTrack::HasFlagWorldSpace(Vector3 pos, int intFlags) const {
    const Cell c = WorldToCell(pos);
    return HasFlag(c.x, c.y, c.z, intFlags);
}

bool BuiltTrack::HasFlag(const Matrix4x4& m, int sizeX, int height, int sizeZ, int intFlags) const {
    // True as soon as one cell of the block has one of the given flags.
    return ForEachBlockPoint(m, sizeX, height, sizeZ, [&](Vector3 p) { return HasFlagWorldSpace(p, intFlags); });
}

namespace {
// Walks down from pos.y to lowestY, testing four points one unit either side of the axis, so a
// position on a cell border looks into the cells on both sides. Its callers pass an eighth of the
// grid size as the step, half a cell's height, so no cell on the way down is jumped over: from 40
// down to 10 with a step of 8, it tests 40, 32, 24 and 16. If pos.y is already below lowestY,
// nothing is tested and the answer is false. The step must be positive or the loop does not end.
template <typename Test>
bool PillarDown(Vector3 pos, float lowestY, float step, Test test) {
    for (float y = pos.y; y >= lowestY; y -= step) {
        const Vector3 points[] = {{pos.x + 1.0f, y, pos.z}, {pos.x - 1.0f, y, pos.z}, {pos.x, y, pos.z + 1.0f},
                                  {pos.x, y, pos.z - 1.0f}};
        for (const Vector3& p : points) {
            if (test(p)) return true;
        }
    }
    return false;
}
}  // namespace

bool BuiltTrack::HasFlagWorldSpacePillarDown(Vector3 pos, float lowestY, int checkFlags) const {
    return PillarDown(pos, lowestY, GridSize * 0.125f, [&](Vector3 p) { return HasFlagWorldSpace(p, checkFlags); });
}

bool BuiltTrack::HasOtherSegmentWorldSpace(Vector3 pos, const TrackSegment* segment) const {
    const int index = CellToIndex(WorldToCell(pos));
    if (index < 0) return false;
    // Uses find rather than the index operator, which would add an empty list for each cell asked
    // about and cannot be used in a const method.
    const auto found = m_CellSegments.find(index);
    if (found == m_CellSegments.end()) return false;
    for (const TrackSegment* other : found->second) {
        // With a null segment, any segment in the cell counts as another one.
        if (other != segment) return true;
    }
    return false;
}

bool BuiltTrack::HasOtherSegmentWorldSpacePillarDown(Vector3 pos, float lowestY, const TrackSegment* segment) const {
    return PillarDown(pos, lowestY, GridSize * 0.125f,
                      [&](Vector3 p) { return HasOtherSegmentWorldSpace(p, segment); });
}

void BuiltTrack::BuildStart(const TrackData::SerializedData& trackData) {
    FoundIssues = false;
    FoundStartLine = false;
    FoundFinishLine = false;
    IsLooped = false;
    // Adds the Track component only when it is absent, so a root that already has one keeps it.
    if (GetComponent<Track>() == nullptr) gameObject()->AddComponent<Track>();
    engine::GameObject* segments = engine::GameObject::Create("TrackSegments");
    segments->transform()->SetParent(transform(), false);
    engine::GameObject* dressing = engine::GameObject::Create("TrackDressing");
    dressing->transform()->SetParent(transform(), false);
    TrackSegments = segments->transform();
    TrackDressing = dressing->transform();
    StartPosition = {trackData.StartPosition.x, trackData.StartPosition.y, trackData.StartPosition.z};
    StartYHalfStep = trackData.StartYHalfStep;
    StartRotation = trackData.StartRotation;
    const int margin = TrackEditorTweaks::Get().TrackMarginCells;
    // Replaces the bounds instead of widening them, so Track cells marked before this call could
    // fall outside. A start raised by half a step reaches into the next cell up, hence the extra 1
    // on m_MaxY.
    m_MinX = StartPosition.x - margin, m_MaxX = StartPosition.x + margin;
    m_MinY = StartPosition.y - margin, m_MaxY = StartPosition.y + margin + (StartYHalfStep ? 1 : 0);
    m_MinZ = StartPosition.z - margin, m_MaxZ = StartPosition.z + margin;
}

// The start is the middle of the start cell's entry edge, not its centre. With cell (0, 0, 0), no
// rotation and a grid size of 64, the centre is (32, 0, 32) and the step back is (0, 0, -32),
// which gives (32, 0, 0). StartYHalfStep adds half a cell's height, 8 units.
Matrix4x4 BuiltTrack::GetStartTransform() const {
    const engine::Quaternion r = engine::Quaternion::Euler(0.0f, static_cast<float>(StartRotation) * 90.0f, 0.0f);
    const Vector3 back = r * Vector3(0.0f, 0.0f, -GridSize * 0.5f);
    const Vector3 position(GridSize * (static_cast<float>(StartPosition.x) + 0.5f) + back.x,
                           GridSize * 0.25f * (static_cast<float>(StartPosition.y) + (StartYHalfStep ? 0.5f : 0.0f)) + back.y,
                           GridSize * (static_cast<float>(StartPosition.z) + 0.5f) + back.z);
    return Matrix4x4::Translate(position) * Matrix4x4::Rotate(r);
}

// Marks the 27 cells round each track cell, the track cell included. Only the TrackSurround bit is
// written while only the Track bit is read, so a mark made earlier in the pass cannot spread
// further.
void BuiltTrack::MarkupTrackSurrounds() {
    for (int x = m_MinX; x <= m_MaxX; ++x) {
        for (int z = m_MinZ; z <= m_MaxZ; ++z) {
            for (int y = m_MinY; y <= m_MaxY; ++y) {
                if (!HasFlag(x, y, z, CellFlags::Track)) continue;
                for (int dx = -1; dx <= 1; ++dx) {
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dz = -1; dz <= 1; ++dz) {
                            const int index = CellToIndex(x + dx, y + dy, z + dz);
                            // Neighbours beyond the grid's edge have index -1 and must be skipped
                            // before the array is touched.
                            if (index >= 0) SetFlag(m_CellFlags[static_cast<std::size_t>(index)], CellFlags::TrackSurround, true);
                        }
                    }
                }
            }
        }
    }
}

}  // namespace kiln
