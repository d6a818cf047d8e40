#pragma once

#include <vector>

#include "ui/controllers/UIViewController.h"
#include "ui/transitions/UITransitionController.h"
#include "ui/views/UITabView.h"

namespace kiln {

// The tab logic, apart from the view type: one child controller per tab, the
// selected one shown as the only child, replaced by one reused ReplaceChild
// request when a tab button is pressed.
class TabViewControllerBase : public UIViewController {
public:
    int DefaultTabIndex() const { return _defaultTabIndex; }
    int CurrentTabIndex() const { return mCurrentTabIndex; }
    int TabCount() const { return static_cast<int>(_tabControllers.size()); }
    const std::vector<engine::Ref<UIViewController>>& TabControllers() const { return _tabControllers; }

    // The tab shown when the controller is next added; -1 means unset.
    int InitialTabIndex = -1;

    void TransitionTab(int tabIndex);

    int _defaultTabIndex = 0;
    engine::Ref<const UITransitionController> _tabTransitionController;
    std::vector<engine::Ref<UIViewController>> _tabControllers;

protected:
    TabViewControllerBase() = default;

    void AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) override;
    void OnFirstTimeAddedToHeirarchy() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnTransitionOutComplete() override;
    virtual void OnTabChanged() {}

    // The view as a tab view; null when it is of another type.
    UITabView* TabView() const;

private:
    int mCurrentTabIndex = 0;
    UITransitionProperties mTabTransition;
};

template <typename TView>
class TabViewBaseController : public UIViewControllerOf<TView, TabViewControllerBase> {};

class TabViewController : public TabViewBaseController<UITabView> {
    KILN_REFLECT(TabViewController)
};

}  // namespace kiln
