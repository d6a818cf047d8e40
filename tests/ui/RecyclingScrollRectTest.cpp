/*
 * Runs a recycling list and its scroll helpers headless: the fixture builds a 400 by 1000 list
 * over rows 200 high, moves the content by hand and steps frames. A counting data provider is
 * bound to the list, and the tests then check which data index each pooled cell shows, where it
 * sits and how tall the content is. One test also counts heap allocations while scrolling through
 * ten thousand rows. The second fixture reuses the same list but places its own rows in the
 * content, to check centring and eased scrolling by normalized position.
 */
#include <gtest/gtest.h>

#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "tests/support/AllocationCounter.h"
#include "ui/widgets/RecyclingScrollRect.h"

#include <vector>

namespace kiln {
namespace {

// Remembers which data cell each cell object shows, and can resize one.
class RowProvider : public IRecyclingScrollRectDataProvider {
public:
    explicit RowProvider(int count) : count(count) {}
    int CellCount() const override { return count; }
    // The list calls this when it binds a cell to a data index. Writing the index into the
    // object's name lets a test tell which row a reused object shows.
    void CellChanged(engine::RectTransform& cell, int index) override {
        ++changes;
        lastIndex = index;
        cell.gameObject()->SetName(std::to_string(index));  // small names stay in place: no allocation
        if (index == tallIndex) {
            cell.SetSizeDelta({cell.sizeDelta().x, 300.0f});
        }
    }
    int count;
    int changes = 0;
    // Starts at -1 so that "nothing bound yet" differs from a binding to row 0.
    int lastIndex = -1;
    // -1 matches no data index, so no cell is resized unless a test sets this.
    int tallIndex = -1;
};

class RecyclingScrollRectTest : public ::testing::Test {
protected:
    RecyclingScrollRectTest() {
        engine::GameObject* root = engine::GameObject::Create<engine::RectTransform>("Canvas");
        engine::GameObject* listObject = Rect("List", root, {400.0f, 1000.0f});
        list = listObject->AddComponent<RecyclingScrollRect>();
        list->horizontal = false;
        // The list is its own viewport, so the visible height is 1000.
        list->viewport = RectOf(listObject);
        content = RectOf(Rect("Content", listObject, {400.0f, 0.0f}));
        list->content = content;
        // The template has no parent and so stays out of the canvas tree. Its height of 200 is
        // what the pool size and row positions in these tests are worked out from.
        list->_cellTemplate = Rect("Row", nullptr, {400.0f, 200.0f});
    }

    static engine::GameObject* Rect(const char* name, engine::GameObject* parent, engine::Vector2 size) {
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(name);
        if (parent != nullptr) {
            object->transform()->SetParent(parent->transform(), false);
        }
        RectOf(object)->SetSizeDelta(size);
        return object;
    }
    // The cast is unchecked: pass only objects created with a RectTransform, as Rect does.
    static engine::RectTransform* RectOf(engine::GameObject* object) {
        return static_cast<engine::RectTransform*>(object->transform());
    }
    void Frame() { engine.RunFrame(0.02f, 0.02, 0); }
    // Moves the content to y, keeping x, then runs one frame so the list has had its update before
    // the caller checks anything. A larger y brings later rows into view.
    void ScrollTo(float y) {
        content->SetAnchoredPosition({content->anchoredPosition().x, y});
        Frame();
    }
    // Pooled cells without data stay among the children but are inactive, so the child count alone
    // does not tell how many rows are shown: with 3 rows and a pool of 7, this gives 3.
    int ActiveCells() const {
        int active = 0;
        for (engine::RectTransform* cell : list->Children()) {
            active += cell->gameObject()->activeSelf() ? 1 : 0;
        }
        return active;
    }

    // Declared before the engine, so it is constructed first and destroyed last and covers the
    // engine's whole lifetime.
    engine::LogCapture capture;
    engine::Engine engine;
    RecyclingScrollRect* list = nullptr;
    engine::RectTransform* content = nullptr;
};

TEST_F(RecyclingScrollRectTest, PoolCoversTheViewportAndBorderCells) {
    list->Load();
    ASSERT_TRUE(list->Loaded());
    EXPECT_EQ(list->Children().size(), 7u);  // ceil(1000 / 200) + 2 x 1

    RowProvider few(3);
    list->SetDataProvider(&few);
    EXPECT_EQ(ActiveCells(), 3);
    EXPECT_EQ(list->FirstCellIndex(), 0);
    EXPECT_EQ(list->GetChildIfVisible(3), nullptr);  // the cell count itself is no data cell
    ASSERT_NE(list->GetChildIfVisible(2), nullptr);
    // Positions run downwards from the top as negative y: two rows of 200 lie above row 2, giving
    // -400.
    EXPECT_FLOAT_EQ(list->GetChildIfVisible(2)->anchoredPosition().y, -400.0f);
}

TEST_F(RecyclingScrollRectTest, BindingAnUnloadedListWarnsAndLoads) {
    RowProvider rows(20);
    list->SetDataProvider(&rows);
    EXPECT_TRUE(list->Loaded());
    EXPECT_TRUE(capture.Contains(engine::LogType::Warning,
                                 "RecyclingScrollRect: Child IUIViewComponent elements may not function correctly when "
                                 "not loaded as part of a UIView hierarchy."));
}

TEST_F(RecyclingScrollRectTest, CellsRecycleOnceTwoCellsHaveScrolledAndBack) {
    list->Load();
    RowProvider rows(20);
    list->SetDataProvider(&rows);
    Frame();
    EXPECT_FLOAT_EQ(content->sizeDelta().y, 20 * 200.0f);

    // Kept to prove that the same object is moved to the other end and rebound, not replaced by a
    // new one.
    engine::RectTransform* top = list->Children().front();
    ScrollTo(399.0f);
    EXPECT_EQ(list->FirstCellIndex(), 0);
    // At 400 rows 0 and 1 have both left the viewport. Only the cell of row 0 moves to the back,
    // while row 1 stays above as the border cell; at 399 row 1 is still partly visible, so nothing
    // moves.
    ScrollTo(400.0f);
    EXPECT_EQ(list->FirstCellIndex(), 1);
    EXPECT_EQ(list->Children().back(), top);
    EXPECT_EQ(rows.lastIndex, 7);  // pool size + previous first index
    EXPECT_FLOAT_EQ(top->anchoredPosition().y, -7 * 200.0f);

    ScrollTo(0.0f);
    EXPECT_EQ(list->FirstCellIndex(), 0);
    EXPECT_EQ(list->Children().front(), top);
    EXPECT_EQ(rows.lastIndex, 0);
}

TEST_F(RecyclingScrollRectTest, ACellMadeTallerIsMeasuredNextFrame) {
    list->Load();
    RowProvider rows(20);
    rows.tallIndex = 1;
    list->SetDataProvider(&rows);
    // The provider resizes the cell during binding, and the new height counts only after this
    // frame. Row 2 then starts below 200 + 300 = 500.
    Frame();
    EXPECT_FLOAT_EQ(content->sizeDelta().y, 19 * 200.0f + 300.0f);
    EXPECT_FLOAT_EQ(list->GetChildIfVisible(2)->anchoredPosition().y, -500.0f);
}

TEST_F(RecyclingScrollRectTest, TenThousandRowsScrollEndToEndWithAFixedPoolAndNoAllocation) {
    list->Load();
    RowProvider rows(10000);
    list->SetDataProvider(&rows);
    // A copy, because recycling reorders the list's children. The closing loop checks membership,
    // not order.
    const std::vector<engine::RectTransform*> pool = list->Children();
    Frame();
    for (float y = 0.0f; y < 2000.0f; y += 150.0f) {
        ScrollTo(y);  // warm-up
    }

    // The frame loop allocates nothing when nothing moves, and scrolling
    // must not either.
    constexpr int kIdleFrames = 100;
    std::size_t idle = 0;
    {
        test::AllocationCounter counter;
        for (int i = 0; i < kIdleFrames; ++i) {
            Frame();
        }
        // Read inside the block but asserted after it, so the test framework's own work stays
        // outside the measured span.
        idle = counter.Count();
    }
    // Fatal, because a frame loop that allocates when idle would make the scrolling count
    // meaningless.
    ASSERT_EQ(idle, 0u);

    // The largest scroll offset is content height minus viewport: 10000 x 200 - 1000 = 1999000.
    const float end = content->sizeDelta().y - 1000.0f;
    std::size_t allocations = 0;
    std::size_t frames = 0;
    {
        test::AllocationCounter counter;
        for (float y = 2000.0f; y <= end; y += 150.0f, ++frames) {
            ScrollTo(y);
        }
        // Steps of 150 from 2000 stop at 1998950, so one more move is needed to land exactly on
        // the end.
        ScrollTo(end);
        ++frames;
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0u) << "over " << frames << " frames";
    // The 7 cells now hold rows 9993 to 9999: five fill the viewport and two wait above it.
    EXPECT_EQ(list->FirstCellIndex(), 10000 - 7);
    EXPECT_EQ(rows.lastIndex, 9999);
    ASSERT_EQ(list->Children().size(), pool.size());
    for (engine::RectTransform* cell : list->Children()) {
        EXPECT_NE(std::find(pool.begin(), pool.end(), cell), pool.end());
    }
}

}  // namespace
}  // namespace kiln

#include "ui/widgets/ScrollUtils.h"

namespace kiln {
namespace {

class ScrollUtilsTest : public RecyclingScrollRectTest {
protected:
    // Adds a 200-high row whose top edge lies y below the content's top. Anchors and pivot are all
    // at top centre, which is why the position is simply -y.
    engine::RectTransform* Row(float y) {
        engine::GameObject* row = Rect("Row", content->gameObject(), {400.0f, 200.0f});
        engine::RectTransform* rect = RectOf(row);
        rect->SetAnchorMin({0.5f, 1.0f});
        rect->SetAnchorMax({0.5f, 1.0f});
        rect->SetPivot({0.5f, 1.0f});
        rect->SetAnchoredPosition({0.0f, -y});
        return rect;
    }
    // Sets the content height by hand, since these tests bind no provider. With 3000 of content in
    // a 1000 viewport, 2000 can be scrolled; normalized position 1 is the top and 0 the bottom.
    void TallContent() {
        content->SetAnchorMin({0.5f, 1.0f});
        content->SetAnchorMax({0.5f, 1.0f});
        content->SetPivot({0.5f, 1.0f});
        content->SetSizeDelta({400.0f, 3000.0f});
        content->SetAnchoredPosition({0.0f, 0.0f});
    }
};

TEST_F(ScrollUtilsTest, CentringMovesTheTargetToTheMiddleAsFarAsTheContentAllows) {
    TallContent();
    engine::RectTransform* middle = Row(1400.0f);  // centre 1500 from the top: the content's middle
    // Centring 1500 puts the viewport's top at 1500 - 500 = 1000, half of the scrollable 2000,
    // hence 0.5.
    ScrollUtils::ScrollToCeneter(*list, *middle, ScrollUtils::Axis::Vertical);
    EXPECT_NEAR(list->verticalNormalizedPosition(), 0.5f, 1e-4f);
    ScrollUtils::ScrollToCeneter(*list, *middle, ScrollUtils::Axis::Vertical);  // already centred
    EXPECT_NEAR(list->verticalNormalizedPosition(), 0.5f, 1e-4f);

    engine::RectTransform* last = Row(2800.0f);
    // The row's centre is at 2900, which would need an offset of 2400. Only 2000 is available, so
    // the position stops at 0.
    ScrollUtils::ScrollToCeneter(*list, *last, ScrollUtils::Axis::Vertical);
    EXPECT_FLOAT_EQ(list->verticalNormalizedPosition(), 0.0f);  // clamped at the end
    // Content and list are both 400 wide and horizontal scrolling is off, so a distance of 50
    // converts to 0.
    EXPECT_FLOAT_EQ(ScrollUtils::NormalizeScrollDistance(*list, ScrollUtils::Axis::Horizontal, 50.0f), 0.0f);
    const engine::Bounds none = ScrollUtils::TransformBoundsTo(nullptr, *content);
    EXPECT_EQ(none.extents, engine::Vector3(0.0f, 0.0f, 0.0f));
}

TEST_F(ScrollUtilsTest, ScrollToTargetEasesAndSnapsWithinTheTolerance) {
    TallContent();
    // The gap to the target 1.0 is 0.005, inside the tolerance of 0.01, so the first step snaps
    // instead of easing.
    list->SetVerticalNormalizedPosition(0.995f);
    auto* host = list->gameObject()->AddComponent<engine::ScrollRect>();  // any component can host
    engine.routines().Start(host, ScrollUtils::ScrollToTarget(*list, 1.0f, 10.0f, 0.01f));
    EXPECT_FLOAT_EQ(list->verticalNormalizedPosition(), 0.995f);  // waits a frame first
    Frame();
    EXPECT_FLOAT_EQ(list->verticalNormalizedPosition(), 1.0f);

    engine.routines().Start(host, ScrollUtils::ScrollToTarget(*list, 0.0f, 10.0f, 0.01f));
    // The gap is now a full 1.0, far outside the tolerance, so one frame must leave the position
    // strictly between the ends.
    Frame();
    const float eased = list->verticalNormalizedPosition();
    EXPECT_GT(eased, 0.0f);
    EXPECT_LT(eased, 1.0f);
    for (int i = 0; i < 100; ++i) {
        Frame();
    }
    // Landing exactly on 0 shows the final snap, as easing alone could just creep closer.
    EXPECT_FLOAT_EQ(list->verticalNormalizedPosition(), 0.0f);
}

}  // namespace
}  // namespace kiln
