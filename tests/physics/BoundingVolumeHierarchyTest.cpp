/*
 * A small hierarchy over plain boxes checks the generic builder and its queries on layouts short
 * enough to write out by hand, and a random triangle mesh then checks them against brute force.
 * Building turns a list of items into a flat node array in which the front half of a split comes
 * before the back half, and the escape index tells where to go on when a subtree is skipped.
 * Queries hand over the items of each leaf they reach, through a callback, a list of leaves or a
 * fixed array. A callback returns true to stop the walk and false to continue. The expected values
 * depend on that node order, so a change to the builder's partitioning shows up here first.
 */
#include "physics/BVHBuilder.h"
#include "physics/BoundingVolumeHierarchy.h"
#include "physics/IndexedTriangleMeshBVH.h"

#include "engine/random/Random.h"
#include "engine/log/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kiln {
namespace {

using engine::Bounds;
using engine::Vector3;

// A hierarchy over indices into a list of boxes, the smallest client of the
// generic builder and queries.
class BoxBVH : public BoundingVolumeHierarchy<int> {
public:
    std::vector<NodeBase> Nodes;
    std::span<const NodeBase> GetNodes() const override { return Nodes; }
};

// Supplies the two operations the generic builder leaves to its client: the box around a group of
// items, and the sorting of a group to the two sides of a plane. Items are indices into mBoxes, so
// the builder must keep the boxes for as long as it builds.
class BoxBVHBuilder : public BVHBuilder<int, BoxBVH::NodeBase> {
public:
    explicit BoxBVHBuilder(std::vector<Bounds> boxes) : mBoxes(std::move(boxes)) {}

    BoxBVH Build() {
        std::vector<int> items(mBoxes.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            items[i] = static_cast<int>(i);
        }
        BoxBVH bvh;
        bvh.Nodes = CreateBVHNodes(items);
        return bvh;
    }

    Bounds CalculateItemsAABB(std::span<const int> items) override {
        if (items.empty()) {
            return Bounds();
        }
        // Growth starts from the first item's box and not from a default one, which would pull the
        // origin into the result. For a lone box at x = 10 the result then spans 9.5 to 10.5. An
        // empty group has no first item and returned above.
        Bounds b = mBoxes[static_cast<std::size_t>(items[0])];
        for (int i : items) {
            b.Encapsulate(mBoxes[static_cast<std::size_t>(i)]);
        }
        return b;
    }
    void PartitionItems(std::span<const int> items, const Plane& plane,
                        std::array<std::vector<int>, 2>& lists) override {
        for (int i : items) {
            // Only the centre decides the side, so a box that straddles the plane goes to one list
            // and is not duplicated. List 0 takes whatever isn't behind the plane, and it becomes
            // the child stored right after its parent.
            lists[plane.CalculatePointSide(mBoxes[static_cast<std::size_t>(i)].center) == Plane::Side::Back ? 1 : 0]
                .push_back(i);
        }
    }

private:
    std::vector<Bounds> mBoxes;
};

Bounds UnitBoxAt(Vector3 centre) { return Bounds(centre, Vector3::One()); }

// An inner node is written with no items, since items stay in the leaves. The escape is the array
// index to continue at when the node's subtree is skipped or finished, and -1 ends the walk.
struct ExpectedNode {
    std::vector<int> items;
    int escape;
};

struct BuildCase {
    const char* name;
    std::vector<Bounds> boxes;
    float maxAllowedDepth;
    std::vector<ExpectedNode> nodes;
    bool error;
};

// Each case compares the complete node array. With boxes at x = -10 and x = 10, the root is node
// 0, item 1 is node 1 and escapes to its sibling at 2, and item 0 is node 2. A last child takes
// over its parent's escape, here -1. In the row of four, node 3 escapes to 4 for the same reason,
// because its parent, node 1, does.
TEST(BVHBuilder, NodeLayoutAndEscapeIndices) {
    const std::vector<BuildCase> cases = {
        {"single item", {UnitBoxAt({1, 2, 3})}, 15.0f, {{{0}, -1}}, false},
        {"two apart on x: the front (greater x) half first",
         {UnitBoxAt({-10, 0, 0}), UnitBoxAt({10, 0, 0})},
         15.0f,
         {{{}, -1}, {{1}, 2}, {{0}, -1}},
         false},
        {"same centre: every axis rejected", {UnitBoxAt({0, 0, 0}), Bounds({0, 0, 0}, {2, 2, 2})}, 15.0f,
         {{{0, 1}, -1}}, false},
        {"depth 0: the root stays a leaf of all items",
         {UnitBoxAt({-10, 0, 0}), UnitBoxAt({10, 0, 0}), UnitBoxAt({30, 0, 0})},
         0.0f,
         {{{0, 1, 2}, -1}},
         true},
        {"empty list: one leaf without items", {}, 15.0f, {{{}, -1}}, false},
        // Four in a row on x: root, then {2,3} (front) with its two leaves,
        // then {0,1} with its two; every first child escapes to its sibling.
        {"four in a row",
         {UnitBoxAt({0, 0, 0}), UnitBoxAt({10, 0, 0}), UnitBoxAt({20, 0, 0}), UnitBoxAt({30, 0, 0})},
         15.0f,
         {{{}, -1}, {{}, 4}, {{3}, 3}, {{2}, 4}, {{}, -1}, {{1}, 6}, {{0}, -1}},
         false},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        BoxBVHBuilder builder(c.boxes);
        builder.MaxAllowedDepth = c.maxAllowedDepth;
        const BoxBVH bvh = builder.Build();
        ASSERT_EQ(bvh.Nodes.size(), c.nodes.size());
        for (std::size_t i = 0; i < c.nodes.size(); ++i) {
            EXPECT_EQ(bvh.Nodes[i].Items, c.nodes[i].items) << "node " << i;
            EXPECT_EQ(bvh.Nodes[i].EscapeIndex, c.nodes[i].escape) << "node " << i;
        }
        // Hitting the depth limit is reported as text and still yields a usable tree: the depth 0
        // case keeps its three items in one leaf. Items that can't be separated because they share
        // a centre are not an error.
        EXPECT_EQ(builder.Error, c.error ? "Exceeded maximum partition depth." : "");
    }
}

TEST(BVHBuilder, StatisticsAndEmptyBox) {
    BoxBVHBuilder builder({UnitBoxAt({-10, 0, 0}), UnitBoxAt({10, 0, 0}), UnitBoxAt({10, 0, 0})});
    EXPECT_EQ(builder.MaxAllowedDepth, 15.0f);
    // Both statistics start at -1, which keeps "not built yet" apart from a real result of 0, such
    // as the depth recorded below for a split at the root.
    EXPECT_EQ(builder.MaxDepth, -1.0f);
    EXPECT_EQ(builder.MaxNodeItems, -1.0f);
    const BoxBVH bvh = builder.Build();
    // Root split at depth 0; the two boxes at x = 10 share a centre and stay one leaf.
    EXPECT_EQ(builder.MaxDepth, 0.0f);
    EXPECT_EQ(builder.MaxNodeItems, 2.0f);
    ASSERT_EQ(bvh.Nodes.size(), 3u);

    // Even an empty list gives one node, so reading Nodes[0] is valid. Its box is the default one
    // and a query that covers it finds nothing, because the leaf has no items to hand over.
    BoxBVHBuilder empty({});
    const BoxBVH none = empty.Build();
    EXPECT_EQ(none.Nodes[0].AABB, Bounds());
    int count = 0;
    std::vector<int> out(4);
    none.FindOverlapping(Bounds({0, 0, 0}, {100, 100, 100}), std::span<int>(out), count);
    EXPECT_EQ(count, 0);
}

TEST(BoundingVolumeHierarchy, QueriesThatMissOrStopEarly) {
    // Unit boxes reach 0.5 from their centres. Against the box at 0, a query at x = 5 leaves a
    // gap, while one at x = 1 meets it exactly at x = 0.5.
    BoxBVHBuilder single({UnitBoxAt({0, 0, 0})});
    const BoxBVH one = single.Build();
    int count = 0;
    std::vector<int> out(4);
    one.FindOverlapping(UnitBoxAt({5, 0, 0}), std::span<int>(out), count);
    EXPECT_EQ(count, 0);
    // Touching counts as overlap.
    one.FindOverlapping(UnitBoxAt({1, 0, 0}), std::span<int>(out), count);
    EXPECT_EQ(count, 1);

    std::vector<Bounds> row;
    // Eight boxes three apart have centres at x = 0 to 21 with gaps between them, so they split
    // down to one box in each leaf. The query box spans x from -40 to 60 and covers the whole row.
    for (int i = 0; i < 8; ++i) {
        row.push_back(UnitBoxAt({static_cast<float>(i) * 3.0f, 0, 0}));
    }
    BoxBVHBuilder builder(row);
    const BoxBVH bvh = builder.Build();
    const Bounds all({10, 0, 0}, {100, 10, 10});
    int calls = 0;
    const auto stopAtFirst = [&](std::span<const int>) {
        ++calls;
        return true;
    };
    // The result is false here and also further down, where the callback lets the walk finish, so
    // it says nothing about an early stop. The number of calls does: 1 when stopped, 8 when not.
    EXPECT_FALSE(bvh.FindOverlapping(all, stopAtFirst));
    EXPECT_EQ(calls, 1);
    calls = 0;
    // The segment runs along the row from x = -5 to x = 35 and passes through all eight boxes, so
    // a single call shows that returning true ended the walk.
    EXPECT_FALSE(bvh.FindOverlapping(Vector3(-5, 0, 0), Vector3(1, 0, 0), 40.0f, stopAtFirst));
    EXPECT_EQ(calls, 1);
    calls = 0;
    const auto never = [&](std::span<const int>) {
        ++calls;
        return false;
    };
    EXPECT_FALSE(bvh.FindOverlapping(all, never));
    EXPECT_EQ(calls, 8);
}

// The output holds 64 items. At exactly 64 nothing is logged, and at 65 the extra item is dropped
// with one error line. At 100 there are 36 too many but still one line, so the message is given
// once for a query and not once for each lost item.
TEST(BoundingVolumeHierarchy, FullArrayLogsOnceAndKeepsWhatFits) {
    struct Case {
        int items;
        int expectedCount;
        std::size_t expectedLines;
    };
    for (const Case c : {Case{64, 64, 0}, Case{65, 64, 1}, Case{100, 64, 1}}) {
        SCOPED_TRACE(c.items);
        std::vector<Bounds> boxes;
        for (int i = 0; i < c.items; ++i) {
            // Items lie on a grid ten wide: item 37 sits at x = 7, z = 3. Neighbouring boxes
            // touch, but their centres differ, so they can still be split.
            boxes.push_back(UnitBoxAt({static_cast<float>(i % 10), 0, static_cast<float>(i / 10)}));
        }
        BoxBVHBuilder builder(boxes);
        const BoxBVH bvh = builder.Build();
        // Capturing starts after the build, so the line count covers the query alone.
        engine::LogCapture log;
        // The fill value -1 is not an item index, so the checks at the end can tell a slot that
        // was left unwritten. Sixty-four distinct values without -1 mean that a full array holds
        // no repeats either.
        std::vector<int> out(64, -1);
        int count = 0;
        bvh.FindOverlapping(Bounds({5, 0, 5}, {100, 10, 100}), std::span<int>(out), count);
        EXPECT_EQ(count, c.expectedCount);
        ASSERT_EQ(log.Lines().size(), c.expectedLines);
        if (c.expectedLines > 0) {
            EXPECT_TRUE(
                log.Contains(engine::LogType::Error, "Intersecting items full - will be missing collision items!"));
        }
        const std::set<int> distinct(out.begin(), out.end());
        EXPECT_EQ(distinct.size(), 64u);
        EXPECT_EQ(distinct.count(-1), 0u);
    }
}

// Drawn one component after another: the order in which arguments are evaluated is not fixed.
Vector3 RandomVector(engine::Random& random, float lo, float hi) {
    const float x = random.Range(lo, hi);
    const float y = random.Range(lo, hi);
    const float z = random.Range(lo, hi);
    return {x, y, z};
}

// A seeded soup of small random triangles in a 100 m cube.
struct TriangleSoup {
    std::vector<Vector3> vertices;
    std::vector<int> triangles;

    explicit TriangleSoup(int seed, int count) {
        engine::Random random(seed);
        for (int t = 0; t < count; ++t) {
            const Vector3 base = RandomVector(random, -50.0f, 50.0f);
            for (int corner = 0; corner < 3; ++corner) {
                triangles.push_back(static_cast<int>(vertices.size()));
                vertices.push_back(base + RandomVector(random, -3.0f, 3.0f));
            }
        }
    }

    Bounds TriangleBox(int t) const {
        // The box starts with zero size at the first corner and grows from there, which keeps the
        // origin out of it.
        Bounds b(vertices[static_cast<std::size_t>(triangles[static_cast<std::size_t>(t) * 3])], Vector3::Zero());
        b.Encapsulate(vertices[static_cast<std::size_t>(triangles[static_cast<std::size_t>(t) * 3 + 1])]);
        b.Encapsulate(vertices[static_cast<std::size_t>(triangles[static_cast<std::size_t>(t) * 3 + 2])]);
        return b;
    }
};

// The triangles (by first vertex index) of every leaf a query reaches,
// checking that leaves come in array order.
template <typename Query>
std::vector<int> Collect(const IndexedTriangleMeshBVH& bvh, const Query& query) {
    // Leaves are recognised by the address of their item storage. This works because a query hands
    // out a span over the node's own items; a span over a copy would not be found, and at() would
    // throw.
    std::map<const int*, int> leafIndex;
    for (std::size_t i = 0; i < bvh.Nodes.size(); ++i) {
        if (!bvh.Nodes[i].Items.empty()) {
            leafIndex[bvh.Nodes[i].Items.data()] = static_cast<int>(i);
        }
    }
    std::vector<int> firstIndices;
    int previousLeaf = -1;
    query([&](std::span<const int> items) {
        EXPECT_EQ(items.size() % 3, 0u);
        const int leaf = leafIndex.at(items.data());
        // A strictly rising index proves two things at once: leaves come in array order, and no
        // leaf is handed over twice.
        EXPECT_GT(leaf, previousLeaf);
        previousLeaf = leaf;
        for (std::size_t i = 0; i < items.size(); i += 3) {
            firstIndices.push_back(items[i]);
        }
        return false;
    });
    return firstIndices;
}

TEST(BoundingVolumeHierarchy, QueriesMatchBruteForceOnRandomSoup) {
    // The fixed seed makes the same triangles on each run, so a failing query number points to a
    // case that can be repeated.
    const TriangleSoup soup(20240611, 2000);
    IndexedTriangleMeshBVHBuilder builder;
    const auto bvh = builder.Create(soup.vertices, soup.triangles);
    ASSERT_EQ(bvh->Vertices.size(), soup.vertices.size());

    // Every triangle sits in exactly one leaf, inside every box above it.
    std::vector<int> all;
    // The query box spans 500 in each direction, while corners stay within 53 of the origin, so
    // the whole mesh is covered and each leaf should be reported.
    bvh->FindOverlapping(Bounds({0, 0, 0}, {1000, 1000, 1000}),
                         [&](std::span<const int> items) {
                             for (std::size_t i = 0; i < items.size(); i += 3) {
                                 all.push_back(items[i]);
                             }
                             return false;
                         });
    // Leaves arrive in tree order, so the indices are sorted before they are compared with 0, 3, 6
    // and so on. A lost or doubled triangle would shift the sequence or change the count.
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), 2000u);
    for (int t = 0; t < 2000; ++t) {
        ASSERT_EQ(all[static_cast<std::size_t>(t)], t * 3);
    }

    engine::Random random(7);
    for (int q = 0; q < 300; ++q) {
        SCOPED_TRACE(q);
        const Vector3 centre = RandomVector(random, -60.0f, 60.0f);
        const Bounds box(centre, RandomVector(random, 0.0f, 20.0f));
        const Vector3 direction = RandomVector(random, -1.0f, 1.0f).Normalized();
        const float distance = random.Range(0.0f, 80.0f);

        // The expected sets come from testing all 2000 triangle boxes without the hierarchy, using
        // the same overlap tests that later filter its answers. A difference can then only come
        // from the traversal or the tree.
        std::set<int> expectedBox;
        std::set<int> expectedSegment;
        for (int t = 0; t < 2000; ++t) {
            const Bounds tb = soup.TriangleBox(t);
            if (tb.Intersects(box)) {
                expectedBox.insert(t * 3);
            }
            if (Collisions::TestLineIntersectsAABB(centre, direction, distance, tb)) {
                expectedSegment.insert(t * 3);
            }
        }

        const std::vector<int> byBox = Collect(*bvh, [&](auto callback) { bvh->FindOverlapping(box, callback); });
        const std::vector<int> bySegment =
            Collect(*bvh, [&](auto callback) { bvh->FindOverlapping(centre, direction, distance, callback); });
        // Leaves may be reached for triangles whose own box misses; nothing
        // that meets the query may be left out, and nothing comes twice.
        const std::set<int> boxSet(byBox.begin(), byBox.end());
        const std::set<int> segmentSet(bySegment.begin(), bySegment.end());
        EXPECT_EQ(boxSet.size(), byBox.size());
        EXPECT_EQ(segmentSet.size(), bySegment.size());
        std::set<int> boxHits;
        std::set<int> segmentHits;
        // A leaf may hold several triangles, and reaching it hands over all of them. Those whose
        // own box misses are removed here, so that the rest can be required to equal the
        // brute-force set.
        for (int first : boxSet) {
            if (soup.TriangleBox(first / 3).Intersects(box)) {
                boxHits.insert(first);
            }
        }
        for (int first : segmentSet) {
            if (Collisions::TestLineIntersectsAABB(centre, direction, distance, soup.TriangleBox(first / 3))) {
                segmentHits.insert(first);
            }
        }
        EXPECT_EQ(boxHits, expectedBox);
        EXPECT_EQ(segmentHits, expectedSegment);

        // The node-list and array queries reach the same leaves.
        std::vector<const IndexedTriangleMeshBVH::NodeBase*> leaves;
        bvh->FindOverlapping(box, leaves, true);
        std::vector<int> fromLeaves;
        for (const auto* leaf : leaves) {
            for (std::size_t i = 0; i < leaf->Items.size(); i += 3) {
                fromLeaves.push_back(leaf->Items[i]);
            }
        }
        // These are vectors, not sets, so the order must agree with the callback query as well as
        // the contents.
        EXPECT_EQ(fromLeaves, byBox);
        // Room for 2000 triangles of three indices each, so the array can't fill up and cut the
        // result short.
        std::vector<int> array(6000);
        int count = 0;
        bvh->FindOverlapping(box, std::span<int>(array), count);
        std::vector<int> firstOfArray;
        for (int i = 0; i < count; i += 3) {
            firstOfArray.push_back(array[static_cast<std::size_t>(i)]);
        }
        EXPECT_EQ(firstOfArray, byBox);
    }
}

}  // namespace
}  // namespace kiln
