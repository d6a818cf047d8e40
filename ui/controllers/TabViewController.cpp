#include "ui/controllers/TabViewController.h"

namespace kiln {

KILN_FIELD_TABLE(TabViewController, UIViewController)

void TabViewControllerBase::TransitionTab(int) {}
void TabViewControllerBase::AddSubControllers(IUISubControllerHeirarchyModifier&) {}
void TabViewControllerBase::OnFirstTimeAddedToHeirarchy() {}
void TabViewControllerBase::OnTransitionInComplete() {}
void TabViewControllerBase::OnBeforeTransitionOut() {}
void TabViewControllerBase::OnTransitionOutComplete() {}
UITabView* TabViewControllerBase::TabView() const { return dynamic_cast<UITabView*>(View()); }

}  // namespace kiln
