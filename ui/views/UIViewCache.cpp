/*
 * Hands out view instances made from templates and takes them back for reuse. Instances sit in
 * tables by scope and then by unique id, while loaded templates are filed separately by asset
 * guid. A get cancels a pending release, picks the parent, loads the template if needed, then
 * reuses or makes the instance and enables it. A release parks the view under the cache's own
 * transform or destroys it; a deferred one waits in a queue for ReleaseDeferredViews. The Parent
 * option bypasses the tables and works on the children of the owning view.
 */
#include "ui/views/UIViewCache.h"

#include <exception>

#include "core/log/Logger.h"
#include "engine/assets/AssetSystem.h"
#include "engine/loop/Time.h"
#include "engine/scene/Transform.h"
#include "ui/views/ComponentReferenceUIView.h"
#include "ui/views/UIView.h"

namespace kiln {

KILN_FIELD_TABLE(ComponentReferenceUIView, ComponentReference<UIView>)

namespace {

// Real time one DestroyAll frame may spend destroying views.
constexpr double kDestroyBudgetSeconds = 0.06666667;

// The pointer can only be read by rethrowing it. The general message below is logged in every
// case, also when there is no exception or it is not a std::exception.
void LogLoadFailure(const std::string& guid, std::exception_ptr exception) {
    if (exception) {
        try {
            std::rethrow_exception(exception);
        } catch (const std::exception& error) {
            Logger::LogException(error);
        } catch (...) {
        }
    }
    Logger::LogError("Could not load the view template " + guid +
                     "; is the asset registered with the asset system?");
}

}  // namespace

// --- the reference ---

const std::string& ComponentReferenceUIView::UniqueId() {
    if (!mUniqueId.empty()) {
        return mUniqueId;
    }
    // Once the reference has a valid load operation only its result counts: while there is none,
    // the lookup below is not tried and the id stays empty.
    if (OperationHandle().IsValid()) {
        if (UIView* loaded = Asset()) {
            mUniqueId = loaded->UniqueId();
        }
    } else if (engine::AssetSystem::HasCurrent() && RuntimeKeyIsValid()) {
        auto locations = engine::AssetSystem::Current().LoadResourceLocationsAsync<engine::GameObject>(RuntimeKey());
        // Blocks until the lookup ends. Only the first location is used, and its key is copied
        // before the operation is released.
        const std::vector<engine::ResourceLocation>& found = locations.WaitForCompletion();
        if (!found.empty()) {
            mUniqueId = found.front().PrimaryKey;
        }
        locations.Release();
    }
    return mUniqueId;
}

// --- records ---

UIView* UIViewCache::CreateReferenceOperation::Result() const { return mResult.Get(); }

UIView* UIViewCache::ComponentReferenceHandle::Result() const { return Handle.Result(); }

// Gives back two uses of the asset: the reference's own load and the cache's handle. The reference
// is held by plain pointer, so it must still exist at this point.
void UIViewCache::ComponentReferenceHandle::Release() {
    if (ComponentReference != nullptr) {
        ComponentReference->ReleaseAsset();
    }
    if (Handle.IsValid()) {
        Handle.Release();
    }
}

// --- the cache ---

UIViewCache::UIViewCache() {
    mDeferredReleaseViews.reserve(InitialMaxViewSize);
    mRemoveList.reserve(InitialMaxViewSize);
}

// A copy of a cache is a new, empty cache of the same scene.
UIViewCache::UIViewCache(const UIViewCache& other) : engine::Component(other), CurrentScene(other.CurrentScene) {
    mDeferredReleaseViews.reserve(InitialMaxViewSize);
    mRemoveList.reserve(InitialMaxViewSize);
}

UIViewCache::~UIViewCache() = default;

void UIViewCache::OnDestroy() {
    // Only the cache's own uses: each reference still owns its load and
    // gives it back when it goes.
    for (auto& [guid, record] : mCachedAssetHandles) {
        if (record.Handle.IsValid()) {
            record.Handle.Release();
        }
    }
    mCachedAssetHandles.clear();
}

// A Scene key is built from CurrentScene at the time of the call, so the same view can resolve to
// another table after a scene change: Scene_Menu first, Scene_Game later. Parent has no table, and
// the callers deal with it before they get here.
std::string UIViewCache::LoadOptionToString(UIViewLoadOption loadOption) const {
    switch (loadOption) {
        case UIViewLoadOption::Scene: return "Scene_" + CurrentScene;
        case UIViewLoadOption::DestroyOnRelease: return TempCacheKey;
        default: return GlobalCacheKey;
    }
}

// Makes an empty table on first use; the const queries at the end use find instead, so asking
// creates nothing.
UIViewCache::ViewTable& UIViewCache::GetCacheRoot(const std::string& key) { return mViewCacheLookup[key]; }

UIView* UIViewCache::LiveEntry(ViewTable& cache, const std::string& uniqueId) {
    auto found = cache.find(uniqueId);
    if (found == cache.end()) {
        return nullptr;
    }
    // A view destroyed elsewhere leaves an empty handle behind. Dropping it here lets the caller
    // build a new instance as if there had been none.
    if (!found->second) {
        cache.erase(uniqueId);
        return nullptr;
    }
    return found->second.Get();
}

// Callers come here only after LiveEntry found nothing, since the entry for this id is
// overwritten. With startActive the view is still unloaded; GetOrInstantiateReference enables it,
// and so loads it, right after.
UIView* UIViewCache::InstantiateView(ViewTable& cache, UIView& viewTemplate, engine::Transform* parent,
                                     bool startActive) {
    const std::string uniqueId = viewTemplate.UniqueId();
    UIView* view = engine::Object::Instantiate(&viewTemplate, parent);
    engine::GameObject& object = *view->gameObject();
    object.SetName(uniqueId);
    if (!object.activeInHierarchy()) {
        Logger::LogError("UIView " + uniqueId + " was instantiated on an inactive object; activating it.");
        object.SetActive(true);
    }
    if (!view->enabled()) {
        Logger::LogError("UIView was instantiated but was already disable:d " + uniqueId + ".");
        view->SetEnabled(true);
    }
    if (!startActive) {
        view->transform()->SetAsFirstSibling();
        view->DisableInteraction();
        view->Disable();
    }
    // Views authored inside the template are switched off and announced, but not entered in the
    // table; they are reached through the outer view.
    for (UIView* nested : object.GetComponentsInChildren<UIView>(true)) {
        if (nested == view) {
            continue;
        }
        if (cache.contains(nested->UniqueId())) {
            Logger::LogWarning("A UIView is already cached for ID " + nested->UniqueId() + ".");
        }
        nested->gameObject()->SetName(nested->UniqueId());
        nested->DisableInteraction();
        nested->Disable();
        OnViewCreated.Invoke(*nested);
    }
    // Entered before the event, so a listener that asks the cache for this view gets this instance
    // and not a second one.
    cache.insert_or_assign(uniqueId, engine::Ref<UIView>(view));
    OnViewCreated.Invoke(*view);
    return view;
}

// --- creating without showing ---

UIView* UIViewCache::CreateReference(UIViewLoadOption loadOption, UIView& viewTemplate) {
    if (loadOption == UIViewLoadOption::Parent) {
        Logger::LogWarning("Attempted to create reference to " + viewTemplate.UniqueId() + " with Parent Load Option.");
        return nullptr;
    }
    return CreateOrInstantiateReference(loadOption, viewTemplate);
}

// An instance that exists is returned as it stands, even if it is on show; only a new one is
// created switched off under the cache.
UIView* UIViewCache::CreateOrInstantiateReference(UIViewLoadOption loadOption, UIView& viewTemplate) {
    ViewTable& cache = GetCacheRoot(LoadOptionToString(loadOption));
    if (UIView* cached = LiveEntry(cache, viewTemplate.UniqueId())) {
        return cached;
    }
    return InstantiateView(cache, viewTemplate, transform(), false);
}

UIView* UIViewCache::StoreHandleAndCreate(UIViewLoadOption loadOption, ComponentReferenceUIView& viewReference,
                                          engine::AssetHandle<UIView> handle) {
    // Read before the handle is moved into the record, which then holds on to the template.
    UIView* viewTemplate = handle.Result();
    ComponentReferenceHandle record;
    record.ComponentReference = &viewReference;
    record.Handle = std::move(handle);
    mCachedAssetHandles.insert_or_assign(viewReference.AssetGUID(), std::move(record));
    return CreateOrInstantiateReference(loadOption, *viewTemplate);
}

std::shared_ptr<UIViewCache::CreateReferenceOperation> UIViewCache::CreateReferenceAsync(
    UIViewLoadOption loadOption, ComponentReferenceUIView& viewReference) {
    // The operation is never null. A refused option or a failed load ends as done with a null
    // result, so callers must test both.
    auto operation = std::make_shared<CreateReferenceOperation>();
    const std::string guid = viewReference.AssetGUID();
    if (loadOption == UIViewLoadOption::Parent) {
        Logger::LogWarning("Attempted to create reference to " + guid + " with Parent Load Option.");
        operation->mDone = true;
        return operation;
    }
    auto cached = mCachedAssetHandles.find(guid);
    if (cached != mCachedAssetHandles.end()) {
        if (cached->second.IsValid() && cached->second.Result() != nullptr) {
            operation->mResult = CreateReference(loadOption, *cached->second.Result());
            operation->mDone = true;
            return operation;
        }
        Logger::LogWarning("Found invalid component reference for asset " + guid);
    }
    engine::AssetHandle<UIView> handle = viewReference.LoadAssetAsync();
    // The load can end after the cache is destroyed, so the callback holds a handle it can test.
    // The reference is held by plain pointer and must last until the callback has run.
    const engine::Ref<UIViewCache> self(this);
    ComponentReferenceUIView* reference = &viewReference;
    handle.AddCompleted([self, operation, loadOption, reference, guid](const engine::AssetHandle<UIView>& done) {
        engine::AssetHandle<UIView> loaded = done;
        UIViewCache* cache = self.Get();
        if (cache != nullptr && loaded.Result() != nullptr) {
            operation->mResult = cache->StoreHandleAndCreate(loadOption, *reference, std::move(loaded));
        } else {
            LogLoadFailure(guid, loaded.OperationException());
            if (loaded.IsValid()) {
                loaded.Release();
            }
            reference->ReleaseAsset();
        }
        // Set last, so whoever sees the operation done also sees its final result.
        operation->mDone = true;
    });
    return operation;
}

// --- getting a view to show ---

std::string UIViewCache::ResolveUniqueId(ComponentReferenceUIView& viewReference) {
    // The loaded template's id is preferred, since the reference may give an address where the
    // template has an id of its own.
    auto cached = mCachedAssetHandles.find(viewReference.AssetGUID());
    if (cached != mCachedAssetHandles.end() && cached->second.IsValid() && cached->second.Result() != nullptr) {
        return cached->second.Result()->UniqueId();
    }
    return viewReference.UniqueId();
}

engine::Transform* UIViewCache::RedirectViewParent(engine::Transform* viewParent, const std::string& uniqueId) const {
    if (viewParent == nullptr) {
        return nullptr;
    }
    if (UIView* owner = viewParent->gameObject()->GetComponentInParent<UIView>(true)) {
        // The owner decides: it gives the Parent of the matching dependency, or else its own
        // transform, so a parent deeper inside the owner is not kept when the id matches nothing.
        return owner->GetTransformForDependency(uniqueId);
    }
    return viewParent;
}

UIView* UIViewCache::GetReference(UIViewLoadOption loadOption, ComponentReferenceUIView& viewReference,
                                  engine::Transform* viewParent) {
    const std::string guid = viewReference.AssetGUID();
    const std::string uniqueId = ResolveUniqueId(viewReference);
    if (uniqueId.empty()) {
        Logger::LogWarning("Could not resolve UniqueId for " + guid + ".");
        return nullptr;
    }
    // Must come before the view is shown; a release still queued would switch it off again at the
    // next ReleaseDeferredViews.
    ClearPendingRelease(loadOption, uniqueId);
    viewParent = RedirectViewParent(viewParent, uniqueId);
    if (loadOption == UIViewLoadOption::Parent) {
        return GetReferenceFromParent(uniqueId, viewParent);
    }
    auto cached = mCachedAssetHandles.find(guid);
    if (cached != mCachedAssetHandles.end()) {
        if (cached->second.IsValid() && cached->second.Result() != nullptr) {
            // Straight to the instance: the steps above ran once already, and
            // running them again would cancel a second deferred release.
            return GetOrInstantiateReference(loadOption, *cached->second.Result(), viewParent);
        }
        Logger::LogWarning("Found invalid component reference for asset " + uniqueId);
    }
    engine::AssetHandle<UIView> handle = viewReference.LoadAssetAsync();
    handle.WaitForCompletion();
    if (handle.Result() == nullptr) {
        LogLoadFailure(guid, handle.OperationException());
        if (handle.IsValid()) {
            handle.Release();
        }
        viewReference.ReleaseAsset();
        return nullptr;
    }
    UIView* viewTemplate = handle.Result();
    ComponentReferenceHandle record;
    record.ComponentReference = &viewReference;
    record.Handle = std::move(handle);
    mCachedAssetHandles.insert_or_assign(guid, std::move(record));
    return GetOrInstantiateReference(loadOption, *viewTemplate, viewParent);
}

UIView* UIViewCache::GetReference(UIViewLoadOption loadOption, UIView& viewTemplate, engine::Transform* viewParent) {
    // No load and no handle record here: the caller supplies a loaded template and sees to it that
    // it stays loaded.
    const std::string uniqueId = viewTemplate.UniqueId();
    ClearPendingRelease(loadOption, uniqueId);
    viewParent = RedirectViewParent(viewParent, uniqueId);
    if (loadOption == UIViewLoadOption::Parent) {
        return GetReferenceFromParent(uniqueId, viewParent);
    }
    return GetOrInstantiateReference(loadOption, viewTemplate, viewParent);
}

UIView* UIViewCache::GetReferenceFromParent(const std::string& uniqueId, engine::Transform* viewParent) {
    UIView* owner = viewParent != nullptr ? viewParent->gameObject()->GetComponentInParent<UIView>(true) : nullptr;
    if (owner != nullptr) {
        // Asked first, since LoadDependency would add another instance. It leaves the new child
        // disabled, hence the Enable below; if the owner has no such dependency, the loop finds
        // nothing and the result is null.
        if (!owner->HasChild(uniqueId)) {
            owner->LoadDependency(uniqueId);
        }
        for (const engine::Ref<UIView>& child : owner->Children()) {
            if (child && child->UniqueId() == uniqueId) {
                child->Enable();
                child->transform()->SetAsLastSibling();
                return child.Get();
            }
        }
    }
    Logger::LogWarning("Could not find UIView child (" + uniqueId + ") in parent (" +
                       (viewParent != nullptr ? viewParent->gameObject()->name() : std::string()) + ") hierarchy.");
    return nullptr;
}

UIView* UIViewCache::GetOrInstantiateReference(UIViewLoadOption loadOption, UIView& viewTemplate,
                                               engine::Transform* viewParent) {
    ViewTable& cache = GetCacheRoot(LoadOptionToString(loadOption));
    const std::string uniqueId = viewTemplate.UniqueId();
    UIView* view = LiveEntry(cache, uniqueId);
    if (view == nullptr) {
        view = InstantiateView(cache, viewTemplate, viewParent, true);
    }
    // Reuse after parking usually lands here. A view shown under one panel, released and shown
    // there again is moved twice, to the cache and back.
    if (view->transform()->parent() != viewParent) {
        Logger::LogWarning("(GetReference) SetParent calls can be very expensive. Consider structuring your view " +
                           uniqueId + " with LoadOption: Parent");
        view->transform()->SetParent(viewParent, false);
    }
    view->transform()->SetAsLastSibling();
    view->Enable();
    return view;
}

// --- releasing ---

void UIViewCache::ReleaseReference(UIViewLoadOption loadOption, UIView& view) {
    // The view remains a child of its owner, ready for the next Parent get.
    if (loadOption == UIViewLoadOption::Parent) {
        view.Disable();
        return;
    }
    const std::string uniqueId = view.UniqueId();
    ViewTable& cache = GetCacheRoot(LoadOptionToString(loadOption));
    UIView* cached = LiveEntry(cache, uniqueId);
    // Only the instance the cache holds is parked; any other is destroyed, so
    // no view is left outside every table.
    if (loadOption == UIViewLoadOption::DestroyOnRelease || cached != &view) {
        // Another instance may hold this id; its entry must survive when a view outside the table
        // is destroyed.
        if (cached == &view) {
            cache.erase(uniqueId);
        }
        DestroyView(view);
        return;
    }
    if (view.transform()->parent() != transform()) {
        Logger::LogWarning("(ReleaseReference) SetParent calls can be very expensive. Consider structuring your view " +
                           uniqueId + " with LoadOption: Parent");
        view.transform()->SetParent(transform(), false);
    } else {
        view.transform()->SetAsFirstSibling();
    }
    view.Disable();
}

void UIViewCache::DeferReleaseReference(UIViewLoadOption loadOption, UIView& view) {
    mDeferredReleaseViews.push_back({loadOption, engine::Ref<UIView>(&view)});
}

void UIViewCache::ClearPendingRelease(UIViewLoadOption loadOption, const std::string& uniqueId) {
    // Takes out one entry at most, the newest match, and only for the same option. A view deferred
    // twice and then got once is therefore still released at the next ReleaseDeferredViews.
    for (std::size_t i = mDeferredReleaseViews.size(); i-- > 0;) {
        const UIViewLoadOptionPair& entry = mDeferredReleaseViews[i];
        if (entry.LoadOption == loadOption && entry.View && entry.View->UniqueId() == uniqueId) {
            mDeferredReleaseViews.erase(mDeferredReleaseViews.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void UIViewCache::ReleaseDeferredViews() {
    std::vector<UIViewLoadOptionPair> entries;
    // Swapped out first: a release may queue further entries, which then wait for the next call
    // and do not disturb this loop.
    entries.swap(mDeferredReleaseViews);
    for (const UIViewLoadOptionPair& entry : entries) {
        if (UIView* view = entry.View.Get()) {
            ReleaseReference(entry.LoadOption, *view);
        } else {
            Logger::LogWarning("Trying to release a view that has already been destroyed.");
        }
    }
    entries.clear();
    if (mDeferredReleaseViews.empty()) {
        mDeferredReleaseViews.swap(entries);  // keep the capacity
    }
}

void UIViewCache::DestroyView(UIView& view) {
    const std::string uniqueId = view.UniqueId();
    // Handles are filed by guid, not by view id, so the templates are searched. Stopping after the
    // erase also keeps the dead iterator from being advanced.
    for (auto it = mCachedAssetHandles.begin(); it != mCachedAssetHandles.end(); ++it) {
        if (it->second.IsValid() && it->second.Result() != nullptr && it->second.Result()->UniqueId() == uniqueId) {
            it->second.Release();
            mCachedAssetHandles.erase(it->first);
            break;
        }
    }
    // The object goes at the end of the frame; drop it from every scope now,
    // so no table hands it out again (a scope key may have changed since the
    // view was got).
    for (auto& [key, table] : mViewCacheLookup) {
        auto found = table.find(uniqueId);
        if (found != table.end() && found->second.Get() == &view) {
            table.erase(uniqueId);
        }
    }
    engine::Object::Destroy(view.gameObject());
}

engine::Routine UIViewCache::DestroyAll(bool staleScenesOnly) {
    double noted = engine::Time::realtimeSinceStartup();
    const std::string currentSceneKey = "Scene_" + CurrentScene;
    mRemoveList.clear();
    // Snapshots: views are destroyed over several frames while others may
    // use the tables.
    std::vector<std::pair<std::string, std::vector<engine::Ref<UIView>>>> taken;
    for (const auto& [key, table] : mViewCacheLookup) {
        // Finding the text at position 0 tests for a prefix. With CurrentScene set to Menu, a
        // stale pass takes Scene_Game and leaves Scene_Menu and any table whose key lacks the
        // prefix; a full pass takes all of them.
        if (staleScenesOnly && (key.rfind("Scene_", 0) != 0 || key == currentSceneKey)) {
            continue;
        }
        std::vector<engine::Ref<UIView>> views;
        for (const auto& [uniqueId, view] : table) {
            views.push_back(view);
        }
        taken.emplace_back(key, std::move(views));
    }
    for (const auto& [key, views] : taken) {
        mRemoveList.push_back(key);
        for (const engine::Ref<UIView>& view : views) {
            if (UIView* live = view.Get()) {
                DestroyView(*live);
            }
            // Checked after each view, so a pass can overrun by one. At 0.02 seconds a view, the
            // fourth brings the total to 0.08, above 0.0667, and the routine yields.
            const double now = engine::Time::realtimeSinceStartup();
            if (now - noted > kDestroyBudgetSeconds) {
                noted = now;
                co_await engine::WaitForNextFrame{};
            }
        }
    }
    for (const std::string& key : mRemoveList) {
        mViewCacheLookup.erase(key);
    }
    // Destroyed objects go at the end of the frame, so their assets can count as unused only from
    // the next one.
    co_await engine::WaitForNextFrame{};
    if (engine::AssetSystem::HasCurrent()) {
        const std::shared_ptr<engine::IAsyncOperation> unload = engine::AssetSystem::Current().UnloadUnusedAssetsAsync();
        while (!unload->IsDone()) {
            co_await engine::WaitForNextFrame{};
        }
    }
    co_await engine::WaitForNextFrame{};
}

// --- observation ---

UIView* UIViewCache::FindCachedView(const std::string& cacheKey, const std::string& uniqueId) const {
    // Reads only: an entry whose view is gone gives null but stays in the table, unlike in
    // LiveEntry.
    auto table = mViewCacheLookup.find(cacheKey);
    if (table == mViewCacheLookup.end()) {
        return nullptr;
    }
    auto found = table->second.find(uniqueId);
    return found != table->second.end() ? found->second.Get() : nullptr;
}

int UIViewCache::CachedViewCount(const std::string& cacheKey) const {
    auto table = mViewCacheLookup.find(cacheKey);
    if (table == mViewCacheLookup.end()) {
        return 0;
    }
    int count = 0;
    for (const auto& [uniqueId, view] : table->second) {
        // Destroyed views still listed are not counted, so three entries with one dead give 2.
        count += view ? 1 : 0;
    }
    return count;
}

bool UIViewCache::HasTemplateHandle(const std::string& guid) const {
    auto found = mCachedAssetHandles.find(guid);
    return found != mCachedAssetHandles.end() && found->second.IsValid();
}

}  // namespace kiln
