/*
 * Builds small canvas hierarchies in memory and checks how a grid, a hit-area collection, a
 * draggable panel and an expandable section size, place and animate themselves. The fixture
 * supplies a 1000 x 2000 screen and a root canvas; tests hang elements below it with the helpers
 * and then call the widget directly, running a frame first where canvas geometry has to be
 * settled. Pointer input is played by filling one event structure and handing it to the panel's
 * handlers in the order press, drag, release.
 */
#include <gtest/gtest.h>

#include "engine/animation/Sequence.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"
#include "ui/widgets/LayoutWidgets.h"

#include <memory>
#include <string>

namespace kiln {
namespace {

class LayoutWidgetsTest : public ::testing::Test {
protected:
    // The resolution is set before the canvas exists, so the canvas starts out with it. At scale 1
    // its centre lies at pixel (500, 1000), which the hit and pointer positions below rely on.
    LayoutWidgetsTest() {
        engine::Screen::Reset();
        engine::Screen::SetResolution(1000, 2000);
        root = engine::GameObject::Create<engine::RectTransform>("Canvas");
        canvas = root->AddComponent<engine::Canvas>();
    }
    // The screen is reached through static calls, so its resolution would otherwise carry over
    // into tests that run later in the same process.
    ~LayoutWidgetsTest() override { engine::Screen::Reset(); }

    static engine::GameObject* Element(engine::GameObject* parent, const char* name, engine::Vector2 size) {
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(name);
        object->transform()->SetParent(parent->transform(), false);
        RectOf(object)->SetSizeDelta(size);
        return object;
    }
    // The cast is unchecked: pass only objects created with a RectTransform, as Element and the
    // fixture's root are.
    static engine::RectTransform* RectOf(engine::GameObject* object) {
        return static_cast<engine::RectTransform*>(object->transform());
    }
    // A controller holding the named whole-sequence segments.
    static PlayablesController* Controller(engine::GameObject* object, std::initializer_list<const char*> names) {
        auto* controller = object->AddComponent<PlayablesController>();
        for (const char* name : names) {
            auto sequence = std::make_shared<engine::SequenceAsset>();
            sequence->SetDuration(0.5);
            controller->_playables.push_back({name, engine::DirectorWrapMode::Hold, sequence});
        }
        // Load builds the segments from the entries, so it has to come after the loop has filled
        // them in.
        controller->Load();
        return controller;
    }
    void Frame() { engine.RunFrame(0.02f, 0.02, 0); }

    // Declared before the engine, so it is built first and destroyed last and is still there for
    // messages logged while the engine starts up or shuts down.
    engine::LogCapture capture;
    engine::Engine engine;
    engine::GameObject* root = nullptr;
    engine::Canvas* canvas = nullptr;
};

TEST_F(LayoutWidgetsTest, FlexibleGridFitsRowsAndColumnsToItsChildren) {
    struct Case {
        FlexibleGrid::FitType fit;
        int rows;
        int columns;
        int children;
        int expectRows;
        int expectColumns;
    };
    // A zero marks the count that the fit type has to work out. Five children need ceil(sqrt(5)) =
    // 3 rows and columns when uniform; with two columns fixed, 5 / 2 rounds up to 3 rows, and with
    // two rows fixed to 3 columns.
    const Case cases[] = {
        {FlexibleGrid::FitType::Uniform, 0, 0, 5, 3, 3},
        {FlexibleGrid::FitType::FixedColumns, 0, 2, 5, 3, 2},
        {FlexibleGrid::FitType::FixedRows, 2, 0, 5, 2, 3},
    };
    for (const Case& c : cases) {
        engine::GameObject* gridObject = Element(root, "Grid", {300.0f, 300.0f});
        auto* grid = gridObject->AddComponent<FlexibleGrid>();
        grid->_fitType = c.fit;
        grid->_rows = c.rows;
        grid->_columns = c.columns;
        grid->_cellSize = {50.0f, 40.0f};
        for (int i = 0; i < c.children; ++i) {
            Element(gridObject, "Cell", {10.0f, 10.0f});
        }
        // The result is written back into the same two fields that held the input, which is why
        // the expectations read _rows and _columns.
        grid->CalculateLayoutInputHorizontal();
        EXPECT_EQ(grid->_rows, c.expectRows);
        EXPECT_EQ(grid->_columns, c.expectColumns);
    }

    // Uniform: 3 x 3 cells of 100 in a 300 box; child 4 sits in row 1, column 1.
    engine::GameObject* gridObject = Element(root, "Grid", {300.0f, 300.0f});
    auto* grid = gridObject->AddComponent<FlexibleGrid>();
    for (int i = 0; i < 5; ++i) {
        Element(gridObject, "Cell", {10.0f, 10.0f});
    }
    // No fit type was set, so this relies on the default being the uniform one. 300 / 3 gives
    // cells of 100, which replace the children's own size of 10.
    grid->CalculateLayoutInputHorizontal();
    EXPECT_FLOAT_EQ(grid->_cellSize.x, 100.0f);
    const engine::RectTransform* fifth = RectOf(gridObject->transform()->GetChild(4)->gameObject());
    EXPECT_FLOAT_EQ(fifth->rect().width, 100.0f);
    EXPECT_FLOAT_EQ(fifth->anchoredPosition().x, 150.0f);  // left edge 100, pivot in the middle
}

TEST_F(LayoutWidgetsTest, RectTransformCollectionTestsEachLiveRectangle) {
    auto* collection = root->AddComponent<RectTransformCollection>();
    EXPECT_FALSE(collection->Contains({500.0f, 1000.0f}));
    engine::GameObject* area = Element(root, "Area", {100.0f, 100.0f});
    collection->_transforms.emplace_back(RectOf(area));
    // Once placed, the area covers x from 450 to 550 on screen, so 500 hits it and 700 misses.
    Frame();
    EXPECT_TRUE(collection->Contains({500.0f, 1000.0f}));  // the canvas's centre
    EXPECT_FALSE(collection->Contains({700.0f, 1000.0f}));
    // The collection keeps its entry for the destroyed area. Contains has to skip such an entry
    // instead of reading its rectangle.
    engine::Object::DestroyImmediate(area);
    EXPECT_FALSE(collection->Contains({500.0f, 1000.0f}));
}

TEST_F(LayoutWidgetsTest, DraggablePanelMovesInWholeStepsOfTheScaledGrid) {
    canvas->SetScaleFactor(1.5f);
    engine::GameObject* parent = Element(root, "Layout", {600.0f, 600.0f});
    engine::GameObject* panelObject = Element(parent, "Accelerator", {100.0f, 100.0f});
    auto* panel = panelObject->AddComponent<DraggablePanel>();
    Frame();
    EXPECT_FLOAT_EQ(panel->MaximumGridRect().width, 600.0f);
    engine::RectTransform* rect = panel->RectTransform();
    // Six steps would cover just 90 of the 100 units, so the width becomes 7 x 15 = 105.
    EXPECT_FLOAT_EQ(rect->sizeDelta().x, 105.0f);  // rounded up to whole 15-unit steps

    engine::PointerEventData data;
    data.pressPosition = {-1000.0f, -1000.0f};  // on no handle: the panel moves
    panel->OnPointerDown(data);
    // Drag deltas are in pixels and are divided by the canvas scale: 9 / 1.5 = 6 units.
    data.delta = {9.0f, 0.0f};  // 6 units: under half a step
    panel->OnDrag(data);
    EXPECT_FLOAT_EQ(rect->anchoredPosition().x, 0.0f);
    // The 6 units left over from the first drag must be kept. If they were dropped, a slow drag
    // made of small deltas would not move the panel.
    panel->OnDrag(data);  // 12 units together: one step
    EXPECT_FLOAT_EQ(rect->anchoredPosition().x, 15.0f);
    EXPECT_TRUE(panel->IsDragging());

    data.delta = {3000.0f, 0.0f};  // far past the edge: clamped inside the grid
    panel->OnDrag(data);
    // The parent spans -300 to 300 around its centre, so the panel's centre plus half its width
    // may not pass 300. A bound is tested because whole steps need not end exactly on the edge.
    EXPECT_LE(rect->anchoredPosition().x + rect->sizeDelta().x * 0.5f, 300.0f);
    panel->OnEndDrag(data);
    EXPECT_FALSE(panel->IsDragging());
}

TEST_F(LayoutWidgetsTest, DraggablePanelResizesFromAHandleWithinItsLimits) {
    engine::GameObject* parent = Element(root, "Layout", {600.0f, 600.0f});
    engine::GameObject* panelObject = Element(parent, "Brake", {100.0f, 100.0f});
    engine::GameObject* handle = Element(panelObject, "TopRight", {20.0f, 20.0f});
    RectOf(handle)->SetAnchoredPosition({50.0f, 50.0f});
    PlayablesController* handleAnimation = Controller(handle, {"Idle", "Pressed"});
    // The fields are filled in before the component is attached, so it finds its handle and
    // minimum size from the start. Ownership passes to the object at AddComponent, and the raw
    // pointer stays for the test to use.
    auto* panel = std::make_unique<DraggablePanel>().release();
    panel->_resizeTopRight = RectOf(handle);
    panel->_minimumSize = {55.0f, 55.0f};
    panelObject->AddComponent(std::unique_ptr<engine::Component>(panel));
    Frame();
    // The configured minimum of 55 is itself rounded up to the grid.
    EXPECT_FLOAT_EQ(panel->_minimumSize.x, 60.0f);

    engine::PointerEventData data;
    data.pressPosition = {550.0f, 1050.0f};  // the handle's centre on screen
    panel->OnPointerDown(data);
    EXPECT_EQ(handleAnimation->ActiveClipName(), "Pressed");
    data.delta = {20.0f, 20.0f};
    panel->OnDrag(data);
    EXPECT_FLOAT_EQ(panel->RectTransform()->sizeDelta().x, 120.0f);
    // 120 - 200 would give a negative width, so the minimum has to take over.
    data.delta = {-200.0f, -200.0f};
    panel->OnDrag(data);
    EXPECT_FLOAT_EQ(panel->RectTransform()->sizeDelta().x, 60.0f);  // not below the minimum
    panel->OnPointerUp(data);
    EXPECT_EQ(handleAnimation->ActiveClipName(), "Idle");
}

TEST_F(LayoutWidgetsTest, ExpandableWidgetTogglesOnClick) {
    engine::GameObject* object = Element(root, "Section", {100.0f, 100.0f});
    PlayablesController* animation =
        Controller(object, {"State_Expanded", "State_Collapsed", "Transition_Expanding", "Transition_Collapsing"});
    auto* button = object->AddComponent<engine::Button>();
    auto* widget = std::make_unique<ExpandableWidget>().release();
    // The button and controller are assigned before attaching, so the widget has both when it is
    // set up and clicked.
    widget->_expandButton = button;
    widget->_playablesController = animation;
    object->AddComponent(std::unique_ptr<engine::Component>(widget));

    // Setup goes straight to the resting state, without a transition.
    widget->Setup(true);
    EXPECT_EQ(animation->ActiveClipName(), "State_Expanded");
    // A click plays the transition, and IsExpanded changes at once: no frame runs between the
    // click and the check.
    button->onClick.Invoke();
    EXPECT_EQ(animation->ActiveClipName(), "Transition_Collapsing");
    EXPECT_FALSE(widget->IsExpanded());
}

}  // namespace
}  // namespace kiln
