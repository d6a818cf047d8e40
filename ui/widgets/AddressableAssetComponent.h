/*
 * Ties one asset's lifetime to a component and hands the loaded result to a subclass hook. Awake
 * publishes the component in a shared State, Load stores the request's handle there, and
 * OnLoadComplete receives the result either inside Load or from the completion callback. OnDestroy
 * releases a finished load itself and leaves a pending one to that callback. Awake must run before
 * an asynchronous load completes, or the asset is released undelivered.
 */
#pragma once

#include "engine/fields/EnumInfo.h"
#include "engine/fields/FieldTable.h"

#include <memory>

#include "core/log/Logger.h"
#include "engine/assets/AssetHandle.h"
#include "engine/assets/AssetReference.h"
#include "engine/assets/AssetSystem.h"
#include "engine/rendering/Texture2D.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Graphic.h"
#include "ui/views/UIViewComponent.h"

namespace kiln {

// Loads one asset by reference when its view loads and releases it when
// destroyed. The load's state is shared with its completion, so a component
// destroyed while its asset loads leaves the completion nothing dangling: it
// finds the component gone and releases the asset.
template <typename TComponent, typename TAsset>
class AddressableAssetComponent : public engine::Component, public IUIPreloadViewComponent {
public:
    bool _synchronousLoad = false;
    engine::AssetReference _reference;

    bool ComponentEnabled() const { return enabled(); }
    TComponent* Target() const { return mTarget.Get(); }
    void SetTarget(TComponent* target) { mTarget = target; }
    const engine::AssetHandle<TAsset>& Handle() const { return mState->Handle; }

    void Load() override {
        // Load may come before Awake, so the target is looked up here too; one given through
        // SetTarget is kept while it lives.
        if (!mTarget) {
            mTarget = gameObject()->template GetComponent<TComponent>();
        }
        if (mState->Handle.IsValid()) {
            Logger::LogError("AddressableAssetComponent: the asset handle is already valid; the first load stands.");
            return;
        }
        mState->Handle = engine::AssetSystem::Current().LoadAssetAsync<TAsset>(_reference.RuntimeKey());
        if (_synchronousLoad) {
            // Blocks until the load ends and delivers the result before Load returns, with no
            // listener registered.
            OnLoadComplete(mState->Handle.WaitForCompletion());
            return;
        }
        std::shared_ptr<State> state = mState;
        mState->Listener = mState->Handle.AddCompleted([state](const engine::AssetHandle<TAsset>& handle) {
            // The id is spent once the callback runs; zero tells Unload there is nothing left to
            // remove.
            state->Listener = 0;
            if (state->Owner == nullptr || !state->Object.IsAlive()) {
                state->Handle.Release();
                return;
            }
            state->Owner->OnLoadComplete(handle.Result());
        });
    }

    void Unload() {
        engine::AssetHandle<TAsset>& handle = mState->Handle;
        if (!handle.IsValid()) {
            return;
        }
        // A pending handle keeps its listener, because after OnDestroy that callback is what
        // releases the asset.
        if (!handle.IsDone()) {
            Logger::LogWarning("Attempting to release asset before load completed.");
            return;
        }
        if (mState->Listener != 0) {
            handle.RemoveCompleted(mState->Listener);
            mState->Listener = 0;
        }
        handle.Release();
    }

protected:
    AddressableAssetComponent() = default;
    // mState is left out, so a copy starts with an empty state of its own. Sharing it would let
    // two components overwrite each other's Owner and release the same handle.
    AddressableAssetComponent(const AddressableAssetComponent& other)
        : engine::Component(other),
          IUIPreloadViewComponent(other),
          _synchronousLoad(other._synchronousLoad),
          _reference(other._reference),
          mTarget(other.mTarget) {}

    // The handle's result is passed on unchecked, so an override has to cope with null.
    virtual void OnLoadComplete(typename engine::AssetHandle<TAsset>::ResultType asset) = 0;

    void Awake() override {
        if (!mTarget) {
            mTarget = gameObject()->template GetComponent<TComponent>();
        }
        mState->Owner = this;
        mState->Object = gameObject();
    }

    void OnDestroy() override {
        Unload();
        mState->Owner = nullptr;
    }

private:
    struct State {
        // Set by Awake and cleared by OnDestroy; null outside that span.
        AddressableAssetComponent* Owner = nullptr;
        engine::Ref<engine::GameObject> Object;
        engine::AssetHandle<TAsset> Handle;
        int Listener = 0;
    };

    engine::Ref<TComponent> mTarget;
    std::shared_ptr<State> mState = std::make_shared<State>();
};

// Puts a loaded texture on an image as its sprite.
class AddressableAssetImage : public AddressableAssetComponent<engine::Image, engine::Texture2D>, public engine::Reflected {
    KILN_REFLECT(AddressableAssetImage)

public:
    AddressableAssetImage() = default;
    AddressableAssetImage(const AddressableAssetImage& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<AddressableAssetImage>(*this); }

protected:
    void OnLoadComplete(engine::Texture2D* asset) override;
};

}  // namespace kiln
