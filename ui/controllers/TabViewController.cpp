/*
 * Runs a list of child controllers as tabs with one of them shown. The initial tab goes in while
 * the controller is being added; later switches are queued as replace requests on this controller
 * and carried out when its transitions are processed. The view's button handler is attached only
 * from the end of the transition in to the start of the transition out.
 */
#include "ui/controllers/TabViewController.h"

#include "core/log/Logger.h"
#include "ui/controllers/Guarded.h"

namespace kiln {

KILN_FIELD_TABLE(TabViewController, UIViewController, KILN_FIELD(_viewObject), KILN_FIELD(_addressableViewObject),
                 KILN_FIELD(_loadOption), KILN_FIELD(_defaultTabIndex), KILN_FIELD(_tabTransitionController),
                 KILN_FIELD(_tabControllers))

UITabView* TabViewControllerBase::TabView() const { return dynamic_cast<UITabView*>(View()); }

void TabViewControllerBase::OnFirstTimeAddedToHeirarchy() {
    // The base runs this hook once, before the first AddSubControllers. The two controllers stay
    // null until TransitionTab fills them in for each switch.
    mTabTransition = UITransitionProperties::ReplaceChild(_tabTransitionController.Get(), nullptr, nullptr, nullptr);
    // A tab chosen before the first add is kept: 2 stays 2, while -1 becomes _defaultTabIndex.
    if (InitialTabIndex < 0) {
        InitialTabIndex = _defaultTabIndex;
    }
}

void TabViewControllerBase::AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) {
    if (TabCount() == 0) {
        return;
    }
    // An index out of range falls back to the first tab: with three tabs, 2 stays 2, but 3 or -1
    // gives 0.
    const int index = InitialTabIndex >= 0 && InitialTabIndex < TabCount() ? InitialTabIndex : 0;
    UIViewController* tab = _tabControllers[static_cast<std::size_t>(index)].Get();
    if (tab == nullptr) {
        Logger::LogError("Controller " + name() + " has no controller for tab " + std::to_string(index) + ".");
        return;
    }
    heirarchy.AddChildAndLoadViews(*tab, View() != nullptr ? View()->transform() : nullptr);
    mCurrentTabIndex = index;
    if (UITabView* view = TabView()) {
        view->SetTabSelected(index);
    }
}

void TabViewControllerBase::OnTransitionInComplete() {
    if (UITabView* view = TabView()) {
        // The handler captures this controller, so it must be taken off again before the view is
        // given up.
        view->TabButtonHandler = [this](int tabIndex) { TransitionTab(tabIndex); };
    }
}

void TabViewControllerBase::OnBeforeTransitionOut() {
    if (UITabView* view = TabView()) {
        view->TabButtonHandler = nullptr;
    }
}

// A tab chosen through InitialTabIndex holds for one appearance; the next one starts from the
// default unless it is set again.
void TabViewControllerBase::OnTransitionOutComplete() { InitialTabIndex = _defaultTabIndex; }

void TabViewControllerBase::TransitionTab(int tabIndex) {
    UIViewController* current = mCurrentTabIndex >= 0 && mCurrentTabIndex < TabCount()
                                    ? _tabControllers[static_cast<std::size_t>(mCurrentTabIndex)].Get()
                                    : nullptr;
    // After a switch the index names the incoming tab, which lacks focus until its transition
    // ends, so presses made meanwhile stop here.
    if (current == nullptr || !current->HasFocus()) {
        Logger::LogWarning("Cannot transition as current tab is not in focus.");
        return;
    }
    if (tabIndex == mCurrentTabIndex || tabIndex < 0 || tabIndex >= TabCount()) {
        return;
    }
    UIViewController* next = _tabControllers[static_cast<std::size_t>(tabIndex)].Get();
    if (next == nullptr) {
        return;
    }
    mTabTransition.FromController = current;
    mTabTransition.ToController = next;
    // Transition stores a copy, so the reused request can be changed for the next switch.
    Transition(mTabTransition);
    mCurrentTabIndex = tabIndex;
    if (UITabView* view = TabView()) {
        view->SetTabSelected(tabIndex);
    }
    // Called after the index and the view are updated, so an override reads the new
    // CurrentTabIndex although the replacement is only queued.
    detail::Guarded([&] { OnTabChanged(); });
}

}  // namespace kiln
