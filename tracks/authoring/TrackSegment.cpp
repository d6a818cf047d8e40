/*
 * Classifies how a segment's entry and exit meet the grid, places segments, and decides which of
 * their dressings show in a built track. The geometric answers start from the pose sampled at a
 * spline end: Classify turns it into a connection type, HasFeature combines both ends, and the
 * swap tests compare the poses of two segments. Dressing goes by object names and both reads and
 * writes the built track's cell flags, so what one segment marks can change what later ones show.
 */
#include "tracks/authoring/TrackSegment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/log/Logger.h"
#include "engine/math/Bounds.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/rendering/MeshFilter.h"
#include "engine/rendering/MeshRenderer.h"
#include "engine/scene/Transform.h"
#include "engine/splines/BezierSpline.h"
#include "tracks/authoring/BuiltTrack.h"
#include "tracks/authoring/TrackEnvironment.h"

namespace kiln {

using engine::GameObject;
using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;
using CT = TrackSegment::ConnectionTypes;
using DT = TrackSegment::DressingTypes;
using CF = BuiltTrack::CellFlags;

namespace {

constexpr float kNear = 0.01f;
constexpr float kRadToDeg = 57.29577951308232f;

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }
bool OneOf(const std::string& s, const std::vector<std::string>& names) {
    return std::find(names.begin(), names.end(), s) != names.end();
}

// Visits a parent before its children, switched-off objects included. Callers that keep the first
// match depend on this order.
template <typename Visit>
void Preorder(GameObject* object, Visit& visit) {
    visit(object);
    engine::Transform* t = object->transform();
    for (int i = 0; i < t->childCount(); ++i) Preorder(t->GetChild(i)->gameObject(), visit);
}

// Signed degrees in (-180, 180].
float Signed(float degrees) { return engine::Mathf::DeltaAngle(0.0f, degrees); }

float YawOf(const Matrix4x4& m) {
    const Vector3 f = m.MultiplyVector(Vector3::Forward());
    return std::atan2(f.x, f.z) * kRadToDeg;
}

Vector3 PositionOf(const Matrix4x4& m) { return m.MultiplyPoint3x4(Vector3::Zero()); }

// The box of the renderers of an object and its descendants, grown from a
// zero box at its position.
engine::Bounds RenderBounds(GameObject* object) {
    engine::Bounds bounds(object->transform()->position(), Vector3::Zero());
    for (engine::MeshRenderer* renderer : object->GetComponentsInChildren<engine::MeshRenderer>()) {
        auto* filter = renderer->GetComponent<engine::MeshFilter>();
        if (filter != nullptr && filter->sharedMesh() != nullptr) {
            const engine::Bounds local = filter->sharedMesh()->bounds();
            const Matrix4x4 m = renderer->transform()->localToWorldMatrix();
            // A rotated box has to be refitted from its corners. The three bits of i choose max or
            // min per axis: i = 5 gives max x, min y, max z.
            for (int i = 0; i < 8; ++i) {
                const Vector3 corner(i & 1 ? local.Max().x : local.Min().x, i & 2 ? local.Max().y : local.Min().y,
                                     i & 4 ? local.Max().z : local.Min().z);
                bounds.Encapsulate(m.MultiplyPoint3x4(corner));
            }
        } else {
            bounds.Encapsulate(renderer->bounds());
        }
    }
    return bounds;
}

void SetWorldHeight(engine::Transform* t, float y) {
    Vector3 p = t->position();
    p.y = y;
    t->SetPosition(p);
}

}  // namespace

GameObject* FindByName(GameObject* root, const std::string& name, bool includeInactive) {
    if (root == nullptr) return nullptr;
    if (!includeInactive && !root->activeInHierarchy()) return nullptr;
    if (root->name() == name) return root;
    engine::Transform* t = root->transform();
    for (int i = 0; i < t->childCount(); ++i) {
        if (GameObject* found = FindByName(t->GetChild(i)->gameObject(), name, includeInactive)) return found;
    }
    return nullptr;
}

// Follows one child name per path part, starting below root: "dressing/wall_entry" takes the child
// dressing, then its child wall_entry. The first child of a name is taken with no return to a
// later twin, and switched-off objects are found too.
GameObject* FindByPath(GameObject* root, const std::string& path) {
    GameObject* at = root;
    std::size_t from = 0;
    while (at != nullptr && from <= path.size()) {
        const std::size_t slash = path.find('/', from);
        const std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        GameObject* next = nullptr;
        for (int i = 0; i < at->transform()->childCount(); ++i) {
            GameObject* child = at->transform()->GetChild(i)->gameObject();
            if (child->name() == part) {
                next = child;
                break;
            }
        }
        at = next;
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    return at;
}

std::string VectorText(Vector3 v) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    return text;
}

// ---- TrackChunk -------------------------------------------------------------

TrackChunkLibrary* TrackChunk::Library() const { return gameObject()->GetComponentInParent<TrackChunkLibrary>(true); }
BuiltTrack* TrackChunk::BuiltTrack() const { return gameObject()->GetComponentInParent<kiln::BuiltTrack>(true); }

// A chunk under a library takes the library's grid, otherwise its track's; 64 serves one that
// stands alone.
float TrackChunk::GridSize() const {
    if (const TrackChunkLibrary* library = Library()) return library->GridSize;
    if (const kiln::BuiltTrack* built = BuiltTrack()) return built->GridSize;
    return 64.0f;
}

// The result is signed, because the rotated extent is: a 1 by 2 piece turned 90 degrees gives 2
// here and -1 in SizeZWorldSpace. IsOnGridWorldSpace needs only whether it is odd or even.
int TrackChunk::SizeXWorldSpace() const {
    return engine::Mathf::RoundToInt((transform()->rotation() * Vector3(static_cast<float>(SizeX), 0.0f, static_cast<float>(SizeZ))).x);
}
int TrackChunk::SizeZWorldSpace() const {
    return engine::Mathf::RoundToInt((transform()->rotation() * Vector3(static_cast<float>(SizeX), 0.0f, static_cast<float>(SizeZ))).z);
}

// A footprint with an odd number of cells centres in a cell, an even one on a grid line: with a
// grid of 64, cellX 2 gives x = 160 for one cell and 128 for two. Parity is taken after rotation,
// since a quarter turn swaps the sides. Vertical cells are a quarter of the grid, so cellY 3 lies
// at 48.
Matrix4x4 TrackChunk::GetPlacementTransform(int cellX, int cellY, int cellZ, Vector3 rotation) const {
    const float g = GridSize();
    const Quaternion q = Quaternion::Euler(rotation);
    const Vector3 extent = q * Vector3(static_cast<float>(SizeX), 0.0f, static_cast<float>(SizeZ));
    const int ex = std::abs(engine::Mathf::RoundToInt(extent.x));
    const int ez = std::abs(engine::Mathf::RoundToInt(extent.z));
    const Vector3 p(g * static_cast<float>(cellX) + (ex % 2 == 1 ? g * 0.5f : 0.0f), g * 0.25f * static_cast<float>(cellY),
                    g * static_cast<float>(cellZ) + (ez % 2 == 1 ? g * 0.5f : 0.0f));
    return Matrix4x4::Translate(p) * Matrix4x4::Rotate(q);
}

// ---- TrackSegment: cursors ------------------------------------------------------

Matrix4x4 TrackSegment::GetTransform(float splineTime, bool worldSpace) const {
    // A segment with no spline, or one without points, yields the identity, so callers get a pose
    // at the origin rather than a failure.
    const engine::Spline* spline = NavigationSplineSegment.Get();
    if (spline == nullptr || spline->GetPoints().empty()) return Matrix4x4::Identity();
    // Evaluated from the points themselves, so a moved segment never reads a stale path.
    const engine::BezierSpline path(spline->GetPoints(), spline->isClosed());
    const engine::SplineSample s = path.Evaluate(splineTime);
    Vector3 position = s.position, forward = s.direction, up = s.normal;
    // Local points belong to the spline object's frame, which may differ from the segment's, so
    // they go to world space first and from there to the segment if asked.
    if (spline->space() == engine::Spline::Space::Local) {
        const engine::Transform* frame = spline->transform();
        position = frame->TransformPoint(position);
        forward = frame->TransformDirection(forward);
        up = frame->TransformDirection(up);
    }
    if (!worldSpace) {
        const engine::Transform* own = transform();
        position = own->InverseTransformPoint(position);
        forward = own->InverseTransformDirection(forward);
        up = own->InverseTransformDirection(up);
    }
    return Matrix4x4::TRS(position, Quaternion::LookRotation(forward, up), Vector3::One());
}

float TrackSegment::GetWidth(float splineTime) const {
    const engine::Spline* spline = NavigationSplineSegment.Get();
    if (spline == nullptr || spline->GetPoints().empty()) return 40.0f;
    return engine::BezierSpline(spline->GetPoints(), spline->isClosed()).Evaluate(splineTime).size;
}

TrackSegment::Cursor TrackSegment::CursorOf(const Matrix4x4& m) {
    return {PositionOf(m), m.MultiplyVector(Vector3::Forward()).Normalized(), m.MultiplyVector(Vector3::Up()).Normalized()};
}

// ---- TrackSegment: connections ---------------------------------------------------

bool TrackSegment::IsOnPoint(float distance, float point) { return std::abs(distance - point) < kNear; }
bool TrackSegment::IsOnAngle(float a, float b) { return std::abs(engine::Mathf::DeltaAngle(a, b)) < 0.1f; }
bool TrackSegment::IsNearAngle(float a, float b, float tolerance) {
    return std::abs(engine::Mathf::DeltaAngle(a, b)) < tolerance;
}

namespace {

// Roll in degrees, positive to the left, must lie within 0.1 of a table entry; 20 degrees is
// Invalid_Orientation. Angles wrap, so -180 also lands on Flat_UpsideDown.
CT BankClass(float angle) {
    static const std::pair<float, CT> table[] = {
        {0.0f, CT::Flat},          {15.0f, CT::Banked_15_Left},   {30.0f, CT::Banked_30_Left},
        {45.0f, CT::Banked_45_Left}, {60.0f, CT::Banked_60_Left},  {-15.0f, CT::Banked_15_Right},
        {-30.0f, CT::Banked_30_Right}, {-45.0f, CT::Banked_45_Right}, {-60.0f, CT::Banked_60_Right},
        {90.0f, CT::Vertical_Left}, {-90.0f, CT::Vertical_Right}, {180.0f, CT::Flat_UpsideDown}};
    for (const auto& [a, type] : table) {
        if (TrackSegment::IsOnAngle(angle, a)) return type;
    }
    return CT::Invalid_Orientation;
}

// Slopes are defined by their sine, 1/8 and 1/4, which gives about 7.18 and 14.48 degrees. Strict
// matching allows 1 degree and rough matching 5, where the two ranges overlap and the earlier
// entry wins: 10 degrees is Pitched_7_Up when rough and Invalid_Orientation when strict.
CT PitchClass(float angle, bool roughly) {
    if (TrackSegment::IsNearAngle(angle, 0.0f, 1.0f)) return CT::Flat;
    const float a7 = std::asin(1.0f / 8.0f) * kRadToDeg;
    const float a15 = std::asin(1.0f / 4.0f) * kRadToDeg;
    const float tolerance = roughly ? 5.0f : 1.0f;
    const std::pair<float, CT> table[] = {
        {a7, CT::Pitched_7_Up}, {-a7, CT::Pitched_7_Down}, {a15, CT::Pitched_15_Up}, {-a15, CT::Pitched_15_Down}};
    for (const auto& [a, type] : table) {
        if (TrackSegment::IsNearAngle(angle, a, tolerance)) return type;
    }
    return CT::Invalid_Orientation;
}

// Yaw is measured against the face the end lies on, so it must be 0. An end may be banked or
// pitched but not both: 15 degrees of roll with 7 of pitch is Invalid_Orientation.
CT AngleClass(float pitch, float roll, float yaw, bool roughly) {
    if (!TrackSegment::IsOnAngle(yaw, 0.0f)) return CT::Invalid_Orientation;
    if (TrackSegment::IsOnAngle(pitch, 0.0f)) return BankClass(roll);
    if (TrackSegment::IsOnAngle(roll, 0.0f)) return PitchClass(pitch, roughly);
    return CT::Invalid_Orientation;
}

}  // namespace

// Works on one end's pose in the segment's own space. The position selects the face, the direction
// must run into the segment at an entry and out of it at an exit, and the remaining angles go to
// AngleClass. Ends off the faces count only when vertical, on their side or upside down.
CT TrackSegment::Classify(bool entry, bool roughly) const {
    if (IsGap) return CT::Gap;
    const CT fail = entry ? CT::Invalid_Position : CT::Invalid;
    const Matrix4x4 m = entry ? GetInTransformLocal() : GetOutTransformLocal();
    const Cursor c = CursorOf(m);
    const Vector3 euler = Quaternion::LookRotation(c.Direction, c.Normal).EulerAngles();
    const float pitch = -Signed(euler.x), yaw = Signed(euler.y), roll = Signed(euler.z);
    const float g = GridSize();
    const float hx = g * static_cast<float>(SizeX) * 0.5f, hz = g * static_cast<float>(SizeZ) * 0.5f;
    const Vector3 p = c.Position, d = c.Direction;
    float offset = 0.0f;
    if (IsOnGridLine(p.x, SizeX) && IsOnGridCenter(p.z, SizeZ)) {
        // The end must sit on the outer face: in a piece two cells wide x = 0 is also a grid line,
        // yet it fails here. The offset removes the face's own heading, so an entry at -hx running
        // along +x has yaw 90 and becomes 90 - 90 = 0.
        if (IsOnPoint(p.x, -hx) && (entry ? d.x > 0.0f : d.x < 0.0f)) {
            offset = entry ? -90.0f : 90.0f;
        } else if (IsOnPoint(p.x, hx) && (entry ? d.x < 0.0f : d.x > 0.0f)) {
            offset = entry ? 90.0f : -90.0f;
        } else {
            return fail;
        }
    } else if (IsOnGridLine(p.z, SizeZ) && IsOnGridCenter(p.x, SizeX)) {
        if (IsOnPoint(p.z, -hz) && (entry ? d.z > 0.0f : d.z < 0.0f)) {
            offset = entry ? 0.0f : 180.0f;
        } else if (IsOnPoint(p.z, hz) && (entry ? d.z < 0.0f : d.z > 0.0f)) {
            offset = entry ? 180.0f : 0.0f;
        } else {
            return fail;
        }
    } else {
        // One coordinate may lie on a line or a centre while the other is on a centre or 8 units
        // to either side of a line. The direction then has to be within about 18 degrees of
        // straight up or down (cosine 0.95), or the roll has to be 90, -90 or 180.
        const bool xOk = (IsOnGridCenter(p.x, SizeX) || IsOnGridLine(p.x, SizeX)) &&
                         (IsOnGridCenter(p.z, SizeZ) || IsOnGridLine(p.z + 8.0f, SizeZ) || IsOnGridLine(p.z - 8.0f, SizeZ));
        const bool zOk = (IsOnGridCenter(p.z, SizeZ) || IsOnGridLine(p.z, SizeZ)) &&
                         (IsOnGridCenter(p.x, SizeX) || IsOnGridLine(p.x + 8.0f, SizeX) || IsOnGridLine(p.x - 8.0f, SizeX));
        if (!xOk && !zOk) return fail;
        if (Vector3::Dot(d, Vector3::Up()) > 0.95f) return CT::Vertical_Up;
        if (Vector3::Dot(d, Vector3::Down()) > 0.95f) return CT::Vertical_Down;
        const CT bank = BankClass(roll);
        if (bank == CT::Vertical_Left || bank == CT::Vertical_Right || bank == CT::Flat_UpsideDown) return bank;
        return fail;
    }
    return AngleClass(pitch, roll, yaw + offset, roughly);
}

CT TrackSegment::ClassifyConnectionTypeIn(bool roughly) const { return Classify(true, roughly); }
CT TrackSegment::ClassifyConnectionTypeOut(bool roughly) const { return Classify(false, roughly); }

// The table is indexed by the enum's value, so a new connection type needs its name at the same
// position and a higher bound below.
const char* TrackSegment::ConnectionTypeName(CT t) {
    static const char* const names[] = {
        "Invalid", "Invalid_Position", "Invalid_Orientation", "Flat", "Banked_15_Left", "Banked_15_Right",
        "Banked_30_Left", "Banked_30_Right", "Banked_45_Left", "Banked_45_Right", "Banked_60_Left", "Banked_60_Right",
        "Pitched_7_Up", "Pitched_7_Down", "Pitched_15_Up", "Pitched_15_Down", "Vertical_Up", "Vertical_Down",
        "Vertical_Left", "Vertical_Right", "Flat_UpsideDown", "Gap"};
    const int i = static_cast<int>(t);
    return i >= 0 && i <= 21 ? names[i] : "Invalid";
}

// ---- TrackSegment: placement and the grid -----------------------------------------

Matrix4x4 TrackSegment::GetPlacementTransform(const Matrix4x4& worldIn) const {
    // Returns the move that lays this segment's entry on worldIn. Only position and yaw take part,
    // so a banked or pitched entry does not tilt the piece. With the entry at z = -32 and worldIn
    // at x = 100 heading along +x, the segment's origin lands at x = 132.
    const Matrix4x4 localIn = GetInTransformLocal();
    const Matrix4x4 a = Matrix4x4::TRS(PositionOf(localIn), Quaternion::Euler(0.0f, YawOf(localIn), 0.0f), Vector3::One());
    const Matrix4x4 b = Matrix4x4::TRS(PositionOf(worldIn), Quaternion::Euler(0.0f, YawOf(worldIn), 0.0f), Vector3::One());
    return b * a.Inverse();
}

// distance is measured from the segment's middle, which is a cell centre for an odd size and a
// grid line for an even one. Half a cell is added for even sizes: size 2 and distance 32 give 64,
// a multiple of the grid. Remainders just under g count too.
bool TrackSegment::IsOnGridCenter(float distance, int size) const {
    const float g = GridSize();
    if (size % 2 == 0) distance += g * 0.5f;
    const float r = std::fmod(std::abs(distance), g);
    return r < kNear || r > g - kNear;
}
bool TrackSegment::IsOnGridLine(float distance, int size) const { return IsOnGridCenter(distance + GridSize() * 0.5f, size); }
// Parity works the other way round than in the local test, because world grid lines lie at
// multiples of g: a piece one cell wide belongs at x = 160, and 160 + 32 = 192 is three cells.
// Comparing with 0 also accepts negative odd sizes.
bool TrackSegment::IsOnGridCenterWorldSpace(float distance, int size) const {
    const float g = GridSize();
    if (size % 2 != 0) distance += g * 0.5f;
    const float r = std::fmod(std::abs(distance), g);
    return r < kNear || r > g - kNear;
}
bool TrackSegment::IsOnGridLineY(float distance) const {
    const float gy = GridSize() * 0.25f;
    const float r = std::fmod(std::abs(distance), gy);
    return r < kNear || r > gy - kNear;
}
bool TrackSegment::IsOnGridCenterY(float distance) const {
    const float gy = GridSize() * 0.25f;
    const float r = std::fmod(std::abs(distance), gy);
    return r > gy * 0.5f - kNear && r < gy * 0.5f + kNear;
}
bool TrackSegment::IsOnGridWorldSpace() const {
    const Vector3 p = transform()->position();
    return IsOnGridCenterWorldSpace(p.x, SizeXWorldSpace()) && IsOnGridCenterWorldSpace(p.z, SizeZWorldSpace()) &&
           IsOnGridLineY(p.y);
}

// Below cell -2 a piece taller than one cell claims one cell less: Height 2 marks two cells at -2
// but one at -3. Scale is left out of the matrix because the sizes are already in cells.
void TrackSegment::ApplyCellFlags(kiln::BuiltTrack& builtTrack) {
    const int cellY = builtTrack.WorldToCellY(transform()->position().y);
    const int height = cellY < -2 && Height > 1 ? Height - 1 : Height;
    const Matrix4x4 m = Matrix4x4::TRS(transform()->position(), transform()->rotation(), Vector3::One());
    builtTrack.SetCellFlagsBlock(m, SizeX, height, SizeZ, IsGap ? CF::Gap : CF::Track, true, this);
}

bool TrackSegment::IsPlacedAsElevated(const kiln::BuiltTrack& b) const { return b.WorldToCellY(transform()->position().y) > 0; }
bool TrackSegment::IsPlacedAsGround(const kiln::BuiltTrack& b) const { return b.WorldToCellY(transform()->position().y) == 0; }
bool TrackSegment::IsPlacedAsTrench(const kiln::BuiltTrack& b) const {
    const int cellY = b.WorldToCellY(transform()->position().y);
    // At -2 only a magnetic piece one cell high is already a tunnel; from -3 down everything is.
    // With the tests above, each placed segment is exactly one of elevated, ground, trench or
    // tunnel.
    return cellY == -1 || (cellY == -2 && (!IsMagnetic || Height > 1));
}
bool TrackSegment::IsPlacedAsTunnel(const kiln::BuiltTrack& b) const {
    return b.WorldToCellY(transform()->position().y) < 0 && !IsPlacedAsTrench(b);
}

kiln::TrackSegmentLibrary* TrackSegment::TrackSegmentLibrary() const {
    return gameObject()->GetComponentInParent<kiln::TrackSegmentLibrary>(true);
}

// Removes the splines of switched-off children too. Poses, widths and connection types are read
// from the navigation spline, so take them before calling this.
void TrackSegment::BakeInTrack() {
    for (engine::Spline* spline : gameObject()->GetComponentsInChildren<engine::Spline>(true)) {
        engine::Object::DestroyImmediate(spline);
    }
}

// ---- Libraries ------------------------------------------------------------------

namespace {
// Asks each object for its own switch, not its state in the hierarchy, because a switched-off
// library would make everything below it count as inactive. The root skips the test through self;
// a switched-off child drops its whole branch.
template <typename T>
void CollectActive(GameObject* object, std::vector<T*>& out, bool self) {
    if (!self && !object->activeSelf()) return;
    for (T* c : object->GetComponents<T>()) out.push_back(c);
    for (int i = 0; i < object->transform()->childCount(); ++i) {
        CollectActive(object->transform()->GetChild(i)->gameObject(), out, false);
    }
}
}  // namespace

// The library object itself may be switched off (it hides its templates);
// below it, only pieces switched on count.
TrackChunk* TrackChunkLibrary::FindChunk(const std::string& chunkId) const {
    std::vector<TrackChunk*> chunks;
    CollectActive(gameObject(), chunks, true);
    for (TrackChunk* c : chunks) {
        if (c->gameObject()->name() == chunkId) return c;
    }
    return nullptr;
}

std::vector<TrackSegment*> TrackSegmentLibrary::Segments() const {
    std::vector<TrackSegment*> segments;
    CollectActive(gameObject(), segments, true);
    return segments;
}

TrackSegment* TrackSegmentLibrary::FindSegment(const std::string& segmentId) const {
    for (TrackSegment* s : Segments()) {
        if (s->gameObject()->name() == segmentId) return s;
    }
    return nullptr;
}

bool TrackSegmentLibrary::IsGapSegment(const std::string& segmentId) const {
    const TrackSegment* s = FindSegment(segmentId);
    return s != nullptr && s->IsGap;
}

// ---- Dressings ------------------------------------------------------------------

const std::vector<std::pair<DT, std::string>> TrackSegment::AutoDressings = {
    {DT::ShowElevated, "elevated"},       {DT::ShowGround, "ground"},
    {DT::ShowTrench, "trench"},           {DT::ShowTunnel, "tunnel"},
    {DT::ShowTunnelEntry, "tunnel_entry"}, {DT::ShowTunnelExit, "tunnel_exit"},
    {DT::ShowJumpLines, "jump_lines"},    {DT::ShowLandingLines, "landing_lines"},
    {DT::ShowHazardGap, "hazard_gap"},    {DT::ShowCornerWarningSingle, "corner_warning_single"},
    {DT::ShowCornerWarningMultiple, "corner_warning_multiple"}};
const std::vector<std::string> TrackSegment::AmbientDefaultNewerDressingPrefixes = {"support_standard",
                                                                                    "support_props_balloons"};
const std::vector<std::string> TrackSegment::DressingParents = {"dressing", "dress", "ambient"};
const std::vector<std::string> TrackSegment::AmbientDefaultNewerDressingParents = {"elevated", "ground", "trench", "tunnel"};
const std::vector<std::string> TrackSegment::DefaultDressingPrefixes = {"standard_arrow"};
const std::vector<std::string> TrackSegment::DefaultDressingSuffixes = {"_up", "_down", "_left", "_right"};
// Names that group pieces, and walls that ApplyDressingHazardGap switches itself. Without this
// list the walls would be taken for ambient pieces of their parent dressing.
const std::vector<std::string> TrackSegment::ReservedDressingNames = {
    "dressing", "dress", "ambient", "gameplay", "wall_entry", "wall_exit", "wall_exit_narrow"};

// Sorts the objects below the segment into dressing types by their own names and those of their
// ancestors. The first rule that fits decides, but the children of a match are still visited and
// can be listed in their own right. Switched-off pieces are listed too, so it can run again after
// some were hidden.
std::vector<std::pair<DT, GameObject*>> TrackSegment::FindDressings() const {
    std::vector<std::pair<DT, GameObject*>> found;
    auto visit = [&](GameObject* o) {
        const std::string& n = o->name();
        engine::Transform* pt = o->transform()->parent();
        GameObject* p = pt != nullptr ? pt->gameObject() : nullptr;
        GameObject* q = p != nullptr && p->transform()->parent() != nullptr ? p->transform()->parent()->gameObject() : nullptr;
        for (const auto& [type, name] : AutoDressings) {
            const bool match = type == DT::ShowJumpLines || type == DT::ShowLandingLines ? Contains(n, name) : n == name;
            if (!match) continue;
            DT t = type;
            // A tunnel entry or exit is taken for the outside piece, shown on the segment next to
            // the tunnel, unless it lies directly under dressing or has tunnel among its
            // ancestors.
            if (t == DT::ShowTunnelEntry || t == DT::ShowTunnelExit) {
                bool underTunnel = false;
                for (engine::Transform* a = o->transform(); a != nullptr; a = a->parent()) {
                    if (a->gameObject()->name() == "tunnel") underTunnel = true;
                }
                if ((p == nullptr || p->name() != "dressing") && !underTunnel) {
                    t = t == DT::ShowTunnelEntry ? DT::ShowOutsideTunnelEntry : DT::ShowOutsideTunnelExit;
                }
            }
            found.emplace_back(t, o);
            return;
        }
        if (OneOf(n, ReservedDressingNames)) return;
        for (const std::string& prefix : AmbientDefaultNewerDressingPrefixes) {
            if (StartsWith(n, prefix)) {
                found.emplace_back(DT::AmbientDefaultNewer, o);
                return;
            }
        }
        if (p == nullptr) return;
        if (OneOf(p->name(), DressingParents)) {
            // An ambient parent inside elevated, ground, trench or tunnel makes the piece a
            // default, selected unless a choice turns it off; elsewhere it waits for the pick
            // below.
            found.emplace_back(q != nullptr && OneOf(q->name(), AmbientDefaultNewerDressingParents) ? DT::AmbientDefaultNewer
                                                                                                   : DT::Ambient,
                               o);
        } else if (p->name() == "gameplay") {
            found.emplace_back(StartsWith(n, "default_") ? DT::GameplayDefault : DT::Gameplay, o);
        }
    };
    Preorder(gameObject(), visit);
    // One ambient piece is the default: an arrow pointing the way the segment's
    // name says, else the first.
    int chosen = -1;
    const std::string& own = gameObject()->name();
    // With several matching arrows the last one found wins. A segment named ramp_up takes
    // standard_arrow_up even if another ambient piece comes first.
    for (int i = 0; i < static_cast<int>(found.size()); ++i) {
        if (found[i].first != DT::Ambient) continue;
        if (chosen < 0) chosen = i;
        const std::string& n = found[i].second->name();
        for (const std::string& prefix : DefaultDressingPrefixes) {
            if (!StartsWith(n, prefix)) continue;
            for (const std::string& suffix : DefaultDressingSuffixes) {
                if (EndsWith(n, suffix) && Contains(own, suffix)) chosen = i;
            }
        }
    }
    if (chosen >= 0) found[static_cast<std::size_t>(chosen)].first = DT::AmbientDefault;
    return found;
}

namespace {
std::vector<std::string> NamesOf(const std::vector<std::pair<DT, GameObject*>>& dressings, std::initializer_list<DT> types) {
    std::vector<std::string> names;
    for (const auto& [type, piece] : dressings) {
        if (std::find(types.begin(), types.end(), type) == types.end()) continue;
        if (!OneOf(piece->name(), names)) names.push_back(piece->name());
    }
    return names;
}
}  // namespace

std::vector<std::string> TrackSegment::FindAmbientDefaultDressings() const {
    return NamesOf(FindDressings(), {DT::AmbientDefault, DT::AmbientDefaultNewer});
}
std::vector<std::string> TrackSegment::FindAmbientDressings() const {
    return NamesOf(FindDressings(), {DT::Ambient, DT::AmbientDefault, DT::AmbientDefaultNewer});
}
std::vector<std::string> TrackSegment::FindAmbientDressingsButNotNewer() const {
    return NamesOf(FindDressings(), {DT::Ambient, DT::AmbientDefault});
}
std::vector<std::string> TrackSegment::FindGameplayDefaultDressings() const {
    return NamesOf(FindDressings(), {DT::GameplayDefault});
}
std::vector<std::string> TrackSegment::FindGameplayDressings() const {
    return NamesOf(FindDressings(), {DT::Gameplay, DT::GameplayDefault});
}

// Starts from the default pieces, applies the track's choices by name, then lets position,
// neighbours and the cells below decide what shows. The result depends on the cells flagged by
// then, including pillars and hazards of segments handled before.
void TrackSegment::ApplyDressings(kiln::BuiltTrack& builtTrack, int segmentIndex,
                                  const std::vector<DressingChoice>& dressingData) {
    const auto dressings = FindDressings();
    std::vector<std::string> selection = NamesOf(dressings, {DT::AmbientDefault, DT::AmbientDefaultNewer, DT::GameplayDefault});
    // Removal runs in full before adding, so an id listed both as disabled and as enabled ends up
    // selected.
    for (const DressingChoice& choice : dressingData) {
        if (!choice.Enabled) selection.erase(std::remove(selection.begin(), selection.end(), choice.DressingId), selection.end());
    }
    for (const DressingChoice& choice : dressingData) {
        if (choice.Enabled && !OneOf(choice.DressingId, selection)) selection.push_back(choice.DressingId);
    }
    const auto& segments = builtTrack.Segments;
    // There is no wrap-around: the first segment has no prev and the last no next, on a loop too.
    // A missing neighbour counts as a gap for jump and landing lines but hides the tunnel entry
    // and exit pieces.
    TrackSegment* prev = segmentIndex > 0 && segmentIndex - 1 < static_cast<int>(segments.size()) ? segments[static_cast<std::size_t>(segmentIndex - 1)] : nullptr;
    TrackSegment* next = segmentIndex + 1 < static_cast<int>(segments.size()) ? segments[static_cast<std::size_t>(segmentIndex + 1)] : nullptr;
    const bool tunnel = IsPlacedAsTunnel(builtTrack);
    std::unique_ptr<DressingsBuildData> buildData;
    for (const auto& [type, piece] : dressings) {
        bool shown = false;
        switch (type) {
            case DT::Ambient: case DT::AmbientDefault: case DT::AmbientDefaultNewer: case DT::Gameplay:
            case DT::GameplayDefault:
                // The rules run for selected pieces alone, because they note pillars and move
                // parts as a side effect. A false result means a prop had no room and hides the
                // piece.
                shown = OneOf(piece->name(), selection) && ApplyDressingRules(piece, builtTrack, buildData, 2);
                break;
            case DT::ShowBeforeGap: case DT::ShowJumpLines:
                shown = next == nullptr || next->IsGap || next->IsVisualGap;
                break;
            case DT::ShowAfterGap: case DT::ShowLandingLines:
                shown = prev == nullptr || prev->IsGap || prev->IsVisualGap;
                break;
            case DT::ShowElevated:
                shown = IsPlacedAsElevated(builtTrack);
                if (shown) ApplyDressingRules(piece, builtTrack, buildData, 2);
                break;
            case DT::ShowGround:
                shown = IsPlacedAsGround(builtTrack);
                if (shown) {
                    ApplyDressingRules(piece, builtTrack, buildData, 2);
                    CheckGroundGrass(piece, builtTrack);
                }
                break;
            case DT::ShowTrench: shown = IsPlacedAsTrench(builtTrack); break;
            case DT::ShowTunnel: shown = tunnel; break;
            case DT::ShowTunnelEntry: shown = tunnel && prev != nullptr && !prev->IsPlacedAsTunnel(builtTrack); break;
            case DT::ShowTunnelExit: shown = tunnel && next != nullptr && !next->IsPlacedAsTunnel(builtTrack); break;
            case DT::ShowOutsideTunnelEntry: shown = !tunnel && next != nullptr && next->IsPlacedAsTunnel(builtTrack); break;
            case DT::ShowOutsideTunnelExit: shown = !tunnel && prev != nullptr && prev->IsPlacedAsTunnel(builtTrack); break;
            case DT::ShowHazardGap: shown = ApplyDressingHazardGap(piece, builtTrack, prev, next); break;
            case DT::ShowCornerWarningSingle: case DT::ShowCornerWarningMultiple:
                shown = ApplyCornerWarning(piece, builtTrack, segmentIndex, type);
                break;
        }
        piece->SetActive(shown);
    }
    ApplyDressingRules(gameObject(), builtTrack, buildData, 2);
    if (buildData) {
        // Pillars are marked after all supports were tested. Marked at once, the first would make
        // a second support in the same column look blocked by its own segment. The stored order is
        // x, y, z, while the call takes x, z, y.
        for (const auto& [x, y, z] : buildData->PendingSupportPillars) builtTrack.SetCellFlagsPillar(x, z, y, CF::Occupied, true);
    }
    for (MeshOperation* op : gameObject()->GetComponentsInChildren<MeshOperation>()) op->OnTrackBuild();
}

// At depth 2 this covers three levels below the piece. False comes back only when a support_props
// child of piece itself has no room; deeper down such a failure switches off just that prop's
// parent, as the nested result is not passed up.
bool TrackSegment::ApplyDressingRules(GameObject* piece, kiln::BuiltTrack& builtTrack,
                                      std::unique_ptr<DressingsBuildData>& buildData, int depth) {
    engine::Transform* t = piece->transform();
    for (int i = 0; i < t->childCount(); ++i) {
        GameObject* c = t->GetChild(i)->gameObject();
        const std::string& n = c->name();
        if (OneOf(n, DressingParents)) continue;
        if (Contains(n, "_overhead")) {
            ApplyOverheadCheck(c, builtTrack);
            if (!c->activeSelf()) continue;
        }
        // The three excluded names are parts of a support, which ApplySupportDressing handles
        // through their parent.
        if (StartsWith(n, "support_") && n != "support_ground" && n != "support_pylon" && n != "support_road") {
            if (!ApplySupportDressing(c, builtTrack, buildData) && StartsWith(n, "support_props")) {
                piece->SetActive(false);
                return false;
            }
        } else if (depth > 0) {
            ApplyDressingRules(c, builtTrack, buildData, depth - 1);
        }
    }
    return true;
}

// Parts that stay under the top of the segment's own cells, with 8 units to spare, are left alone.
// At height 0 with Height 2 and a grid of 64 the limit is 32: a top at 20 counts as 28 and passes,
// while 30 counts as 38 and is tested, in the single column at the middle of the box.
void TrackSegment::ApplyOverheadCheck(GameObject* child, kiln::BuiltTrack& builtTrack) {
    const engine::Bounds b = RenderBounds(child);
    const float top = b.Max().y + 8.0f;
    const float floor = transform()->position().y + GridSize() * 0.25f * static_cast<float>(Height);
    if (top < floor) return;
    const int flags = BuiltTrack::CellFlagToInt(CF::Occupied) | BuiltTrack::CellFlagToInt(CF::Gap) |
                      BuiltTrack::CellFlagToInt(CF::HazardX) | BuiltTrack::CellFlagToInt(CF::HazardZ);
    if (builtTrack.HasFlagWorldSpacePillarDown({b.center.x, top, b.center.z}, floor, flags)) child->SetActive(false);
}

// Returns false, with the support's parts hidden, if the column down to the ground is taken.
// Otherwise it notes the pillar for later marking, sets the foot on the ground and stretches the
// pylon up to the road.
bool TrackSegment::ApplySupportDressing(GameObject* child, kiln::BuiltTrack& builtTrack,
                                        std::unique_ptr<DressingsBuildData>& buildData) {
    GameObject* ground = FindByName(child, "support_ground");
    GameObject* pylon = FindByName(child, "support_pylon");
    GameObject* road = FindByName(child, "support_road");
    const float g = GridSize();
    const Vector3 base = ground != nullptr ? ground->transform()->position() : transform()->position();
    const float lowest = -g * 0.125f;
    const float height = transform()->position().y;
    const int flags = BuiltTrack::CellFlagToInt(CF::Occupied) | BuiltTrack::CellFlagToInt(CF::Gap) |
                      BuiltTrack::CellFlagToInt(CF::HazardX) | BuiltTrack::CellFlagToInt(CF::HazardZ);
    // The flag test starts one vertical cell under the segment, so that the segment's own cells do
    // not block its support.
    const bool blocked = builtTrack.HasOtherSegmentWorldSpacePillarDown(base, lowest, this) ||
                         builtTrack.HasFlagWorldSpacePillarDown({base.x, height - g * 0.25f, base.z}, lowest, flags);
    if (blocked) {
        for (GameObject* o : {ground, pylon, road}) {
            if (o != nullptr) o->SetActive(false);
        }
        return false;
    }
    // Props do not claim their column, so no pillar is noted for them.
    if (!StartsWith(child->name(), "support_props")) {
        if (!buildData) buildData = std::make_unique<DressingsBuildData>();
        buildData->PendingSupportPillars.push_back(
            {builtTrack.WorldToCellXZ(base.x), builtTrack.WorldToCellY(height), builtTrack.WorldToCellXZ(base.z)});
    }
    if (ground != nullptr) SetWorldHeight(ground->transform(), 0.0f);
    if (pylon == nullptr) return true;
    engine::Transform* pt = pylon->transform();
    // The scale is reset before measuring, otherwise a second run would measure the already
    // stretched pylon.
    pt->SetLocalScale(Vector3::One());
    const engine::Bounds bounds = RenderBounds(pylon);
    float h = bounds.Size().y;
    // A pylon with nothing to render has height 0; using 1 avoids the division by zero, and the
    // negated test also catches NaN.
    if (!(h > 0.0f)) h = 1.0f;
    const float top = road != nullptr ? road->transform()->position().y : height;
    const TrackEditorTweaks& tweaks = TrackEditorTweaks::Get();
    // The pylon fills the space between the margins. With the road at 64, margins of 2 and a pylon
    // 10 high, s is 60 / 10 = 6. The box top's distance from the pivot grows by the same factor,
    // so a pivot at the foot goes to 62 - 6 * 10 = 2 and the top reaches 62.
    const float s = (top - tweaks.PylonMarginTop - tweaks.PylonMarginBottom) / h;
    const float before = pt->position().y;
    pt->SetLocalScale({1.0f, s, 1.0f});
    SetWorldHeight(pt, (top - tweaks.PylonMarginTop) - s * (bounds.Max().y - before));
    return true;
}

// Puts a hazard piece on the ground under the segment and sets the walls at its ends. Returns
// false, with nothing moved or marked, when the piece lies below cell 0, above cell 10, or over
// something already in the column.
bool TrackSegment::ApplyDressingHazardGap(GameObject* piece, kiln::BuiltTrack& builtTrack, TrackSegment* prevSegment,
                                          TrackSegment* nextSegment) {
    Cell c = builtTrack.WorldToCell(piece->transform()->position());
    if (c.y < 0 || c.y > 10) return false;
    const float g = GridSize();
    const float lowest = -g * 0.125f;
    const int hazards = BuiltTrack::CellFlagToInt(CF::Occupied) | BuiltTrack::CellFlagToInt(CF::HazardX) |
                        BuiltTrack::CellFlagToInt(CF::HazardZ);
    // Tested before the cell is marked below, or the piece would find its own hazard flag.
    if (builtTrack.HasFlagWorldSpacePillarDown(piece->transform()->position(), lowest, hazards)) return false;
    SetWorldHeight(piece->transform(), 0.0f);
    const int level = c.y;
    c.y = 0;
    const bool along = std::abs(Vector3::Dot(transform()->forward(), Vector3::Forward())) > 0.5f;
    builtTrack.SetCellFlag(c, along ? CF::HazardX : CF::HazardZ, true);
    // Besides occupied cells only hazards of the other axis count, so a neighbour's hazard on the
    // same axis does not call for a wall.
    const int testFlags = BuiltTrack::CellFlagToInt(CF::Occupied) | BuiltTrack::CellFlagToInt(along ? CF::HazardZ : CF::HazardX);
    auto below = [&](const TrackSegment* s) {
        return builtTrack.HasFlagWorldSpacePillarDown(s->transform()->position(), lowest, testFlags);
    };
    if (GameObject* wall = FindByPath(gameObject(), "dressing/wall_entry")) {
        // A raised piece gets an entry wall unless a gap comes before it; something below the
        // previous segment calls for one at any level.
        wall->SetActive((level != 0 && (prevSegment == nullptr || !prevSegment->IsGap)) ||
                        (prevSegment != nullptr && below(prevSegment)));
    }
    bool exit = false;
    // At ground level an exit wall is considered only for a ramp up. A following gap leaves the
    // end open unless something lies below that gap.
    if (level != 0 || HasFeature(Features::RampUp)) {
        exit = nextSegment == nullptr || !nextSegment->IsGap ? true : below(nextSegment);
    }
    bool narrow = false;
    if (GameObject* wall = FindByPath(gameObject(), "dressing/wall_exit_narrow")) {
        // The narrow wall replaces the wide one before a segment that is not elevated and is less
        // than 30 wide. Where the piece has no narrow wall, narrow stays false and the wide one
        // can show.
        narrow = nextSegment != nullptr && !nextSegment->IsPlacedAsElevated(builtTrack) && nextSegment->GetWidthIn() < 30.0f;
        wall->SetActive(narrow);
    }
    if (GameObject* wall = FindByPath(gameObject(), "dressing/wall_exit")) wall->SetActive(exit && !narrow);
    return true;
}

// Shows a warning on the segment just before a corner. The single kind needs the segment after
// that corner to be missing or no corner, the multiple kind needs it to be one, so exactly one of
// the two applies.
bool TrackSegment::ApplyCornerWarning(GameObject* piece, kiln::BuiltTrack& builtTrack, int segmentIndex,
                                      DressingTypes dressingType) {
    const auto& segments = builtTrack.Segments;
    const std::size_t i1 = static_cast<std::size_t>(segmentIndex) + 1, i2 = i1 + 1;
    const TrackSegment* s1 = i1 < segments.size() ? segments[i1] : nullptr;
    const TrackSegment* s2 = i2 < segments.size() ? segments[i2] : nullptr;
    const bool left = s1 != nullptr && s1->HasFeature(Features::CornerLeft);
    const bool right = s1 != nullptr && s1->HasFeature(Features::CornerRight);
    if (!left && !right) return false;
    if (s2 != nullptr) {
        const bool corner = s2->HasFeature(Features::Corner);
        if (dressingType == DT::ShowCornerWarningMultiple ? !corner : corner) return false;
    } else if (dressingType == DT::ShowCornerWarningMultiple) {
        return false;
    }
    GameObject* leftSign = nullptr;
    GameObject* rightSign = nullptr;
    auto visit = [&](GameObject* o) {
        if (leftSign == nullptr && StartsWith(o->name(), "dress_corner_warning_left")) leftSign = o;
        if (rightSign == nullptr && StartsWith(o->name(), "dress_corner_warning_right")) rightSign = o;
    };
    Preorder(piece, visit);
    if (leftSign != nullptr) leftSign->SetActive(left);
    if (rightSign != nullptr) rightSign->SetActive(right);
    return true;
}

// Hides grass and foundation when the layer of cells just under the ground is in use beneath the
// footprint. Segments that begin straight up or end straight down keep them. With a grid of 64 the
// layer is probed at y = -16, whatever the segment's own height.
void TrackSegment::CheckGroundGrass(GameObject* piece, kiln::BuiltTrack& builtTrack) {
    if (ClassifyConnectionTypeIn(true) == CT::Vertical_Up || ClassifyConnectionTypeOut(true) == CT::Vertical_Down) return;
    const Vector3 p = transform()->position();
    const Matrix4x4 m = Matrix4x4::TRS({p.x, -GridSize() * 0.25f, p.z}, transform()->rotation(), Vector3::One());
    const int flags = BuiltTrack::CellFlagToInt(CF::Occupied) | BuiltTrack::CellFlagToInt(CF::HazardX);
    if (!builtTrack.HasFlag(m, SizeX, 1, SizeZ, flags)) return;
    GameObject* grass = nullptr;
    GameObject* foundation = nullptr;
    auto visit = [&](GameObject* o) {
        if (grass == nullptr && Contains(o->name(), "grass")) grass = o;
        if (foundation == nullptr && Contains(o->name(), "foundation")) foundation = o;
    };
    Preorder(piece, visit);
    if (grass != nullptr) grass->SetActive(false);
    if (foundation != nullptr) foundation->SetActive(false);
}

// ---- Features -------------------------------------------------------------------

bool TrackSegment::IsEqual(Vector3 a, Vector3 b) {
    return std::abs(a.x - b.x) < kNear && std::abs(a.y - b.y) < kNear && std::abs(a.z - b.z) < kNear;
}
bool TrackSegment::IsEqual(const Matrix4x4& a, const Matrix4x4& b) {
    return IsEqual(PositionOf(a), PositionOf(b)) && IsEqual(a.MultiplyVector(Vector3::Forward()), b.MultiplyVector(Vector3::Forward())) &&
           IsEqual(a.MultiplyVector(Vector3::Up()), b.MultiplyVector(Vector3::Up()));
}

// Works from the segment's flags and geometry at each call; nothing is cached. Connection types
// are matched roughly, up to 5 degrees off in pitch.
bool TrackSegment::HasFeature(Features feature) const {
    using F = Features;
    switch (feature) {
        case F::Bookend: return IsStartLine || IsFinishLine;
        case F::Magnetic: return IsMagnetic;
        case F::Gap: return IsGap;
        case F::Vertical:
            return IsVertical(ClassifyConnectionTypeIn(true)) || IsVertical(ClassifyConnectionTypeOut(true));
        case F::UpsideDown:
            return ClassifyConnectionTypeIn(true) == CT::Flat_UpsideDown || ClassifyConnectionTypeOut(true) == CT::Flat_UpsideDown;
        case F::Corner: return HasFeature(F::CornerLeft) || HasFeature(F::CornerRight);
        case F::CornerLeft:
        case F::CornerRight: {
            const Cursor in = GetInCursorLocal(), out = GetOutCursorLocal();
            // Directions within about 26 degrees of each other are no corner. For the rest,
            // turning the exit back a quarter turn must give the entry: in along +z and out along
            // -x, turned 90 degrees about up, is +z again, so that is a left corner. A 45 degree
            // bend passes neither test.
            if (Vector3::Dot(in.Direction, out.Direction) > 0.9f) return false;
            const float sign = feature == F::CornerLeft ? 1.0f : -1.0f;
            Quaternion r;
            // Upside down, left and right swap as seen from above; on a vertical piece the turn is
            // made about z instead. Upside down is asked first, as the two ends can give a piece
            // both features.
            if (HasFeature(F::UpsideDown)) {
                r = Quaternion::AngleAxis(-90.0f * sign, Vector3::Up());
            } else if (HasFeature(F::Vertical)) {
                r = Quaternion::AngleAxis(-90.0f * sign, Vector3::Forward());
            } else {
                r = Quaternion::AngleAxis(90.0f * sign, Vector3::Up());
            }
            return Vector3::Dot(in.Direction, r * out.Direction) > 0.95f;
        }
        case F::Straight: {
            const Cursor in = GetInCursorLocal(), out = GetOutCursorLocal();
            return Vector3::Dot(in.Direction, out.Direction) > 0.95f &&
                   (std::abs(in.Position.x - out.Position.x) < kNear || std::abs(in.Position.z - out.Position.z) < kNear);
        }
        case F::Ramp:
        case F::RampUp:
        case F::RampDown: {
            const CT a = ClassifyConnectionTypeIn(true), b = ClassifyConnectionTypeOut(true);
            const Cursor in = GetInCursorLocal(), out = GetOutCursorLocal();
            bool ramp = false;
            // One vertical end makes a ramp by itself, two make none. Otherwise height and at
            // least one horizontal coordinate must change. A ramp with equal end heights is
            // neither up nor down.
            if (IsVertical(a) != IsVertical(b)) {
                ramp = true;
            } else if (!IsVertical(a) && !IsVertical(b)) {
                ramp = std::abs(in.Position.y - out.Position.y) >= kNear &&
                       (std::abs(in.Position.x - out.Position.x) >= kNear || std::abs(in.Position.z - out.Position.z) >= kNear);
            }
            if (feature == F::Ramp || !ramp) return ramp;
            return feature == F::RampUp ? in.Position.y < out.Position.y : in.Position.y > out.Position.y;
        }
        case F::Pitched7:
        case F::Pitched15:
        case F::Banked15: {
            const CT ends[] = {ClassifyConnectionTypeIn(true), ClassifyConnectionTypeOut(true)};
            for (CT t : ends) {
                if (feature == F::Pitched7 && (t == CT::Pitched_7_Up || t == CT::Pitched_7_Down)) return true;
                if (feature == F::Pitched15 && (t == CT::Pitched_15_Up || t == CT::Pitched_15_Down)) return true;
                if (feature == F::Banked15 && (t == CT::Banked_15_Left || t == CT::Banked_15_Right)) return true;
            }
            return false;
        }
        case F::Transition: {
            const CT a = ClassifyConnectionTypeIn(true), b = ClassifyConnectionTypeOut(true);
            return IsBanked(a) != IsBanked(b) || IsVertical(a) != IsVertical(b) || IsPitched(a) != IsPitched(b);
        }
        case F::SplineDeltaFullYCell:
        case F::SplineDeltaHalfYCell: {
            const float raw = GetOutCursorLocal().Position.y - GetInCursorLocal().Position.y;
            // Rounding comes first because full steps need a remainder near 0, and 15.9999 would
            // leave 15.9999. With a grid of 64 a change of 0, 16 or -32 is full and 8 or -24 is
            // half; fmod keeps the sign, hence the absolute value.
            const float dy = std::nearbyint(raw * 100.0f) / 100.0f;
            const float gy = GridSize() * 0.25f;
            const float r = std::fmod(dy, gy);
            if (feature == F::SplineDeltaFullYCell) return std::abs(r) < kNear;
            return std::abs(std::abs(r) - gy * 0.5f) < kNear;
        }
    }
    return false;
}

namespace {
bool SameSize(const TrackSegment& a, const TrackSegment& b) {
    return a.SizeX == b.SizeX && a.SizeZ == b.SizeZ && a.Height == b.Height;
}
bool ClassesJoin(CT a, CT b) { return a == b || a == CT::Gap || b == CT::Gap; }
Vector3 Flat(Vector3 v) { return {v.x, 0.0f, v.z}; }
bool AgreeFlattened(const TrackSegment::Cursor& a, const TrackSegment::Cursor& b) {
    return TrackSegment::IsEqual(Flat(a.Position), Flat(b.Position)) &&
           TrackSegment::IsEqual(Flat(a.Position + a.Direction), Flat(b.Position + b.Direction));
}
}  // namespace

// Tells whether other can take this segment's place with its neighbours unchanged: both ends must
// join in type and match in full pose. Equal names count as the same piece and skip the
// comparison.
bool TrackSegment::IsSwapCompatible(const TrackSegment& other) const {
    if (gameObject()->name() == other.gameObject()->name()) return true;
    if (!SameSize(*this, other)) return false;
    if (!ClassesJoin(ClassifyConnectionTypeIn(), other.ClassifyConnectionTypeIn())) return false;
    if (!ClassesJoin(ClassifyConnectionTypeOut(), other.ClassifyConnectionTypeOut())) return false;
    return IsEqual(GetInTransformLocal(), other.GetInTransformLocal()) &&
           IsEqual(GetOutTransformLocal(), other.GetOutTransformLocal());
}

// A looser swap: the exit's type must still join, but its pose is compared without height. The
// next segment may then no longer fit, so the library must hold a piece that can replace it.
// Without a next segment or a library that part is not asked.
bool TrackSegment::IsBankSwapCompatible(const TrackSegment& other, const TrackSegment* nextSegment,
                                        const kiln::TrackSegmentLibrary* segmentLibrary) const {
    if (gameObject()->name() == other.gameObject()->name()) return true;
    if (!SameSize(*this, other)) return false;
    if (!ClassesJoin(ClassifyConnectionTypeIn(), other.ClassifyConnectionTypeIn())) return false;
    if (!ClassesJoin(ClassifyConnectionTypeOut(), other.ClassifyConnectionTypeOut())) return false;
    if (!IsEqual(GetInTransformLocal(), other.GetInTransformLocal())) return false;
    if (!AgreeFlattened(GetOutCursorLocal(), other.GetOutCursorLocal())) return false;
    if (nextSegment == nullptr || segmentLibrary == nullptr) return true;
    const CT inType = ClassifyConnectionTypeOut();
    for (const TrackSegment* candidate : segmentLibrary->Segments()) {
        if (candidate->IsBankSwapCompatible(*nextSegment, inType)) return true;
    }
    return false;
}

// The second half of that swap, mirrored: this candidate's entry has to join inType and may differ
// from other's in height, while its exit must match in full, so the segments after it can stay as
// they are.
bool TrackSegment::IsBankSwapCompatible(const TrackSegment& other, CT inType) const {
    if (!SameSize(*this, other)) return false;
    if (!ClassesJoin(ClassifyConnectionTypeIn(), inType)) return false;
    if (!ClassesJoin(other.ClassifyConnectionTypeOut(), ClassifyConnectionTypeOut())) return false;
    if (!IsEqual(GetOutTransformLocal(), other.GetOutTransformLocal())) return false;
    return AgreeFlattened(GetInCursorLocal(), other.GetInCursorLocal());
}

// ---- Mesh operations -------------------------------------------------------------

void MeshOperation::ApplyMeshOperation() {
    if (m_Applied) return;
    // Set before anything can fail, so an object without a mesh warns once and is not tried again.
    m_Applied = true;
    auto* filter = GetComponent<engine::MeshFilter>();
    if (filter == nullptr) {
        Logger::LogWarning("WARNING: failed to find a mesh to apply MeshOperation to (" + gameObject()->name() + ")");
        return;
    }
    if (filter->sharedMesh() == nullptr) {
        Logger::LogWarning("WARNING: no mesh to apply MeshOperation to (" + gameObject()->name() + ")");
        return;
    }
    // The mesh may be shared with other objects, so this one gets its own copy before the
    // coordinates change.
    auto copy = std::make_shared<engine::Mesh>(*filter->sharedMesh());
    filter->SetSharedMesh(copy);
    for (Ops op : Operations) ApplyMeshOperation(*copy, op);
}

// Flips within the range the mesh uses, not within 0 to 1, so a mesh mapped to part of a texture
// keeps that part. With u from 0.25 to 0.75, 0.6 becomes 0.75 - 0.35 = 0.4. Each call measures the
// range afresh, and the same flip done twice restores the coordinates apart from rounding.
void MeshOperation::ApplyMeshOperation(engine::Mesh& mesh, Ops op) {
    std::vector<engine::Vector2> uv = mesh.uv();
    if (uv.empty()) return;
    float umin = uv[0].x, umax = uv[0].x, vmin = uv[0].y, vmax = uv[0].y;
    for (const engine::Vector2& c : uv) {
        umin = std::min(umin, c.x), umax = std::max(umax, c.x), vmin = std::min(vmin, c.y), vmax = std::max(vmax, c.y);
    }
    for (engine::Vector2& c : uv) {
        if (op == Ops::FlipTexUCoord || op == Ops::FlipTexUVCoords) c.x = umax - (c.x - umin);
        if (op == Ops::FlipTexVCoord || op == Ops::FlipTexUVCoords) c.y = vmax - (c.y - vmin);
    }
    mesh.SetUVs(0, uv);
}

}  // namespace kiln
