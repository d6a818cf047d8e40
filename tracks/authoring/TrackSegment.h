#pragma once

// Grid-aware track pieces: chunks, segments (cursors, connection classes,
// placement, grid tests, cells, placement classes, dressings, features), the
// libraries that hold the templates, mesh operations and the debug switches.
// Authoring only: nothing here runs during a race.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector3.h"
#include "engine/rendering/Mesh.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/splines/Spline.h"

namespace kiln {

class BuiltTrack;
class TrackChunkLibrary;
class TrackSegmentLibrary;

// Debug switches of the authoring views; the builder and the environment
// read a few of them.
struct TrackDebug {
    static inline bool DebugTrackDB = false, DisplayConnectionGizmos = false, DisplayConnectionLabels = false,
                       DisplaySegmentIdLabels = false, DisplaySegmentOutlines = false, DisplaySegmentWarnings = false,
                       DisplaySplineWarnings = false, DisplaySegmentSwapMatches = false, DisplaySubSegmentGrid = false,
                       DisplayTrackTerrain = false, DisplayTrackEnvironment = false, DisplayTrackExtents = false,
                       DisplayTrackCells = false, DisplayTrackCollision = false, DisableGrass = false,
                       DisablePrerequisitesChecks = false, DisableCollisionCheck = false,
                       DisableConnectionCheck = false, ShowInvalidSegments = false, DisableEnvVolumeCollision = false;
    static inline bool FocusOnSegmentAdd = true, FirstPersonOnSegmentAddFocus = true, FocusOnSegmentRemove = true,
                       FocusOnSegmentChange = true, DisplaySegmentPreviews = true;
    static inline int SubGridDivisions = 8, SegmentPreviewSize = 32, PreviewCacheSize = 256;
    static inline float SelectionSizeOffset = 3.0f, SwapableSizeOffset = 3.0f;
    static inline engine::Color ColorSegmentOutline{0, 1, 0, 1}, ColorInGizmo{0, 1, 0, 1}, ColorTrackCellLines{0, 1, 0, 1},
        ColorSegmentCellLines{0, 0.5f, 0, 1}, ColorTrackCellSubLines{0, 0.5f, 0, 1}, ColorSegmentSubGrid{0, 0.25f, 0, 1},
        ColorSegmentInvalid{1, 0, 0, 1}, ColorInvalidGizmo{1, 0, 0, 1},
        ColorSegmentWarning{1, 235.0f / 255, 4.0f / 255, 1}, ColorOutGizmo{1, 235.0f / 255, 4.0f / 255, 1},
        ColorWarningGizmo{1, 235.0f / 255, 4.0f / 255, 1}, ColorEnvCellLines{1, 235.0f / 255, 4.0f / 255, 1},
        ColorCellOccupied{1, 235.0f / 255, 4.0f / 255, 1}, ColorEnvCellSubLines{0.5f, 235.0f / 510, 2.0f / 255, 1},
        ColorCellTrack{0.5f, 235.0f / 510, 2.0f / 255, 1}, ColorSoftWarningGizmo{1.5f, 235.0f / 510, 2.0f / 255, 2},
        ColorSwapCompatible{0, 0.5f, 0.5f, 1}, ColorCellTrackSurround{0, 0.25f, 0.25f, 1},
        ColorCellUnoccupied{0, 0, 1, 1};
};

// Marker for pieces the authoring tool snaps to the grid.
class GridSnapper : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<GridSnapper>(*this); }
};

// Base of every placeable piece: a footprint of whole cells, its origin at
// the centre of the footprint's base.
class TrackChunk : public engine::Component {
public:
    static constexpr int GridSizeYRatio = 4;

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TrackChunk>(*this); }

    int SizeX = 1;
    int SizeZ = 1;
    int Height = 2;

    TrackChunkLibrary* Library() const;
    kiln::BuiltTrack* BuiltTrack() const;
    float GridSize() const;
    float GridSizeY() const { return GridSize() * 0.25f; }
    int SizeXWorldSpace() const;
    int SizeZWorldSpace() const;

    engine::Matrix4x4 GetPlacementTransform(int cellX, int cellY, int cellZ, engine::Vector3 rotation) const;
};

class TrackSegment : public TrackChunk {
public:
    enum class States { Unplaced = 0, Placed = 1, Invalid = 2, Warning = 3 };
    enum class ConnectionTypes {
        Invalid = 0, Invalid_Position = 1, Invalid_Orientation = 2, Flat = 3,
        Banked_15_Left = 4, Banked_15_Right = 5, Banked_30_Left = 6, Banked_30_Right = 7,
        Banked_45_Left = 8, Banked_45_Right = 9, Banked_60_Left = 10, Banked_60_Right = 11,
        Pitched_7_Up = 12, Pitched_7_Down = 13, Pitched_15_Up = 14, Pitched_15_Down = 15,
        Vertical_Up = 16, Vertical_Down = 17, Vertical_Left = 18, Vertical_Right = 19,
        Flat_UpsideDown = 20, Gap = 21,
    };
    enum class DressingTypes {
        Ambient = 0, AmbientDefault = 1, AmbientDefaultNewer = 2, Gameplay = 3, GameplayDefault = 4,
        ShowBeforeGap = 5, ShowAfterGap = 6, ShowElevated = 7, ShowGround = 8, ShowTrench = 9,
        ShowTunnel = 10, ShowTunnelEntry = 11, ShowTunnelExit = 12, ShowLandingLines = 13, ShowJumpLines = 14,
        ShowOutsideTunnelEntry = 15, ShowOutsideTunnelExit = 16, ShowHazardGap = 17,
        ShowCornerWarningSingle = 18, ShowCornerWarningMultiple = 19,
    };
    enum class Features {
        Bookend = 0, Magnetic = 1, Gap = 2, Vertical = 3, UpsideDown = 4, Corner = 5, CornerLeft = 6,
        CornerRight = 7, Straight = 8, Ramp = 9, RampUp = 10, RampDown = 11, Pitched7 = 12, Pitched15 = 13,
        Banked15 = 14, Transition = 15, SplineDeltaFullYCell = 16, SplineDeltaHalfYCell = 17,
    };

    struct Cursor {
        engine::Vector3 Position;
        engine::Vector3 Direction;
        engine::Vector3 Normal;
    };
    struct DressingsBuildData {
        std::vector<std::array<int, 3>> PendingSupportPillars;
    };
    // One explicit dressing choice of the track data (Part of the data file).
    struct DressingChoice {
        std::string DressingId;
        bool Enabled = false;
    };

    // Name tables of the dressing classification.
    static const std::vector<std::pair<DressingTypes, std::string>> AutoDressings;
    static const std::vector<std::string> AmbientDefaultNewerDressingPrefixes, DressingParents,
        AmbientDefaultNewerDressingParents, DefaultDressingPrefixes, DefaultDressingSuffixes, ReservedDressingNames;

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TrackSegment>(*this); }

    States State = States::Unplaced;
    int SortKey = 0;
    engine::Ref<engine::Spline> NavigationSplineSegment;
    bool IsStartLine = false;
    bool IsFinishLine = false;
    bool IsMagnetic = false;
    bool IsGap = false;
    bool IsVisualGap = false;
    std::vector<std::string> Tags;
    float AutoSplineGenTangentScale = 1.0f;

    // Cursors.
    engine::Matrix4x4 GetTransform(float splineTime, bool worldSpace) const;
    float GetWidth(float splineTime) const;
    float GetWidthIn() const { return GetWidth(0.0f); }
    float GetWidthOut() const { return GetWidth(1.0f); }
    Cursor GetInCursor() const { return CursorOf(GetTransform(0.0f, true)); }
    Cursor GetOutCursor() const { return CursorOf(GetTransform(1.0f, true)); }
    Cursor GetInCursorLocal() const { return CursorOf(GetTransform(0.0f, false)); }
    Cursor GetOutCursorLocal() const { return CursorOf(GetTransform(1.0f, false)); }
    engine::Matrix4x4 GetInTransformWorld() const { return GetTransform(0.0f, true); }
    engine::Matrix4x4 GetOutTransformWorld() const { return GetTransform(1.0f, true); }
    engine::Matrix4x4 GetInTransformLocal() const { return GetTransform(0.0f, false); }
    engine::Matrix4x4 GetOutTransformLocal() const { return GetTransform(1.0f, false); }
    static Cursor CursorOf(const engine::Matrix4x4& m);

    // Connections.
    ConnectionTypes ClassifyConnectionTypeIn(bool roughly = false) const;
    ConnectionTypes ClassifyConnectionTypeOut(bool roughly = false) const;
    bool ValidIn() const { return IsValid(ClassifyConnectionTypeIn()); }
    bool ValidOut() const { return IsValid(ClassifyConnectionTypeOut()); }
    bool Valid() const { return NavigationSplineSegment.Get() != nullptr && ValidIn() && ValidOut(); }
    static bool IsValid(ConnectionTypes t) { return static_cast<int>(t) > 2; }
    static bool IsBanked(ConnectionTypes t) { return static_cast<int>(t) >= 4 && static_cast<int>(t) <= 11; }
    static bool IsPitched(ConnectionTypes t) { return static_cast<int>(t) >= 12 && static_cast<int>(t) <= 15; }
    static bool IsVertical(ConnectionTypes t) { return static_cast<int>(t) >= 16 && static_cast<int>(t) <= 20; }
    static bool IsVerticalUpDown(ConnectionTypes t) { return t == ConnectionTypes::Vertical_Up || t == ConnectionTypes::Vertical_Down; }
    static bool IsValidConnection(ConnectionTypes from, ConnectionTypes to) {
        return from == to || from == ConnectionTypes::Gap || to == ConnectionTypes::Gap;
    }
    static const char* ConnectionTypeName(ConnectionTypes t);

    // Placement and the grid.
    engine::Matrix4x4 GetPlacementTransform(const engine::Matrix4x4& worldIn) const;
    using TrackChunk::GetPlacementTransform;
    bool IsOnGridWorldSpace() const;
    bool IsOnGridCenterWorldSpace(float distance, int size) const;
    bool IsOnGridLineY(float distance) const;
    bool IsOnGridCenterY(float distance) const;
    bool IsOnGridCenter(float distance, int size) const;
    bool IsOnGridCenterX(float distance) const { return IsOnGridCenter(distance, SizeX); }
    bool IsOnGridCenterZ(float distance) const { return IsOnGridCenter(distance, SizeZ); }
    bool IsOnGridLine(float distance, int size) const;
    bool IsOnGridLineX(float distance) const { return IsOnGridLine(distance, SizeX); }
    bool IsOnGridLineZ(float distance) const { return IsOnGridLine(distance, SizeZ); }
    void ApplyCellFlags(kiln::BuiltTrack& builtTrack);
    bool IsPlacedAsElevated(const kiln::BuiltTrack& builtTrack) const;
    bool IsPlacedAsGround(const kiln::BuiltTrack& builtTrack) const;
    bool IsPlacedAsTrench(const kiln::BuiltTrack& builtTrack) const;
    bool IsPlacedAsTunnel(const kiln::BuiltTrack& builtTrack) const;
    void MarkInvalid() { State = States::Invalid; }
    void MarkWarning() { State = States::Warning; }
    kiln::TrackSegmentLibrary* TrackSegmentLibrary() const;
    void BakeInTrack();

    static bool IsOnPoint(float distance, float point);
    static bool IsOnAngle(float a, float b);
    static bool IsNearAngle(float a, float b, float tolerance);
    static bool IsInDirection(engine::Vector3 from, engine::Vector3 to) { return engine::Vector3::Dot(from, to) > 0.0f; }
    static bool IsDirection(engine::Vector3 from, engine::Vector3 to) { return engine::Vector3::Dot(from, to) > 0.95f; }

    // Dressings.
    std::vector<std::pair<DressingTypes, engine::GameObject*>> FindDressings() const;
    std::vector<std::string> FindAmbientDefaultDressings() const;
    std::vector<std::string> FindAmbientDressings() const;
    std::vector<std::string> FindAmbientDressingsButNotNewer() const;
    std::vector<std::string> FindGameplayDefaultDressings() const;
    std::vector<std::string> FindGameplayDressings() const;
    void ApplyDressings(kiln::BuiltTrack& builtTrack, int segmentIndex, const std::vector<DressingChoice>& dressingData);
    bool ApplyDressingRules(engine::GameObject* piece, kiln::BuiltTrack& builtTrack,
                            std::unique_ptr<DressingsBuildData>& buildData, int depth);
    void ApplyOverheadCheck(engine::GameObject* child, kiln::BuiltTrack& builtTrack);
    bool ApplySupportDressing(engine::GameObject* child, kiln::BuiltTrack& builtTrack,
                              std::unique_ptr<DressingsBuildData>& buildData);
    bool ApplyDressingHazardGap(engine::GameObject* piece, kiln::BuiltTrack& builtTrack, TrackSegment* prevSegment,
                                TrackSegment* nextSegment);
    bool ApplyCornerWarning(engine::GameObject* piece, kiln::BuiltTrack& builtTrack, int segmentIndex,
                            DressingTypes dressingType);
    void CheckGroundGrass(engine::GameObject* piece, kiln::BuiltTrack& builtTrack);

    // Features and swap compatibility.
    bool HasFeature(Features feature) const;
    bool IsSwapCompatible(const TrackSegment& other) const;
    bool IsBankSwapCompatible(const TrackSegment& other, const TrackSegment* nextSegment,
                              const kiln::TrackSegmentLibrary* segmentLibrary) const;
    bool IsBankSwapCompatible(const TrackSegment& other, ConnectionTypes inType) const;
    static bool IsEqual(const engine::Matrix4x4& a, const engine::Matrix4x4& b);
    static bool IsEqual(engine::Vector3 a, engine::Vector3 b);

private:
    ConnectionTypes Classify(bool entry, bool roughly) const;
};

class TrackChunkLibrary : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TrackChunkLibrary>(*this); }

    float GridSize = 64.0f;

    TrackChunk* FindChunk(const std::string& chunkId) const;

protected:
    // A library's templates are never shown in a running scene.
    void Start() override { gameObject()->SetActive(false); }
};

class TrackSegmentLibrary : public TrackChunkLibrary {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TrackSegmentLibrary>(*this); }

    std::vector<std::string> SegmentTags;

    TrackSegment* FindSegment(const std::string& segmentId) const;
    bool IsGapSegment(const std::string& segmentId) const;
    // Every template, in hierarchy order.
    std::vector<TrackSegment*> Segments() const;
};

class TrackDressingLibrary : public TrackChunkLibrary {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TrackDressingLibrary>(*this); }
};

class TrackEnvironmentLibrary : public TrackChunkLibrary {
public:
    enum class TileTypes { Land = 0, Water = 1, WaterEdge = 2, CliffEdge = 3, CliffCornerInside = 4, CliffCornerOutside = 5 };

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TrackEnvironmentLibrary>(*this); }

    engine::Ref<engine::GameObject> TerrainLand, TerrainWater, TerrainWaterEdge, TerrainCliffEdge,
        TerrainCliffCornerOutside, TerrainCliffCornerInside;
};

// Flips the texture coordinates of its object's mesh, once, on a copy.
class MeshOperation : public engine::Component {
public:
    enum class Ops { FlipTexUCoord = 0, FlipTexVCoord = 1, FlipTexUVCoords = 2 };
    enum class ApplyTimes { AtCreation = 0, AtStart = 1, AtEnable = 2, TrackBuild = 3 };

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<MeshOperation>(*this); }

    std::vector<Ops> Operations{Ops::FlipTexUCoord};
    ApplyTimes ApplyTime = ApplyTimes::TrackBuild;

    void OnTrackBuild() {
        if (ApplyTime == ApplyTimes::TrackBuild) ApplyMeshOperation();
    }
    void ApplyMeshOperation();
    static void ApplyMeshOperation(engine::Mesh& mesh, Ops op);
    bool Applied() const { return m_Applied; }

protected:
    void Awake() override {
        if (ApplyTime == ApplyTimes::AtCreation) ApplyMeshOperation();
    }
    void Start() override {
        if (ApplyTime == ApplyTimes::AtStart) ApplyMeshOperation();
    }
    void OnEnable() override {
        if (ApplyTime == ApplyTimes::AtEnable) ApplyMeshOperation();
    }

private:
    bool m_Applied = false;
};

// Depth-first search by exact name, the object itself first.
engine::GameObject* FindByName(engine::GameObject* root, const std::string& name, bool includeInactive = true);
// The object at a path of child names ("dressing/wall_entry") below root.
engine::GameObject* FindByPath(engine::GameObject* root, const std::string& path);
// The engine's text form of a vector, for messages.
std::string VectorText(engine::Vector3 v);

}  // namespace kiln
