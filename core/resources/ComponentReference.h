#pragma once

#include <type_traits>

#include "engine/assets/AssetReference.h"
#include "engine/assets/AssetSystem.h"
#include "engine/scene/GameObject.h"

namespace kiln {

// A reference to a template asset whose component of type T is wanted (the
// views and the view cache load views through it). Its own load is of the
// template; LoadAssetAsync chains the component onto it.
template <typename T>
class ComponentReference : public engine::AssetReference {
    KILN_REFLECT(ComponentReference)

public:
    using engine::AssetReference::AssetReference;

    // Completes, as soon as the template has loaded, with its root's first
    // T (null when it has none). The reference's own load holds the template;
    // the returned operation holds one use of that load until released.
    engine::AssetHandle<T> LoadAssetAsync() {
        const engine::AssetHandle<engine::GameObject> own = engine::AssetReference::LoadAssetAsync<engine::GameObject>();
        return engine::AssetSystem::Current().CreateChainOperation<T>(own, [](const engine::AssetHandle<>& done) -> T* {
            auto* root = dynamic_cast<engine::GameObject*>(done.Result());
            return root != nullptr ? root->GetComponent<T>() : nullptr;
        });
    }

    // Null until the reference's load is done; then the template's T (null
    // when it has none).
    T* Asset() const {
        auto* root = dynamic_cast<engine::GameObject*>(engine::AssetReference::Asset());
        return root != nullptr ? root->GetComponent<T>() : nullptr;
    }
};

template <typename T>
const engine::FieldTable& ComponentReference<T>::StaticFieldTable() {
    static const engine::FieldTable table(std::type_identity<ComponentReference<T>>{},
                                          std::type_identity<engine::AssetReference>{},
                                          "ComponentReference", {});
    return table;
}

}  // namespace kiln
