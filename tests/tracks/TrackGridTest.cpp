// The build's cell grid, the connection classes of segment ends, placement,
// features and swap compatibility, on templates made in code.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/loop/Engine.h"
#include "engine/math/Quaternion.h"
#include "tracks/authoring/BuiltTrack.h"
#include "tracks/authoring/SegmentLibrary.h"
#include "tracks/authoring/TrackSegment.h"

namespace kiln::test {
namespace {

using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;
using CF = BuiltTrack::CellFlags;
using CT = TrackSegment::ConnectionTypes;
using F = TrackSegment::Features;

// The expected indices pin the layout. Each axis is shifted by 32, so x and z run from -32 to 31
// and y from -32 to 95, which is 64 * 128 * 64 = 524288 cells. The origin gives 32 * (4096 + 64 +
// 1) = 133152, so a step in y moves 4096 entries and steps in x and z move 1 and 64. One cell past
// an axis gives -1, not an index that wraps into a neighbouring row.
TEST(BuiltTrackGrid, IndicesCellsFlagsAndFatality) {
    EXPECT_EQ(BuiltTrack::CellToIndex(-32, -32, -32), 0);
    EXPECT_EQ(BuiltTrack::CellToIndex(31, 95, 31), 524287);
    EXPECT_EQ(BuiltTrack::CellToIndex(0, 0, 0), 133152);
    EXPECT_EQ(BuiltTrack::CellToIndex(32, 0, 0), -1);
    EXPECT_EQ(BuiltTrack::CellToIndex(0, 96, 0), -1);

    engine::Engine engine;
    auto* built = engine::GameObject::Create("BuiltTrack")->AddComponent<BuiltTrack>();
    // Cells are 64 wide in x and z but 16 high. The quotient is cut toward zero and a negative
    // coordinate then loses one more: -10 / 64 gives 0, then -1. By the same steps -64 gives -1,
    // then -2, and a height of -16 lands in cell -2.
    EXPECT_EQ(built->WorldToCell({10, 20, -10}), (Cell{0, 1, -1}));
    EXPECT_EQ(built->WorldToCell({-64, 0, 0}), (Cell{-2, 0, 0}));  // exact negative multiples come out one lower
    EXPECT_EQ(built->WorldToCellY(-16.0f), -2);

    built->SetCellFlag(10, 5, 10, CF::Track, true);
    // Setting Track also sets the Occupied bit, so the cell reads 3. Clearing Track below takes
    // back only its own bit and leaves 1: a cell that has held track stays occupied.
    EXPECT_EQ(built->GetCellFlags(10, 5, 10), 3);
    // The bounds are not a tight box around the one flagged cell. The minima read -4 although that
    // cell lies at 10, 5, 10, and the x and z maxima reach 15, while the y maximum is exactly 5.
    // Code that walks these ranges has to expect empty cells in them.
    EXPECT_EQ(built->MinX(), -4);
    EXPECT_EQ(built->MaxX(), 15);
    EXPECT_EQ(built->MinY(), -4);
    EXPECT_EQ(built->MaxY(), 5);
    EXPECT_EQ(built->MaxZ(), 15);
    built->SetCellFlag(10, 5, 10, CF::Track, false);
    EXPECT_EQ(built->GetCellFlags(10, 5, 10), 1);
    built->SetCellFlag(40, 0, 0, CF::Occupied, true);  // outside: ignored
    EXPECT_EQ(built->GetCellFlags(40, 0, 0), 0);

    // A 2x1x1 block under the identity samples (-32, 8, 0) and (32, 8, 0).
    built->SetCellFlagsBlock(Matrix4x4::Identity(), 2, 1, 1, CF::Gap, true);
    // The samples are cell middles, half a cell (8) above the base. x = -32 falls in cell -1 and x
    // = 32 in cell 0, so a block two cells wide is centred on the matrix origin and does not start
    // there.
    EXPECT_TRUE(built->HasFlag(-1, 0, 0, CF::Gap));
    EXPECT_TRUE(built->HasFlag(0, 0, 0, CF::Gap));
    EXPECT_FALSE(built->HasFlag(1, 0, 0, CF::Gap));

    // The issue is passed as a plain number. Of the values listed only 3, 9 and 13 leave the track
    // usable, and -1 counts as fatal like 0.
    for (auto [issue, fatal] : std::vector<std::pair<int, bool>>{
             {0, true}, {1, true}, {2, true}, {3, false}, {8, true}, {9, false}, {10, true}, {11, true}, {13, false},
             {14, true}, {-1, true}}) {
        EXPECT_EQ(BuiltTrack::IsFatal(issue), fatal) << issue;
    }
}

TEST(BuiltTrackGrid, SegmentsPerCellAndSurrounds) {
    engine::Engine engine;
    TrackSegmentLibrary* library = SegmentLibrary::Build();
    TrackSegment* a = library->FindSegment("straight_1x1");
    TrackSegment* b = library->FindSegment("straight_1x2");
    auto* built = engine::GameObject::Create("BuiltTrack")->AddComponent<BuiltTrack>();
    // The optional last argument records which segment flagged the cell. A cell can hold more than
    // one, so after b is added both are known there and each sees the other as foreign.
    built->SetCellFlag(0, 0, 0, CF::Track, true, a);
    // A segment does not count as its own neighbour, which lets a piece ask about cells it already
    // fills. The point (10, 2, 10) lies in cell (0, 0, 0).
    EXPECT_FALSE(built->HasOtherSegmentWorldSpace({10, 2, 10}, a));
    EXPECT_TRUE(built->HasOtherSegmentWorldSpace({10, 2, 10}, b));
    built->SetCellFlag(0, 0, 0, CF::Track, true, b);
    EXPECT_TRUE(built->HasOtherSegmentWorldSpace({10, 2, 10}, a));
    built->MarkupTrackSurrounds();
    // Surrounds include diagonal neighbours and reach one cell: (1, 1, -1) touches the track cell
    // only at a corner and is marked, while (2, 0, 0) is two cells away and is not.
    EXPECT_TRUE(built->HasFlag(1, 1, -1, CF::TrackSurround));
    EXPECT_FALSE(built->HasFlag(2, 0, 0, CF::TrackSurround));
    // The second argument is the world height at which the search down stops, not a depth. From y
    // = 40, in cell 2, a floor of 0 reaches the track in cell 0. A floor of 20 lies in cell 1, so
    // the search ends above it.
    EXPECT_TRUE(built->HasFlagWorldSpacePillarDown({32, 40, 32}, 0.0f, BuiltTrack::CellFlagToInt(CF::Track)));
    EXPECT_FALSE(built->HasFlagWorldSpacePillarDown({32, 40, 32}, 20.0f, BuiltTrack::CellFlagToInt(CF::Track)));
}

// One end of a 1x1 test piece, given in the segment's frame.
struct End {
    Vector3 Position;
    Vector3 Forward;
    float Bank = 0.0f;  // degrees, leaning left
};

// Builds a two-point segment under the given parent. Each piece is named "piece", and swap tests
// accept equal names without looking further, so a test that compares two of them has to rename
// one first.
TrackSegment* Piece(engine::Transform* parent, End in, End out, int sizeX = 1, int sizeZ = 1) {
    auto point = [](End e) {
        // The handles lie 10 units behind and ahead along Forward, so the tangent at the end
        // equals the requested heading whatever the other end does.
        engine::SplinePoint p(e.Position, e.Position - e.Forward * 10.0f, e.Position + e.Forward * 10.0f);
        // This form uses the world's right axis and holds for a vertical heading, where the cross
        // product of up and forward vanishes. For a heading along x it would vanish itself, but
        // the branch below then replaces it.
        p.normal = Quaternion::AngleAxis(e.Bank, e.Forward) * Vector3::Cross(e.Forward, Vector3::Right()).Normalized();
        if (std::abs(e.Forward.y) < 0.99f) {
            const Vector3 right = Vector3::Cross(Vector3::Up(), e.Forward).Normalized();
            // For forward +z, right is +x and the normal comes out as +y. A positive bank turns
            // that normal about forward toward -x, which is why positive means leaning left; at 90
            // degrees the normal points fully left.
            p.normal = Quaternion::AngleAxis(e.Bank, e.Forward) * Vector3::Cross(e.Forward, right).Normalized();
        }
        p.size = 16.0f;
        return p;
    };
    return SegmentLibrary::MakeSegment(parent, {"piece", sizeX, sizeZ, 2, {point(in), point(out)}});
}

// A unit heading in the yz plane; positive degrees climb, negative ones descend.
Vector3 Pitched(float degrees) {
    const float r = degrees * 3.14159265f / 180.0f;
    return {0.0f, std::sin(r), std::cos(r)};
}

TEST(TrackSegmentConnections, ClassesOfEnds) {
    engine::Engine engine;
    auto* lib = engine::GameObject::Create("lib")->AddComponent<TrackSegmentLibrary>();
    engine::Transform* at = lib->transform();
    // The entry and exit lie on the edges of a one-cell piece, 32 either side of its middle, and a
    // proper heading runs from entry to exit.
    const Vector3 back(0, 0, -32), front(0, 0, 32), fwd(0, 0, 1);
    struct Case {
        const char* What;
        End In, Out;
        CT InClass, OutClass;
        CT InRough, OutRough;
    };
    // The first pair of classes is the strict result, the second the rough one. Rough mode changes
    // a single entry here: a pitch of 9 degrees is refused strictly but taken as Pitched_7_Up
    // roughly, while 7.5 passes both. Bank is held tighter and rough mode does not loosen it:
    // 15.05 passes, 15.2 does not. A pitch of 0.9 still counts as flat, but 0.2 degrees of yaw is
    // already refused. Pitch and bank together match no class.
    const Case cases[] = {
        {"flat straight", {back, fwd}, {front, fwd}, CT::Flat, CT::Flat, CT::Flat, CT::Flat},
        {"turned inside its frame", {{-32, 0, 0}, {1, 0, 0}}, {{32, 0, 0}, {1, 0, 0}}, CT::Flat, CT::Flat, CT::Flat, CT::Flat},
        {"entry pointing out, exit pointing in", {back, -fwd}, {front, -fwd}, CT::Invalid_Position, CT::Invalid,
         CT::Invalid_Position, CT::Invalid},
        {"banked 15 left", {back, fwd, 15.0f}, {front, fwd, 15.05f}, CT::Banked_15_Left, CT::Banked_15_Left,
         CT::Banked_15_Left, CT::Banked_15_Left},
        {"banked 15.2 and 30 right", {back, fwd, 15.2f}, {front, fwd, -30.0f}, CT::Invalid_Orientation,
         CT::Banked_30_Right, CT::Invalid_Orientation, CT::Banked_30_Right},
        {"pitched 9 and 7.5", {back, Pitched(9.0f)}, {front, Pitched(7.5f)}, CT::Invalid_Orientation, CT::Pitched_7_Up,
         CT::Pitched_7_Up, CT::Pitched_7_Up},
        {"pitched 0.9 and down 14.48", {back, Pitched(0.9f)}, {front, Pitched(-14.4775f)}, CT::Flat, CT::Pitched_15_Down,
         CT::Flat, CT::Pitched_15_Down},
        {"pitched and banked", {back, Pitched(7.18f), 15.0f}, {front, fwd}, CT::Invalid_Orientation, CT::Flat,
         CT::Invalid_Orientation, CT::Flat},
        {"yaw off by 0.2", {back, Quaternion::Euler(0, 0.2f, 0) * fwd}, {front, fwd}, CT::Invalid_Orientation, CT::Flat,
         CT::Invalid_Orientation, CT::Flat},
        {"straight up in the middle", {back, fwd}, {{0, 16, 0}, {0, 1, 0}}, CT::Flat, CT::Vertical_Up, CT::Flat, CT::Vertical_Up},
        {"sideways leaning fully left", {{0, 16, 0}, {0, 0, 1}, 90.0f}, {front, fwd}, CT::Vertical_Left, CT::Flat,
         CT::Vertical_Left, CT::Flat},
        {"sideways and flat in the middle", {{0, 16, 0}, {0, 0, 1}}, {front, fwd}, CT::Invalid_Position, CT::Flat,
         CT::Invalid_Position, CT::Flat},
    };
    for (const Case& c : cases) {
        TrackSegment* s = Piece(at, c.In, c.Out);
        EXPECT_EQ(s->ClassifyConnectionTypeIn(), c.InClass) << c.What;
        EXPECT_EQ(s->ClassifyConnectionTypeOut(), c.OutClass) << c.What;
        EXPECT_EQ(s->ClassifyConnectionTypeIn(true), c.InRough) << c.What;
        EXPECT_EQ(s->ClassifyConnectionTypeOut(true), c.OutRough) << c.What;
    }
    // A gap joins with either side, and otherwise the classes must be equal. Equality alone
    // decides, so Invalid matches Invalid: a true result does not say that the ends themselves are
    // well formed.
    EXPECT_TRUE(TrackSegment::IsValidConnection(CT::Flat, CT::Gap));
    EXPECT_TRUE(TrackSegment::IsValidConnection(CT::Gap, CT::Banked_30_Left));
    EXPECT_FALSE(TrackSegment::IsValidConnection(CT::Flat, CT::Banked_15_Left));
    EXPECT_TRUE(TrackSegment::IsValidConnection(CT::Invalid, CT::Invalid));

    // Grid tests with G = 64: even sizes centre on ±32 and ±96, odd on 0 and ±64.
    TrackSegment* s = Piece(at, {back, fwd}, {front, fwd});
    // An extent of two cells runs from -64 to 64, so its cell middles are at 32 either side. The
    // values at 96 lie beyond the piece and still pass, since the test repeats with the grid and
    // does not check the extent.
    for (float d : {32.0f, -32.0f, 96.0f, -96.0f}) EXPECT_TRUE(s->IsOnGridCenter(d, 2)) << d;
    for (float d : {0.0f, 64.0f, -64.0f}) EXPECT_TRUE(s->IsOnGridLine(d, 2)) << d;
    for (float d : {0.0f, 64.0f, -64.0f}) EXPECT_TRUE(s->IsOnGridCenter(d, 1)) << d;
    for (float d : {32.0f, -96.0f}) EXPECT_TRUE(s->IsOnGridLine(d, 1)) << d;
    EXPECT_FALSE(s->IsOnGridCenter(32.0f, 1));

    // A template with no spline: identity cursors, width 40, not valid; a
    // piece outside any library or built track has grid size 64.
    auto* bare = engine::GameObject::Create("bare")->AddComponent<TrackSegment>();
    EXPECT_EQ(bare->GetWidth(0.5f), 40.0f);
    EXPECT_FALSE(bare->Valid());
    EXPECT_EQ(bare->GridSize(), 64.0f);
}

TEST(TrackSegmentPlacement, PlacementClassesAndCells) {
    engine::Engine engine;
    TrackSegmentLibrary* library = SegmentLibrary::Build();
    auto* built = engine::GameObject::Create("BuiltTrack")->AddComponent<BuiltTrack>();
    struct Case {
        float Y;
        bool Magnetic;
        int Height;
        const char* Class;
    };
    // With y cut to cells of 16, heights 0 and 16 are cells 0 and 1, -8 is cell -1, -24 is cell -2
    // and -40 is cell -3. Cells -1 and -2 make a trench and -3 a tunnel, except that the magnetic
    // piece of height 1 is already a tunnel in cell -2.
    for (const Case& c : {Case{0, false, 2, "ground"}, Case{16, false, 2, "elevated"}, Case{-8, false, 2, "trench"},
                          Case{-24, false, 2, "trench"}, Case{-24, true, 1, "tunnel"}, Case{-40, false, 2, "tunnel"},
                          Case{-32, false, 2, "tunnel"}}) {  // -32 is an exact negative multiple: cell -3
        // Each case changes a copy, so the library's template keeps its own Height and IsMagnetic
        // for later lookups. The copies never apply cell flags, so one case leaves no track in the
        // grid for the next.
        auto* s = engine::Object::Instantiate(library->FindSegment("straight_1x1")->gameObject(), built->transform())
                      ->GetComponent<TrackSegment>();
        s->IsMagnetic = c.Magnetic;
        s->Height = c.Height;
        s->transform()->SetLocalPosition({32, c.Y, 32});
        // The questions are asked in a fixed order and the first yes names the class, so a piece
        // that answered yes to two of them would show up under the earlier name.
        const std::string got = s->IsPlacedAsElevated(*built) ? "elevated"
                                : s->IsPlacedAsGround(*built) ? "ground"
                                : s->IsPlacedAsTrench(*built) ? "trench"
                                : s->IsPlacedAsTunnel(*built) ? "tunnel"
                                                              : "none";
        EXPECT_EQ(got, c.Class) << c.Y;
    }
    // Below cell -2 a piece taller than one cell flags one cell less.
    auto* deep = engine::Object::Instantiate(library->FindSegment("straight_1x1")->gameObject(), built->transform())
                     ->GetComponent<TrackSegment>();
    deep->transform()->SetLocalPosition({-32, -48, 32});
    deep->ApplyCellFlags(*built);
    // The middles of the two cells above a base of -48 are at -40 and -24, which are cells -3 and
    // -2. Only the lower one is flagged.
    EXPECT_TRUE(built->HasFlag(-1, -3, 0, CF::Track));
    EXPECT_FALSE(built->HasFlag(-1, -2, 0, CF::Track));

    // A straight placed on a cursor turned a quarter: its entry meets the cursor.
    TrackSegment* straight = library->FindSegment("straight_1x2");
    const Matrix4x4 cursor = Matrix4x4::TRS({32, 0, 0}, Quaternion::Euler(0, 90, 0), Vector3::One());
    const Matrix4x4 placed = straight->GetPlacementTransform(cursor);
    const Vector3 origin = placed.MultiplyPoint3x4(Vector3::Zero());
    // The turned cursor looks along +x. The piece is 128 long and its entry lies 64 behind its
    // origin, so meeting the cursor at x = 32 puts the origin at 32 + 64 = 96.
    EXPECT_NEAR(origin.x, 96.0f, 1e-3f);
    EXPECT_NEAR(origin.z, 0.0f, 1e-3f);
    // The chunk form: an odd extent sits on a cell centre.
    const Vector3 chunk = straight->TrackChunk::GetPlacementTransform(1, 2, 3, {0, 90, 0}).MultiplyPoint3x4(Vector3::Zero());
    // The cell (1, 2, 3) becomes 1 * 64 = 64 in x, 2 * 16 = 32 in y and 3 * 64 + 32 = 224 in z.
    // Parity has to be judged after the turn: the unturned piece would have the half-cell shift in
    // x.
    EXPECT_NEAR(chunk.x, 64.0f, 1e-3f);  // the turned extent along x is 2: even
    EXPECT_NEAR(chunk.y, 32.0f, 1e-3f);
    EXPECT_NEAR(chunk.z, 224.0f, 1e-3f);  // along z it is 1: odd
}

TEST(TrackSegmentFeatures, FeaturesAndSwapCompatibility) {
    engine::Engine engine;
    TrackSegmentLibrary* library = SegmentLibrary::Build();
    auto* lib = engine::GameObject::Create("lib")->AddComponent<TrackSegmentLibrary>();
    engine::Transform* at = lib->transform();
    const Vector3 fwd(0, 0, 1);
    auto has = [](const TrackSegment* s, std::initializer_list<F> yes, std::initializer_list<F> no) {
        for (F f : yes) EXPECT_TRUE(s->HasFeature(f)) << s->gameObject()->name() << " " << static_cast<int>(f);
        for (F f : no) EXPECT_FALSE(s->HasFeature(f)) << s->gameObject()->name() << " " << static_cast<int>(f);
    };
    // The rise of 16 is one whole cell in height. A rise of 0 also counts as whole, so the flat
    // straight below has the same feature; the 8 of the half piece is the case that is told apart.
    TrackSegment* rising = Piece(at, {{0, 0, -32}, fwd}, {{0, 16, 32}, fwd});
    has(rising, {F::Ramp, F::RampUp, F::SplineDeltaFullYCell, F::Straight}, {F::RampDown, F::SplineDeltaHalfYCell});
    TrackSegment* flat = library->FindSegment("straight_1x1");
    has(flat, {F::Straight, F::SplineDeltaFullYCell}, {F::Ramp, F::Corner, F::Transition});
    TrackSegment* half = Piece(at, {{0, 0, -32}, fwd}, {{0, 8, 32}, fwd});
    has(half, {F::SplineDeltaHalfYCell}, {F::SplineDeltaFullYCell});
    // Ends of different classes, flat in and vertical out, make this a transition as well as a
    // ramp. Turning up to vertical does not yet make it upside down.
    TrackSegment* toVertical = Piece(at, {{0, 0, -32}, fwd}, {{0, 16, 0}, {0, 1, 0}});
    has(toVertical, {F::Ramp, F::Transition, F::Vertical}, {F::UpsideDown});
    has(library->FindSegment("corner_left_r2"), {F::Corner, F::CornerLeft}, {F::CornerRight, F::Straight});
    has(library->FindSegment("corner_right_r3"), {F::Corner, F::CornerRight}, {F::CornerLeft});
    has(library->FindSegment("bank_in_left"), {F::Banked15, F::Transition}, {F::Corner});
    has(library->FindSegment("gap_drop_1x1"), {F::Gap}, {F::Bookend});
    has(library->FindSegment("start_line_1x2"), {F::Bookend}, {F::Magnetic});
    has(library->FindSegment("magnetic_straight_1x2"), {F::Magnetic}, {F::Bookend});

    // Same name: compatible without further tests; 1x1 against 1x2: never.
    EXPECT_TRUE(flat->IsSwapCompatible(*flat));
    EXPECT_FALSE(flat->IsSwapCompatible(*library->FindSegment("straight_1x2")));
    // Equal entries, exits of one class and heading at different heights.
    TrackSegment* low = Piece(at, {{0, 0, -32}, fwd}, {{0, 0, 32}, fwd});
    TrackSegment* high = Piece(at, {{0, 0, -32}, fwd}, {{0, 16, 32}, fwd});
    // Without a new name both pieces would be called "piece" and IsSwapCompatible would accept
    // them on the name alone, never reaching the exit heights.
    high->gameObject()->SetName("high");
    // The bank swap compares the class and heading of the exits and lets their heights differ by
    // the 16 units. The full swap needs the exits to coincide, so the next check refuses the same
    // pair. Null for the next segment and the library leaves out the question of what can follow.
    EXPECT_TRUE(low->IsBankSwapCompatible(*high, nullptr, nullptr));
    EXPECT_FALSE(low->IsSwapCompatible(*high));
    // A gap of equal size and cursors swaps with a road.
    TrackSegment* gap = Piece(at, {{0, 0, -32}, fwd}, {{0, 0, 32}, fwd});
    gap->gameObject()->SetName("gap");
    gap->IsGap = true;
    EXPECT_TRUE(gap->IsSwapCompatible(*low));
    // With a next segment, some template must be able to follow the new exit.
    EXPECT_TRUE(low->IsBankSwapCompatible(*high, flat, library));
    EXPECT_FALSE(flat->IsBankSwapCompatible(*library->FindSegment("bank_in_left"), nullptr, nullptr));
}

}  // namespace
}  // namespace kiln::test
