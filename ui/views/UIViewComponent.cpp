/*
 * Switches on a view's components only while its root is active in the hierarchy; otherwise none
 * is touched.
 */
#include "ui/views/UIViewComponent.h"

#include "engine/scene/GameObject.h"

namespace kiln {

void EnableViewComponents(engine::GameObject& root) {
    if (!root.activeInHierarchy()) {
        return;
    }
    for (IUIViewComponent* component : root.GetComponentsInChildren<IUIViewComponent>(false)) {
        component->EnableComponent();
    }
}

}  // namespace kiln
