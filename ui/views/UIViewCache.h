#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetHandle.h"
#include "engine/containers/OrderedMap.h"
#include "engine/fields/EnumInfo.h"
#include "engine/routines/Routine.h"
#include "engine/scene/Component.h"
#include "engine/util/MulticastEvent.h"

namespace kiln {

class UIView;
class ComponentReferenceUIView;

// Makes view instances from templates and keeps them per scope for reuse. A
// component on the root canvas's object. Every table holds weak handles, and
// a destroyed view is dropped from every scope, so nothing here ever points
// at a destroyed view.
class UIViewCache : public engine::Component {
public:
    enum class UIViewLoadOption {
        Scene = 0,             // under the current scene
        Parent = 1,            // a dependency inside its parent view; not cached here
        DestroyOnRelease = 2,  // destroyed when released
        Global = 3,            // for the whole run
    };

    struct UIViewLoadOptionPair {
        UIViewLoadOption LoadOption;
        engine::Ref<UIView> View;
    };

    // The result of CreateReferenceAsync: done once the template has loaded
    // (or failed); Result is the cached, disabled instance or null.
    class CreateReferenceOperation final : public engine::IAsyncOperation {
    public:
        bool IsDone() const override { return mDone; }
        UIView* Result() const;

    private:
        friend class UIViewCache;
        bool mDone = false;
        engine::Ref<UIView> mResult;
    };

    static constexpr int InitialMaxViewSize = 25;
    static constexpr const char* GlobalCacheKey = "Global";
    static constexpr const char* TempCacheKey = "Temp";

    UIViewCache();
    UIViewCache(const UIViewCache& other);
    ~UIViewCache() override;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<UIViewCache>(*this); }

    std::string CurrentScene;
    engine::MulticastEvent<UIView&> OnViewCreated;

    std::shared_ptr<CreateReferenceOperation> CreateReferenceAsync(UIViewLoadOption loadOption,
                                                                   ComponentReferenceUIView& viewReference);
    UIView* CreateReference(UIViewLoadOption loadOption, UIView& viewTemplate);
    UIView* GetReference(UIViewLoadOption loadOption, ComponentReferenceUIView& viewReference,
                         engine::Transform* viewParent);
    UIView* GetReference(UIViewLoadOption loadOption, UIView& viewTemplate, engine::Transform* viewParent);
    void ReleaseReference(UIViewLoadOption loadOption, UIView& view);
    void DeferReleaseReference(UIViewLoadOption loadOption, UIView& view);
    void ReleaseDeferredViews();
    // Destroys cached views (only those of other scenes when staleScenesOnly)
    // over several frames, then unloads unused assets.
    engine::Routine DestroyAll(bool staleScenesOnly);

    // "Scene_" + CurrentScene, "Temp" or "Global".
    std::string LoadOptionToString(UIViewLoadOption loadOption) const;

    // For tests and tools: the live cached view under a key, the number of
    // deferred releases and whether a template handle is held for a GUID.
    UIView* FindCachedView(const std::string& cacheKey, const std::string& uniqueId) const;
    int CachedViewCount(const std::string& cacheKey) const;
    int DeferredReleaseCount() const { return static_cast<int>(mDeferredReleaseViews.size()); }
    bool HasTemplateHandle(const std::string& guid) const;

protected:
    // Gives the cache's uses of loaded templates back.
    void OnDestroy() override;

private:
    struct ComponentReferenceHandle {
        ComponentReferenceUIView* ComponentReference = nullptr;
        engine::AssetHandle<UIView> Handle;
        bool IsValid() const { return Handle.IsValid(); }
        UIView* Result() const;
        void Release();
    };
    using ViewTable = engine::OrderedMap<std::string, engine::Ref<UIView>>;

    ViewTable& GetCacheRoot(const std::string& key);
    UIView* InstantiateView(ViewTable& cache, UIView& viewTemplate, engine::Transform* parent, bool startActive);
    UIView* CreateOrInstantiateReference(UIViewLoadOption loadOption, UIView& viewTemplate);
    UIView* GetOrInstantiateReference(UIViewLoadOption loadOption, UIView& viewTemplate, engine::Transform* viewParent);
    UIView* GetReferenceFromParent(const std::string& uniqueId, engine::Transform* viewParent);
    std::string ResolveUniqueId(ComponentReferenceUIView& viewReference);
    void ClearPendingRelease(UIViewLoadOption loadOption, const std::string& uniqueId);
    engine::Transform* RedirectViewParent(engine::Transform* viewParent, const std::string& uniqueId) const;
    UIView* StoreHandleAndCreate(UIViewLoadOption loadOption, ComponentReferenceUIView& viewReference,
                                 engine::AssetHandle<UIView> handle);
    void DestroyView(UIView& view);
    // A live cached view, dropping a dead entry on the way.
    UIView* LiveEntry(ViewTable& cache, const std::string& uniqueId);

    engine::OrderedMap<std::string, ComponentReferenceHandle> mCachedAssetHandles;
    engine::OrderedMap<std::string, ViewTable> mViewCacheLookup;
    std::vector<UIViewLoadOptionPair> mDeferredReleaseViews;
    std::vector<std::string> mRemoveList;
};

KILN_ENUM(UIViewCache::UIViewLoadOption, Scene, Parent, DestroyOnRelease, Global)

}  // namespace kiln
