/*
 * Shows a long list through a small pool of cell objects that are refilled as the content scrolls.
 * Load builds the pool and subscribes to the scroll event, and SetDataProvider binds the data. A
 * scroll event turns the content position into a first cell index, recycles cells until the pool
 * starts there and lays them out. LateUpdate writes measured lengths to mCellSize, which gives the
 * content size and later indices. mChildren[i] stands for data cell mFirstCellIndex + i. The
 * provider is a plain pointer used on every scroll, so it must outlive its binding.
 */
#include "ui/widgets/RecyclingScrollRect.h"

#include <algorithm>
#include <cmath>

#include "core/log/Logger.h"

namespace kiln {

// A copy is a fresh, unloaded list with the same settings.
RecyclingScrollRect::RecyclingScrollRect(const RecyclingScrollRect& other)
    : engine::ScrollRect(other),
      IUIViewComponent(other),
      IUIPreloadViewComponent(other),
      _borderCells(other._borderCells),
      _cellTemplate(other._cellTemplate),
      _spacing(other._spacing) {
    // The copied event holds the original's listener, which points at the original.
    if (other.mListening) {
        // The original's id is used because the listener came along with the copied event. The
        // copy's own Load adds a new one.
        onValueChanged.RemoveListener(other.mValueChangedListener);
    }
}

float RecyclingScrollRect::LengthOf(const engine::RectTransform& cell) const {
    const engine::Rect rect = cell.rect();
    return IsVertical() ? rect.height : rect.width;
}

void RecyclingScrollRect::Load() {
    engine::RectTransform* view = viewport.Get();
    engine::RectTransform* contentRect = content.Get();
    engine::GameObject* cellTemplate = _cellTemplate.Get();
    if (view == nullptr || contentRect == nullptr || cellTemplate == nullptr) {
        return;
    }
    auto* templateRect = dynamic_cast<engine::RectTransform*>(cellTemplate->transform());
    if (templateRect == nullptr) {
        return;
    }
    const engine::Rect templateBox = templateRect->rect();
    mTemplateCellDimensions = {templateBox.width, templateBox.height};

    int poolSize = 0;
    const float templateLength = TemplateLength();
    if (HasAxis() && templateLength > 0.0f) {
        const float viewLength = IsVertical() ? view->rect().height : view->rect().width;
        // A viewport 500 long with a template of 120 needs 5 cells to cover it, and one border
        // cell at each end makes 7.
        poolSize = static_cast<int>(std::ceil(viewLength / templateLength)) + 2 * _borderCells;
    }
    if (!HasAxis() || poolSize <= 0) {
        Logger::LogWarning("RecyclingScrollRect: loading failed, the cell template exceeds the viewport.");
        return;
    }

    mChildren.clear();
    mChildren.reserve(static_cast<std::size_t>(poolSize));
    // Anchors and pivot go to the starting edge, so the content grows away from it. As both
    // anchors coincide on the scroll axis, sizeDelta equals the content's length there, which
    // LateUpdate relies on.
    if (IsVertical()) {
        contentRect->SetAnchorMin({contentRect->anchorMin().x, 1.0f});
        contentRect->SetAnchorMax({contentRect->anchorMax().x, 1.0f});
        contentRect->SetPivot({contentRect->pivot().x, 1.0f});
    } else {
        contentRect->SetAnchorMin({0.0f, contentRect->anchorMin().y});
        contentRect->SetAnchorMax({0.0f, contentRect->anchorMax().y});
        contentRect->SetPivot({0.0f, contentRect->pivot().y});
    }
    for (int i = 0; i < poolSize; ++i) {
        engine::GameObject* cell = engine::Object::Instantiate(cellTemplate, contentRect);
        mChildren.push_back(static_cast<engine::RectTransform*>(cell->transform()));
    }
    LayoutCells();
    const float position = IsVertical() ? contentRect->anchoredPosition().y : contentRect->anchoredPosition().x;
    // Horizontal content scrolls towards negative x, hence the abs: at -250 with cells of 100,
    // floor gives -3, abs gives 3, and a border of 1 makes the index 2.
    mFirstCellIndex = std::max(0, std::abs(static_cast<int>(std::floor(position / templateLength))) - _borderCells);

    if (!mListening) {
        mValueChangedListener = onValueChanged.AddListener([this](engine::Vector2 p) { OnValueChangedlistener(p); });
        mListening = true;
    }
    mLoaded = true;
}

void RecyclingScrollRect::SetDataProvider(IRecyclingScrollRectDataProvider* dataProvider) {
    mDataProvider = dataProvider;
    if (dataProvider == nullptr) {
        return;
    }
    if (!mLoaded) {
        Logger::LogWarning(
            "RecyclingScrollRect: Child IUIViewComponent elements may not function correctly when not loaded as part "
            "of a UIView hierarchy.");
        Load();
    }
    const int count = std::max(0, dataProvider->CellCount());
    // These are first estimates, with the template's length for cells beyond the pool. LateUpdate
    // replaces an entry once a pool cell stands for it. Spacing is part of each entry, so a plain
    // sum gives a cell's offset.
    mCellSize.assign(static_cast<std::size_t>(count), 0.0f);
    for (int i = 0; i < count; ++i) {
        const float length = i < PoolSize() ? LengthOf(*mChildren[static_cast<std::size_t>(i)]) : TemplateLength();
        mCellSize[static_cast<std::size_t>(i)] = length + _spacing;
    }
    mFirstCellIndex = GetCellIndexAtContentPosition();
    for (int i = 0; i < PoolSize(); ++i) {
        engine::RectTransform* cell = mChildren[static_cast<std::size_t>(i)];
        // With 3 data cells and a pool of 7, the last 4 cell objects are hidden. A later binding
        // with more data shows them again.
        if (i < count) {
            if (!cell->gameObject()->activeSelf()) {
                cell->gameObject()->SetActive(true);
            }
            if (mFirstCellIndex + i < count) {
                dataProvider->CellChanged(*cell, mFirstCellIndex + i);
            }
        } else {
            cell->gameObject()->SetActive(false);
        }
    }
    SetNormalizedPosition({0.0f, 1.0f});
    // Called directly so that the cells are laid out even if setting the position raised no event.
    OnValueChangedlistener({0.0f, 1.0f});
}

// Adds up cell lengths until the sum passes the content position, then steps back by the border.
// With lengths of 100 and y at 250, the sums 100, 200, 300 stop at cell 2, and a border of 1 gives
// 1. On the horizontal axis the sum runs downwards to match the negative x.
int RecyclingScrollRect::GetCellIndexAtContentPosition() const {
    const engine::RectTransform* contentRect = content.Get();
    if (contentRect == nullptr) {
        return 0;
    }
    const engine::Vector2 position = contentRect->anchoredPosition();
    float sum = 0.0f;
    int stop = -1;
    for (std::size_t i = 0; i < mCellSize.size(); ++i) {
        if (IsVertical()) {
            sum += mCellSize[i];
            if (sum > position.y) {
                stop = static_cast<int>(i);
                break;
            }
        } else {
            sum -= mCellSize[i];
            if (sum < position.x) {
                stop = static_cast<int>(i);
                break;
            }
        }
    }
    if (stop < 0) {
        return 0;
    }
    const int entries = static_cast<int>(mCellSize.size());
    // A pool that can hold the whole list has to start at 0. Returning here also keeps the clamp's
    // upper bound from going negative.
    if (PoolSize() >= entries) {
        return 0;
    }
    return std::clamp(stop - _borderCells, 0, entries - PoolSize());
}

// Places the pool end to end after the summed lengths of the cells before it. With a first index
// of 2 and entries of 110, the first cell lies at 220, negated for vertical lists because y grows
// upwards.
void RecyclingScrollRect::LayoutCells() {
    float offset = 0.0f;
    for (int i = 0; i < mFirstCellIndex && i < static_cast<int>(mCellSize.size()); ++i) {
        offset += mCellSize[static_cast<std::size_t>(i)];
    }
    for (engine::RectTransform* cell : mChildren) {
        if (IsVertical()) {
            cell->SetAnchorMin({cell->anchorMin().x, 1.0f});
            cell->SetAnchorMax({cell->anchorMax().x, 1.0f});
            cell->SetAnchoredPosition({cell->anchoredPosition().x, -offset});
            offset += cell->rect().height + _spacing;
        } else {
            cell->SetAnchorMin({0.0f, cell->anchorMin().y});
            cell->SetAnchorMax({0.0f, cell->anchorMax().y});
            cell->SetAnchoredPosition({offset, cell->anchoredPosition().y});
            offset += cell->rect().width + _spacing;
        }
    }
}

void RecyclingScrollRect::OnValueChangedlistener(engine::Vector2 /*scrollPosition*/) {
    if (mDataProvider == nullptr || mChildren.empty()) {
        return;
    }
    const int target = GetCellIndexAtContentPosition();
    const int count = mDataProvider->CellCount();
    // Moving towards the end, the front cell takes the index just past the pool: with 7 cells and
    // a first index of 3 it becomes cell 10. A long jump repeats this for each index in between.
    while (mFirstCellIndex < target) {
        engine::RectTransform* cell = mChildren.front();
        cell->SetAsLastSibling();
        std::rotate(mChildren.begin(), mChildren.begin() + 1, mChildren.end());
        if (PoolSize() + mFirstCellIndex < count) {
            mDataProvider->CellChanged(*cell, PoolSize() + mFirstCellIndex);
        }
        ++mFirstCellIndex;
    }
    while (mFirstCellIndex > target) {
        engine::RectTransform* cell = mChildren.back();
        cell->SetAsFirstSibling();
        // Rotating through reverse iterators brings the last cell to the front. The decrement
        // comes before the refill, since this cell takes the new first index.
        std::rotate(mChildren.rbegin(), mChildren.rbegin() + 1, mChildren.rend());
        --mFirstCellIndex;
        if (mFirstCellIndex >= 0) {
            mDataProvider->CellChanged(*cell, mFirstCellIndex);
        }
    }
    LayoutCells();
}

void RecyclingScrollRect::LateUpdate() {
    engine::RectTransform* contentRect = content.Get();
    if (mDataProvider != nullptr && contentRect != nullptr && !mChildren.empty()) {
        const int entries = static_cast<int>(mCellSize.size());
        for (int i = 0; i < PoolSize(); ++i) {
            const int index = mFirstCellIndex + i;
            if (index >= 0 && index < entries) {
                mCellSize[static_cast<std::size_t>(index)] = LengthOf(*mChildren[static_cast<std::size_t>(i)]) + _spacing;
            }
        }
        float sum = 0.0f;
        for (float length : mCellSize) {
            sum += length;
        }
        const engine::Vector2 size = contentRect->sizeDelta();
        const float current = IsVertical() ? size.y : size.x;
        if (sum != current) {
            contentRect->SetSizeDelta(IsVertical() ? engine::Vector2{size.x, sum} : engine::Vector2{sum, size.y});
            OnValueChangedlistener(normalizedPosition());
        }
    }
    // Runs last so that the base class works with the content size just set.
    engine::ScrollRect::LateUpdate();
}

void RecyclingScrollRect::RefreshVisibleCells() {
    if (mDataProvider == nullptr || !mLoaded) {
        return;
    }
    const int count = mDataProvider->CellCount();
    for (int i = 0; i < PoolSize(); ++i) {
        if (mFirstCellIndex + i < count) {
            mDataProvider->CellChanged(*mChildren[static_cast<std::size_t>(i)], mFirstCellIndex + i);
        }
    }
}

// Finds the cell by its place in the pool, so a border cell outside the viewport is returned too.
engine::RectTransform* RecyclingScrollRect::GetChildIfVisible(int cellIndex) const {
    if (mDataProvider == nullptr || cellIndex < 0 || cellIndex >= mDataProvider->CellCount() || mChildren.empty()) {
        return nullptr;
    }
    const int position = cellIndex - mFirstCellIndex;
    if (position < 0 || position >= PoolSize()) {
        return nullptr;
    }
    return mChildren[static_cast<std::size_t>(position)];
}

// Goes by index and not by measured length: index 2 in a list of 5 gives 2 / 4 = 0.5.
float RecyclingScrollRect::GetChildNormalizedPosition(int childIndex) const {
    if (mDataProvider == nullptr || !HasAxis()) {
        return 0.0f;
    }
    const int last = mDataProvider->CellCount() - 1;
    if (last <= 0) {
        return 0.0f;  // one cell: no defined position, the start
    }
    return std::clamp(static_cast<float>(childIndex) / static_cast<float>(last), 0.0f, 1.0f);
}

}  // namespace kiln
