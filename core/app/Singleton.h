#pragma once

#include "core/log/Logger.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/assets/AssetSystem.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneQueries.h"
#include "engine/util/TypeName.h"

#include <mutex>
#include <optional>
#include <string>

namespace kiln {

// One component of type T for the whole run, found or made on first use.
// Instance gives the scene's existing T, or else a copy of the built-in
// template named after T's type name (an empty object when there is none),
// named "<type name> (Singleton)", with T added when the copy lacks one, and
// kept across scene loads. Once the application has quit, or the instance
// made here is gone, it warns and gives null rather than making another
// that nothing would clean up. The lock only matters for a caller off the
// main thread.
template <typename T>
class Singleton {
public:
    Singleton() = delete;

    static T* Instance() {
        std::lock_guard lock(Mutex());
        State& state = Get();
        const std::string typeName = engine::TypeName(typeid(T));
        const bool quit = !engine::Engine::HasCurrent() || engine::Engine::Current().quitSent();
        if (quit || (state.made && !state.instance.IsAlive())) {
            Logger::LogWarning("[Singleton] Instance '" + typeName + "' already destroyed. Returning null.");
            return nullptr;
        }
        if (T* live = state.instance.Get()) {
            return live;
        }
        T* found = engine::Object::FindObjectOfType<T>();
        if (found == nullptr) {
            engine::GameObject* object = nullptr;
            if (engine::AssetSystem::HasCurrent() &&
                engine::AssetSystem::Current().Catalogue().Find(typeName) != nullptr) {
                state.handle = engine::AssetSystem::Current().InstantiateAsync(typeName);
                state.handle->WaitForCompletion();
                object = state.handle->Result();
            }
            if (object == nullptr) {
                object = engine::GameObject::Create(typeName);
            }
            object->SetName(typeName + " (Singleton)");
            found = object->template GetComponent<T>();
            if (found == nullptr) {
                found = object->template AddComponent<T>();
            }
            engine::Object::DontDestroyOnLoad(object);
        }
        state.instance = found;
        state.made = true;
        return found;
    }

private:
    struct State {
        engine::Ref<T> instance;
        bool made = false;
        // Keeps the template's copy alive: releasing the handle destroys it.
        std::optional<engine::AssetHandle<engine::GameObject>> handle;
    };
    static State& Get() {
        static State state;
        return state;
    }
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
};

}  // namespace kiln
