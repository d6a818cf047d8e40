#include "ui/controllers/SwitchSceneControllers.h"

#include "engine/assets/SceneLoading.h"

namespace kiln {

KILN_FIELD_TABLE(SwitchSceneController, UIViewController)
KILN_FIELD_TABLE(SwitchAddressableSceneController, UIViewController)

void SceneSwitchControllerBase::OnBeforeTransitionIn() {}
void SceneSwitchControllerBase::OnUpdate() {}
void SceneSwitchControllerBase::ScenesActivated() {}
engine::Routine SceneSwitchControllerBase::PreloadControllers(IUIScreenManager*) { co_return; }
engine::Routine SceneSwitchControllerBase::ClearCache(UIViewCache*) { co_return; }

void SwitchSceneControllerBase::OnTransitionInComplete() {}
void SwitchSceneControllerBase::OnBeforeTransitionOut() {}
void SwitchSceneControllerBase::UpdateLoading() {}
void SwitchSceneControllerBase::UpdateActivating() {}

void SwitchAddressableSceneControllerBase::OnTransitionInComplete() {}
void SwitchAddressableSceneControllerBase::OnBeforeTransitionOut() {}
void SwitchAddressableSceneControllerBase::UpdateLoading() {}
void SwitchAddressableSceneControllerBase::UpdateActivating() {}

}  // namespace kiln
