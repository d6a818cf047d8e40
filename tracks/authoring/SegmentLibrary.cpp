/*
 * Builds in code the segment, terrain and scenery templates that a track is assembled from. A
 * segment begins as a SegmentShape whose spline points come from Straight or QuarterTurn.
 * MakeSegment turns the shape into an object with a navigation spline and a road mesh, and
 * AddDressings hangs the scenery on it. Build makes the segment library this way, and
 * BuildDatabase combines it with one environment per name and publishes the result as
 * TrackEditorDB::Instance. Build must therefore run first, since BuildDatabase takes its library.
 */
#include "tracks/authoring/SegmentLibrary.h"

#include <cmath>

#include "engine/math/Quaternion.h"
#include "engine/rendering/Mesh.h"
#include "engine/rendering/MeshFilter.h"
#include "engine/rendering/MeshRenderer.h"
#include "engine/splines/BezierSpline.h"
#include "engine/scene/Transform.h"

namespace kiln {

using engine::GameObject;
using engine::Quaternion;
using engine::SplinePoint;
using engine::Transform;
using engine::Vector3;

namespace {

constexpr float kPi = 3.14159265358979f;

// Both handles lie along forward, one behind the point and one ahead, so the curve passes through
// without a kink. Forward must be of unit length for the handles to have the lengths given. The
// normal is straight up, rolled about forward by bank degrees.
SplinePoint Point(Vector3 p, Vector3 forward, float handleIn, float handleOut, float width, float bank) {
    SplinePoint point(p, p - forward * handleIn, p + forward * handleOut);
    point.type = SplinePoint::Type::Broken;
    point.size = width;
    point.normal = Quaternion::AngleAxis(bank, forward) * Vector3::Up();
    return point;
}

GameObject* Child(Transform* parent, const std::string& name) {
    GameObject* o = GameObject::Create(name);
    o->transform()->SetParent(parent, false);
    return o;
}

// A box mesh of the given size standing on its origin.
std::shared_ptr<engine::Mesh> BoxMesh(Vector3 size, const std::string& name) {
    const float x = size.x * 0.5f, z = size.z * 0.5f, y = size.y;
    // Corners 0 to 3 are the base at y = 0 and 4 to 7 the top in the same order. The origin is at
    // the bottom, so a prop's position is where it touches the ground.
    std::vector<Vector3> v = {{-x, 0, -z}, {x, 0, -z}, {x, 0, z}, {-x, 0, z}, {-x, y, -z}, {x, y, -z}, {x, y, z}, {-x, y, z}};
    // Twelve triangles, two per face. In each, the cross product of the first-to-second and
    // first-to-third edges points out of the box, and a reordered triple would turn its face
    // inwards.
    std::vector<int> t = {4, 6, 5, 4, 7, 6, 0, 1, 2, 0, 2, 3, 0, 4, 5, 0, 5, 1, 1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0};
    auto mesh = std::make_shared<engine::Mesh>(std::move(v), std::move(t));
    std::vector<engine::Vector2> uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh->SetUVs(0, uv);
    mesh->SetName(name);
    return mesh;
}

// Makes a new mesh for each call, named like its object. The position is relative to the parent.
GameObject* Prop(Transform* parent, const std::string& name, Vector3 position, Vector3 size) {
    GameObject* o = Child(parent, name);
    o->transform()->SetLocalPosition(position);
    o->AddComponent<engine::MeshFilter>()->SetSharedMesh(BoxMesh(size, name));
    o->AddComponent<engine::MeshRenderer>();
    return o;
}

// The road surface along a spline piece: three vertices across every 4 m.
std::shared_ptr<engine::Mesh> RoadMesh(const std::vector<SplinePoint>& points, const std::string& name) {
    const engine::BezierSpline path(points, false);
    const float length = path.CalculateLength();
    // Rounds up, so no section is longer than 4 on average: a length of 64 gives 16 sections and
    // 17 rows of vertices, and 66 gives 17 sections. At least one section is kept, which also
    // avoids dividing by zero below.
    const int sections = std::max(1, static_cast<int>(std::ceil(length / 4.0f)));
    std::vector<Vector3> vertices;
    std::vector<engine::Vector2> uv;
    for (int i = 0; i <= sections; ++i) {
        const engine::SplineSample s = path.Evaluate(static_cast<double>(i) / sections);
        // For a level road heading along +z, normal cross direction points along +x. A banked
        // normal tilts this vector, and so the whole row of vertices, with it.
        const Vector3 right = Vector3::Cross(s.normal, s.direction).Normalized() * (s.size * 0.5f);
        for (int k = -1; k <= 1; ++k) {
            vertices.push_back(s.position + right * static_cast<float>(k));
            // The texture runs once from 0 to 1 across the road and once along the whole piece, so
            // it stretches more on a longer one.
            uv.emplace_back(0.5f * static_cast<float>(k + 1), static_cast<float>(i) / static_cast<float>(sections));
        }
    }
    std::vector<int> triangles;
    for (int i = 0; i < sections; ++i) {
        for (int k = 0; k < 2; ++k) {
            // Each row has three vertices, so the matching vertex of the next row is 3 further on.
            // For i = 0 and k = 1, a, b, d and c are 1, 2, 4 and 5. The winding below makes the
            // triangles face the way of the road normal.
            const int a = i * 3 + k, b = a + 1, d = a + 3, c = d + 1;
            triangles.insert(triangles.end(), {a, d, c, a, c, b});
        }
    }
    auto mesh = std::make_shared<engine::Mesh>(std::move(vertices), std::move(triangles));
    mesh->SetUVs(0, uv);
    mesh->SetName(name);
    return mesh;
}

void AddDressings(TrackSegment* segment, const SegmentShape& shape) {
    Transform* t = segment->transform();
    // Half the length of the piece along z, so hz and -hz are its two ends.
    const float hz = SegmentLibrary::GridSize * 0.5f * static_cast<float>(shape.SizeZ);
    // Two units outside the road's edge. The roadside props are measured from here, so they follow
    // a change of RoadWidth.
    const float side = SegmentLibrary::RoadWidth * 0.5f + 2.0f;
    // Ambient pieces: barriers by default, arrows on corners.
    Transform* dressing = Child(t, "dressing")->transform();
    Prop(dressing, "barrier_standard", {side, 0, 0}, {0.6f, 1.0f, 8.0f});
    // Chosen by the shape's name, so the banked pieces and their transitions get arrows too.
    // Renaming a shape can take them away.
    if (shape.Name.find("_left") != std::string::npos || shape.Name.find("_right") != std::string::npos) {
        Prop(dressing, "standard_arrow_left", {side + 2.0f, 0, 0}, {0.3f, 2.0f, 3.0f});
        Prop(dressing, "standard_arrow_right", {-side - 2.0f, 0, 0}, {0.3f, 2.0f, 3.0f});
    }
    Prop(dressing, "trees_overhead", {-side - 12.0f, 0, 0}, {6.0f, 12.0f, 6.0f});
    if (!shape.Gap) {
        // Supports under an elevated road, grass beside a road on the ground.
        GameObject* elevated = Child(t, "elevated");
        GameObject* support = Child(elevated->transform(), "support_standard");
        Prop(support->transform(), "support_ground", {0, 0, 0}, {4.0f, 0.5f, 4.0f});
        Prop(support->transform(), "support_pylon", {0, 0, 0}, {2.0f, 1.0f, 2.0f});
        Prop(support->transform(), "support_road", {0, 0, 0}, {6.0f, 0.5f, 6.0f});
        GameObject* ground = Child(t, "ground");
        // The slab starts at -0.1 and is 0.1 thick, which brings its top level with the piece's
        // origin. It runs the full length and reaches 6 units past the road on either side.
        Prop(ground->transform(), "grass_verge", {0, -0.1f, 0}, {SegmentLibrary::RoadWidth + 12.0f, 0.1f, hz * 2.0f});
    }
    // Signs before a corner, jump and landing lines around a gap.
    if (shape.Name.rfind("straight", 0) == 0) {
        GameObject* single = Child(t, "corner_warning_single");
        // Halfway between the centre and the far end: on straight_1x2 with a cell of 64, hz is 64
        // and the sign stands at z = 32.
        Prop(single->transform(), "dress_corner_warning_left", {side + 3.0f, 0, hz * 0.5f}, {0.2f, 3.0f, 2.0f});
        Prop(single->transform(), "dress_corner_warning_right", {-side - 3.0f, 0, hz * 0.5f}, {0.2f, 3.0f, 2.0f});
        Prop(t, "gap_jump_lines", {0, 0.02f, hz - 4.0f}, {SegmentLibrary::RoadWidth, 0.02f, 2.0f});
        Prop(t, "gap_landing_lines", {0, 0.02f, -hz + 4.0f}, {SegmentLibrary::RoadWidth, 0.02f, 2.0f});
    }
    // Covers the whole length of the gap. Such a piece has no road mesh, support or verge.
    if (shape.Gap) Prop(t, "hazard_gap", {0, 0, 0}, {SegmentLibrary::RoadWidth, 1.0f, hz * 2.0f});
    // Gameplay aids: a default marker, a boost pad off by default.
    Transform* gameplay = Child(t, "gameplay")->transform();
    // Raised by 0.02 so that it does not share a plane with the road and flicker against it.
    Prop(gameplay, "default_centre_marks", {0, 0.02f, 0}, {0.3f, 0.02f, hz});
    Prop(gameplay, "boost_pad", {0, 0.02f, 0}, {6.0f, 0.02f, 6.0f});
}

}  // namespace

// The direction ignores the height difference, so a slope leaves and arrives level and joins flat
// pieces without a kink. The handles are a third of the horizontal length: slope_up_1x4 covers 256
// units with a cell of 64, so each is about 85.3. The two ends must differ in x or z, as otherwise
// there is no direction to normalise.
std::vector<SplinePoint> SegmentLibrary::Straight(Vector3 from, Vector3 to, float width, float bankFrom, float bankTo) {
    const Vector3 flat(to.x - from.x, 0.0f, to.z - from.z);
    const Vector3 forward = flat.Normalized();
    const float handle = flat.Magnitude() / 3.0f;
    return {Point(from, forward, handle, handle, width, bankFrom), Point(to, forward, handle, handle, width, bankTo)};
}

std::vector<SplinePoint> SegmentLibrary::QuarterTurn(Vector3 entry, bool left, float radius, float width, float bank) {
    // Centre beside the entry; the turn runs in two eighths.
    const float s = left ? -1.0f : 1.0f;
    const Vector3 centre = entry + Vector3(s * radius, 0.0f, 0.0f);
    // The usual Bezier approximation of an arc is 4/3 * tan(angle / 4) * radius. Each piece here
    // spans 45 degrees, hence pi / 16, which comes to about 0.265 of the radius, or 8.5 for a
    // radius of 32.
    const float handle = 4.0f / 3.0f * std::tan(kPi / 16.0f) * radius;
    std::vector<SplinePoint> points;
    for (int k = 0; k <= 2; ++k) {
        const float a = static_cast<float>(k) * kPi / 4.0f;
        // Heading turns from +z towards -x (left) or +x (right).
        const Vector3 forward(s * std::sin(a), 0.0f, std::cos(a));
        // At k = 0 this gives the entry point back. A left turn of radius 32 from (0, 0, -32) has
        // its centre at (-32, 0, -32) and ends at (-32, 0, 0) heading along -x, the middle of the
        // cell's left edge.
        const Vector3 p = centre + Vector3(-s * radius * std::cos(a), 0.0f, radius * std::sin(a));
        // The sign flips for a right turn, so one positive bank gives mirrored corners.
        points.push_back(Point(p, forward, handle, handle, width, left ? bank : -bank));
    }
    return points;
}

// Makes the object, its navigation spline and, unless it is a gap, its road mesh. The scenery is
// left to AddDressings.
TrackSegment* SegmentLibrary::MakeSegment(Transform* parent, const SegmentShape& shape) {
    GameObject* object = GameObject::Create(shape.Name);
    object->transform()->SetParent(parent, false);
    auto* segment = object->AddComponent<TrackSegment>();
    segment->SizeX = shape.SizeX;
    segment->SizeZ = shape.SizeZ;
    segment->Height = shape.Height;
    segment->IsStartLine = shape.StartLine;
    segment->IsFinishLine = shape.FinishLine;
    segment->IsMagnetic = shape.Magnetic;
    segment->IsGap = shape.Gap;
    GameObject* splineObject = Child(object->transform(), "spline");
    auto* spline = splineObject->AddComponent<engine::Spline>();
    // The points are relative to the segment, so one template's spline stays correct wherever a
    // copy is placed and turned.
    spline->_space = engine::Spline::Space::Local;
    spline->SetPoints(shape.Points);
    segment->NavigationSplineSegment = spline;
    // A gap keeps its spline, so the navigation line continues over the jump, but has no surface
    // to draw.
    if (!shape.Gap) {
        GameObject* road = Child(object->transform(), "road");
        road->AddComponent<engine::MeshFilter>()->SetSharedMesh(RoadMesh(shape.Points, shape.Name + "_road"));
        road->AddComponent<engine::MeshRenderer>();
    }
    return segment;
}

TrackSegmentLibrary* SegmentLibrary::Build() {
    GameObject* root = GameObject::Create(LibraryName);
    auto* library = root->AddComponent<TrackSegmentLibrary>();
    library->GridSize = GridSize;
    // The pieces are templates, so their root is switched off before any child is made and they do
    // not show at the origin.
    root->SetActive(false);
    // v is the height of one vertical cell, 16 when g is 64.
    const float g = GridSize, w = RoadWidth, v = g * 0.25f;
    std::vector<SegmentShape> shapes;
    auto straight = [&](const std::string& name, int cells) {
        // Half the length, so that the piece is centred on its origin: four cells of 64 run from
        // -128 to 128.
        const float h = g * 0.5f * static_cast<float>(cells);
        shapes.push_back({name, 1, cells, 2, Straight({0, 0, -h}, {0, 0, h}, w)});
    };
    straight("straight_1x1", 1);
    straight("straight_1x2", 2);
    straight("straight_1x4", 4);
    // Corners: radius 32 in one cell, 96 in two by two, 160 in three by three.
    for (bool left : {true, false}) {
        const std::string side = left ? "left" : "right";
        // Opposite in sign to the s in QuarterTurn: a left corner enters through the right-hand
        // column of its block, which leaves room to turn.
        const float s = left ? 1.0f : -1.0f;
        shapes.push_back({"corner_" + side + "_r1", 1, 1, 2, QuarterTurn({0, 0, -g * 0.5f}, left, g * 0.5f, w)});
        // With a cell of 64 the left version enters at (32, 0, -64) with radius 96 and leaves at
        // (-64, 0, 32). Both are middles of cell edges on the block's border, which is what lets
        // the next piece line up.
        shapes.push_back({"corner_" + side + "_r2", 2, 2, 2, QuarterTurn({s * g * 0.5f, 0, -g}, left, g * 1.5f, w)});
        // The same construction on a three-cell block: in at (64, 0, -96), radius 160, out at
        // (-96, 0, 64) for the left version.
        shapes.push_back({"corner_" + side + "_r3", 3, 3, 2, QuarterTurn({s * g, 0, -g * 1.5f}, left, g * 2.5f, w)});
        // Banked 15 degrees: in, round and out.
        shapes.push_back({"bank_in_" + side, 1, 1, 2, Straight({0, 0, -g * 0.5f}, {0, 0, g * 0.5f}, w, 0.0f, s * 15.0f)});
        // Passes a positive 15 for both sides because QuarterTurn applies the sign itself, while
        // the bank_in and bank_out pieces use s. Both give +15 for left and -15 for right, so the
        // surfaces meet without a step.
        shapes.push_back({"banked_corner_" + side + "_r3", 3, 3, 2, QuarterTurn({s * g, 0, -g * 1.5f}, left, g * 2.5f, w, 15.0f)});
        shapes.push_back({"bank_out_" + side, 1, 1, 2, Straight({0, 0, -g * 0.5f}, {0, 0, g * 0.5f}, w, s * 15.0f, 0.0f)});
    }
    // Slopes: one vertical cell over four cells, level at both ends, gentle
    // enough over the crest that a car at speed keeps its wheels down.
    shapes.push_back({"slope_up_1x4", 1, 4, 3, Straight({0, 0, -g * 2.0f}, {0, v, g * 2.0f}, w)});
    // Begins at height v and falls to 0, so that like slope_up_1x4 it stays at or above its
    // origin.
    shapes.push_back({"slope_down_1x4", 1, 4, 3, Straight({0, v, -g * 2.0f}, {0, 0, g * 2.0f}, w)});
    {
        SegmentShape magnetic{"magnetic_straight_1x2", 1, 2, 2, Straight({0, 0, -g}, {0, 0, g}, w)};
        magnetic.Magnetic = true;
        shapes.push_back(magnetic);
        // A jump: the gap drops one vertical cell onto the road beyond.
        SegmentShape gap{"gap_drop_1x1", 1, 1, 2, Straight({0, 0, -g * 0.5f}, {0, -v, g * 0.5f}, w)};
        // Must be set before the push, which stores a copy. The same goes for the flags on the
        // shapes around it.
        gap.Gap = true;
        shapes.push_back(gap);
        SegmentShape start{"start_line_1x2", 1, 2, 2, Straight({0, 0, -g}, {0, 0, g}, w)};
        start.StartLine = true;
        shapes.push_back(start);
        SegmentShape finish{"finish_line_1x2", 1, 2, 2, Straight({0, 0, -g}, {0, 0, g}, w)};
        finish.FinishLine = true;
        shapes.push_back(finish);
        SegmentShape both{"start_finish_line_1x2", 1, 2, 2, Straight({0, 0, -g}, {0, 0, g}, w)};
        both.StartLine = both.FinishLine = true;
        shapes.push_back(both);
    }
    for (const SegmentShape& shape : shapes) {
        TrackSegment* segment = MakeSegment(root->transform(), shape);
        AddDressings(segment, shape);
        if (shape.StartLine) {
            // Six slots, two abreast and staggered, behind the line at the middle.
            GameObject* grid = Child(segment->transform(), "StartGrid");
            for (int k = 0; k < 6; ++k) {
                GameObject* slot = Child(grid->transform(), "Slot" + std::to_string(k + 1));
                // Even k stand at x = -3 and odd k at 3, each 8 units behind the one before: z
                // runs from -10 for Slot1 to -50 for Slot6. The start pieces reach back to -64
                // with a cell of 64, so the last slot is still on the road.
                slot->transform()->SetLocalPosition({k % 2 == 0 ? -3.0f : 3.0f, 0.0f, -10.0f - 8.0f * static_cast<float>(k)});
            }
        }
        if (shape.FinishLine) {
            GameObject* line = Child(segment->transform(), "finish_banner");
            line->transform()->SetLocalPosition({0.0f, 0.0f, shape.StartLine ? 0.0f : 0.0f});
        }
    }
    return library;
}

// Names other than the two tested, including unknown ones, get Day.
std::string SegmentLibrary::LightingOf(const std::string& environment) {
    if (environment == "usa_dusk") return "Dusk";
    if (environment == "alpine") return "Alpine";
    return "Day";
}

// Assembles one environment under a single root: terrain levels, tiles, ground, walls and the
// reset corners. The pieces are placed as if the root stood at the origin.
GameObject* SegmentLibrary::BuildEnvironment(const std::string& name) {
    GameObject* root = GameObject::Create(name);
    auto* env = root->AddComponent<TrackEnvironment>();
    env->GridSize = GridSize;
    // Land nearly everywhere, a little water, no raised levels.
    env->LevelWater = 0.3f;
    env->LevelLand = 2.0f;
    env->LevelElevation0 = 3.0f;
    // The terrain tiles.
    GameObject* libObject = GameObject::Create("terrain_tiles");
    libObject->transform()->SetParent(root->transform(), false);
    auto* tiles = libObject->AddComponent<TrackEnvironmentLibrary>();
    tiles->GridSize = GridSize;
    // The six tiles share one shape, a flat slab the size of a cell, and differ only in name.
    auto tile = [&](const std::string& tileName) {
        return Prop(libObject->transform(), tileName, Vector3::Zero(), {GridSize, 0.1f, GridSize});
    };
    tiles->TerrainLand = tile("terrain_land");
    tiles->TerrainWater = tile("terrain_water");
    tiles->TerrainWaterEdge = tile("terrain_water_edge");
    tiles->TerrainCliffEdge = tile("terrain_cliff_edge");
    tiles->TerrainCliffCornerOutside = tile("terrain_cliff_corner_outside");
    tiles->TerrainCliffCornerInside = tile("terrain_cliff_corner_inside");
    // The seed depends on the name alone, so an environment gets the same seed in each build.
    // Names without a case of their own share 3.125.
    const float seed = name == "alpine" ? 40.5f : name == "usa_dusk" ? 20.25f : 3.125f;
    env->GenerateTerrain({seed, 0.5f, seed * 0.5f}, 6.0f, tiles);
    // Done after GenerateTerrain has been given the tiles. The originals all lie at the origin and
    // would otherwise show there on top of each other.
    libObject->SetActive(false);
    // Ground tiles on a coarse lattice round the middle of the area.
    GameObject* ground = Child(root->transform(), "GroundTiles");
    env->GroundTiles = ground->transform();
    // Sixteen tiles each way, every one two cells wide. With a cell of 64, centres run from -960
    // to 960 and the ground covers -1024 to 1024, the middle half of the grid's width.
    for (int x = -8; x < 8; ++x) {
        for (int z = -8; z < 8; ++z) {
            GameObject* g = Prop(ground->transform(), "grass_" + std::to_string(x) + "_" + std::to_string(z),
                                 {(static_cast<float>(x) + 0.5f) * GridSize * 2.0f, 0.0f, (static_cast<float>(z) + 0.5f) * GridSize * 2.0f},
                                 {GridSize * 2.0f, 0.05f, GridSize * 2.0f});
            // Centres the bounds on the tile's world position, so the tile must already have its
            // parent and its place when this line runs.
            g->GetComponent<engine::MeshRenderer>()->SetBounds(
                engine::Bounds(g->transform()->position(), {GridSize * 2.0f, 0.1f, GridSize * 2.0f}));
        }
    }
    // Boundary walls, kept inside the grid.
    const float limit = GridSize * 32.0f;
    // Adds a wall prop and fills in the matching record. All four may move between the same two
    // limits, -2048 and 2048 with a cell of 64, the edges of the 32 cells on either side of the
    // origin.
    auto wall = [&](const std::string& wallName, Vector3 position, TrackEnvironment::Wall& w, float offset) {
        GameObject* o = Prop(root->transform(), wallName, position, {8.0f, 20.0f, 8.0f});
        w.Transform = o->transform();
        w.PositionMin = -limit;
        w.PositionMax = limit;
        w.Offset = offset;
    };
    // The offset is half a cell with the sign of the wall's own side, so it points away from the
    // middle.
    wall("wall_xpos", {limit, 0, 0}, env->WallXPos, GridSize * 0.5f);
    wall("wall_xneg", {-limit, 0, 0}, env->WallXNeg, -GridSize * 0.5f);
    wall("wall_zpos", {0, 0, limit}, env->WallZPos, GridSize * 0.5f);
    wall("wall_zneg", {0, 0, -limit}, env->WallZNeg, -GridSize * 0.5f);
    // Where a car may be: the grid's area, from below the lowest cell to well above.
    for (Vector3 p : {Vector3(-limit, -GridSize * 2.0f, -limit), Vector3(limit, GridSize * 6.0f, limit)}) {
        GameObject* point = Child(root->transform(), "reset_bound");
        point->transform()->SetLocalPosition(p);
        // The low corner goes in first and the high one second.
        env->ResetVolumeBounds.emplace_back(point->transform());
    }
    return root;
}

// Gathers the segment library and the environments into one database. The order of
// TrackEnvironments is that of EnvironmentNames.
TrackEditorDB* SegmentLibrary::BuildDatabase(TrackSegmentLibrary* library) {
    GameObject* root = GameObject::Create("TrackEditorDB");
    auto* db = root->AddComponent<TrackEditorDB>();
    db->SegmentLibraries.emplace_back(library);
    // The environment templates sit under a switched-off holder, so they never
    // show while their copies in a built track do.
    GameObject* holder = Child(root->transform(), "TrackEnvironments");
    holder->SetActive(false);
    for (const std::string& name : EnvironmentNames()) {
        GameObject* env = BuildEnvironment(name);
        // Parented only once complete. The holder is already switched off by then, so the finished
        // environment goes dark at this line.
        env->transform()->SetParent(holder->transform(), false);
        db->TrackEnvironments.emplace_back(env);
    }
    // Ids of older files.
    db->AddSegmentRename("straight_short", "straight_1x1");
    // The old id comes first and the piece that replaces it second, so the second name must match
    // one made in Build.
    db->AddSegmentRename("straight_long", "straight_1x2");
    // Set last, when the database is filled, so nobody reaches a half-built one through Instance.
    // A second call replaces the earlier database here.
    TrackEditorDB::Instance = db;
    return db;
}

}  // namespace kiln
