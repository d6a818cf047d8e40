#pragma once

#include <functional>
#include <vector>

#include "engine/ui/Selectable.h"
#include "ui/views/UIView.h"

namespace kiln {

// A view with one button per tab; the tab controller listens to
// TabButtonHandler while it has the view.
class UITabView : public UIView {
    KILN_REFLECT(UITabView)

public:
    UITabView() = default;
    UITabView(const UITabView& other) : UIView(other), _tabButton(other._tabButton) {}
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<UITabView>(*this); }

    std::function<void(int)> TabButtonHandler;
    std::vector<engine::Ref<engine::Button>> _tabButton;
    const std::vector<engine::Ref<engine::Button>>& Buttons() const { return _tabButton; }

    // Shows the selection; empty here.
    virtual void SetTabSelected(int /*index*/) {}

    void OnTabButtonClicked(int index);

protected:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace kiln
