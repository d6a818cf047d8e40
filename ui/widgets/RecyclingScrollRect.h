#pragma once

#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"

#include <memory>
#include <span>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "ui/views/UIViewComponent.h"

namespace kiln {

// What a screen gives a recycling list: how many data cells there are, and
// how to fill a cell object with one of them.
class IRecyclingScrollRectDataProvider {
public:
    virtual ~IRecyclingScrollRectDataProvider() = default;
    virtual int CellCount() const = 0;
    virtual void CellChanged(engine::RectTransform& cell, int index) = 0;
};

// A scroll view that makes only a viewport's worth of cell objects (plus a
// border at each end) and, as the content moves, moves the cells leaving one
// end to the other and asks the provider to refill them. Cells may differ in
// length; the visible ones are measured every frame. Allocates its cells
// once, when it loads; scrolling allocates nothing.
class RecyclingScrollRect : public engine::ScrollRect, public IUIViewComponent, public IUIPreloadViewComponent {
    KILN_REFLECT(RecyclingScrollRect)

public:
    RecyclingScrollRect() = default;
    RecyclingScrollRect(const RecyclingScrollRect& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RecyclingScrollRect>(*this); }

    int _borderCells = 1;
    engine::Ref<engine::GameObject> _cellTemplate;
    float _spacing = 0.0f;

    void Load() override;
    // Null keeps what the cells show. Binding again (the same provider too)
    // shows a changed number of cells and scrolls to the start.
    void SetDataProvider(IRecyclingScrollRectDataProvider* dataProvider);
    void RefreshVisibleCells();
    engine::RectTransform* GetChildIfVisible(int cellIndex) const;
    float GetChildNormalizedPosition(int childIndex) const;

    const std::vector<engine::RectTransform*>& Children() const { return mChildren; }
    bool Loaded() const { return mLoaded; }
    int FirstCellIndex() const { return mFirstCellIndex; }

    bool ComponentEnabled() const override { return enabled(); }
    void EnableComponent() override { SetEnabled(true); }
    void DisableComponent() override { SetEnabled(false); }

    // Inner steps, public for the screens' tests.
    void LayoutCells();
    int GetCellIndexAtContentPosition() const;
    void OnValueChangedlistener(engine::Vector2 scrollPosition);

protected:
    void LateUpdate() override;

private:
    bool IsVertical() const { return vertical; }
    bool HasAxis() const { return vertical || horizontal; }
    float LengthOf(const engine::RectTransform& cell) const;
    float TemplateLength() const { return IsVertical() ? mTemplateCellDimensions.y : mTemplateCellDimensions.x; }
    int PoolSize() const { return static_cast<int>(mChildren.size()); }

    int mFirstCellIndex = 0;
    IRecyclingScrollRectDataProvider* mDataProvider = nullptr;
    engine::Vector2 mTemplateCellDimensions;
    // Cell objects live under the content and die with it; the scene owns them.
    std::vector<engine::RectTransform*> mChildren;
    std::vector<float> mCellSize;
    bool mLoaded = false;
    int mValueChangedListener = 0;
    bool mListening = false;
};

}  // namespace kiln
