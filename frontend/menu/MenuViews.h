#pragma once

#include <stdexcept>
#include <string>

#include "engine/assets/AssetSystem.h"
#include "engine/assets/DataAsset.h"
#include "engine/scene/GameObject.h"
#include "ui/views/UIViewCache.h"

namespace kiln {

// Instantiates the view authored at `address` under `templates` (inactive: the
// menu's view cache copies it) and gives it to `controller` as its view.
// Needs the current asset system and the view's types registered.
template <typename TView, typename TController>
TView* AdoptMenuView(TController& controller, const std::string& address, engine::Transform* templates) {
    if (!engine::AssetSystem::HasCurrent()) throw std::runtime_error("menu screens: no asset system for " + address);
    engine::AssetHandle<engine::GameObject> handle = engine::AssetSystem::Current().InstantiateAsync(address, templates);
    handle.WaitForCompletion();
    engine::GameObject* object = handle.Result();
    TView* view = object != nullptr ? object->template GetComponent<TView>() : nullptr;
    if (view == nullptr) throw std::runtime_error("menu screens: " + address + " gives no view");
    view->SetUniqueId("Menu/" + controller.name());
    controller._viewObject = view;
    controller._loadOption = UIViewCache::UIViewLoadOption::Global;
    engine::detail::EnableDataAsset(controller);
    return view;
}

}  // namespace kiln
