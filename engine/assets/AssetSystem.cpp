/*
 * Loads content by address and counts its uses, so that an asset stays in memory while an
 * operation, a live scene or another asset needs it. Public calls create operations; an
 * operation's Execute takes a use of an entry through Acquire and its Teardown gives it back.
 * Loading an entry acquires what it refers to in turn, through LookUp. A count of zero frees
 * nothing by itself; UnloadUnused does that. Work for later frames passes through Schedule and
 * Tick. An Engine must exist before the system is created.
 */
#include "engine/assets/AssetSystem.h"

#include <algorithm>

#include "engine/assets/AssetSystemState.h"
#include "engine/assets/ContentFiles.h"
#include "engine/fields/TypeRegistry.h"
#include "engine/formats/Png.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Report.h"
#include "engine/scene/Transform.h"
#include "engine/storage/Files.h"
#include "engine/ui/Font.h"

namespace engine {

namespace {

// Set as the last step of the constructor and cleared first in the destructor. It does not own the
// system.
AssetSystem* sCurrent = nullptr;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

namespace detail {

namespace {

// What a fault asks of one load: go on (None), or stop because the fault has
// decided the outcome.
bool Faulted(AssetOperation& operation, LoadFault fault, AssetSystemState& system) {
    switch (fault) {
        case LoadFault::None: return false;
        // Execute then returns with no result set and no exception thrown.
        case LoadFault::NullResult: return true;
        case LoadFault::Exception: throw AssetError("injected failure of " + operation.DebugName());
        // This tears the operation down in the middle of its own Execute: it is marked dead and
        // taken off the live list, and the caller returns at once.
        case LoadFault::InvalidHandle: system.TearDown(operation); return true;
    }
    return false;
}

// Looks up an address and insists on one kind of asset. The wanted text goes into the error
// message alone. The reference returned is to the object that Find points at, not to a copy.
const ResourceLocation& Locate(const AssetSystemState& system, const std::string& address, AssetKind kind,
                               const std::string& wanted) {
    const ResourceLocation* location = system.Catalogue().Find(address);
    if (location == nullptr) {
        throw AssetError("no asset has the address " + Quoted(address));
    }
    if (location->Kind != kind) {
        throw AssetError(Quoted(address) + " (" + location->InternalId + ") is a " + AssetKindName(location->Kind) +
                         ", not a " + wanted);
    }
    return *location;
}

// Holds one use of an asset from a successful Execute until Teardown. The result may be another
// object than the entry's own asset, because the type's FromAsset picks it.
class AssetLoadOperation final : public AssetOperation {
public:
    AssetLoadOperation(std::string debugName, AssetType type) : AssetOperation(std::move(debugName)), mType(std::move(type)) {}

    const AssetType& Type() const { return mType; }
    Object* ObjectResult() const override { return mResult.Get(); }

protected:
    void Execute() override {
        if (Faulted(*this, mSystem->FaultOf(mAddress), *mSystem)) {
            return;
        }
        const ResourceLocation* location = mSystem->Catalogue().Find(mAddress);
        if (location == nullptr) {
            throw AssetError("no asset has the address " + Quoted(mAddress));
        }
        // FromAsset is called further down, so a type without one is refused here together with a
        // kind that does not match.
        if (!mType.Matches(location->Kind) || mType.FromAsset == nullptr) {
            throw AssetError(Quoted(mAddress) + " (" + location->InternalId + ") is a " +
                             AssetKindName(location->Kind) + ", which does not load as a " + mType.Name +
                             (location->Kind == AssetKind::Scene ? "; scenes load through LoadSceneAsync" : ""));
        }
        AssetEntry& entry = mSystem->Acquire(mAddress);
        Object* result = mType.FromAsset(entry.Asset.Get());
        // The asset has loaded but offers nothing of the wanted type. The use just taken is given
        // back here because mEntry is not set yet, so Teardown would not do it.
        if (result == nullptr) {
            mSystem->ReleaseUse(entry);
            throw AssetError(Quoted(mAddress) + " (" + location->InternalId + ") is no " + mType.Name +
                             (location->Kind == AssetKind::Template ? " and its root object has none" : ""));
        }
        mEntry = &entry;
        mResult = result;
    }

    void Teardown() override {
        // mEntry is null when Execute failed or stopped early, and then there is no use to give
        // back. The exchange clears it, so one use is returned once.
        if (mEntry != nullptr) {
            mSystem->ReleaseUse(*std::exchange(mEntry, nullptr));
        }
        mResult = nullptr;
    }

private:
    AssetType mType;
    AssetEntry* mEntry = nullptr;
    Ref<Object> mResult;
};

// Answers a catalogue query. It acquires no entry and so has no use to give back; the list is a
// member, so the pointer handed out lives as long as the operation does.
class LocationsOperation final : public AssetOperation {
public:
    LocationsOperation(std::string debugName, std::string key, AssetType type)
        : AssetOperation(std::move(debugName)), mKey(std::move(key)), mType(std::move(type)) {}

    const std::vector<ResourceLocation>* LocationsResult() const override { return &mResult; }

protected:
    void Execute() override { mResult = mSystem->Catalogue().Match(mKey, mType); }

private:
    std::string mKey;
    AssetType mType;
    std::vector<ResourceLocation> mResult;
};

class InstantiateOperation final : public AssetOperation {
public:
    // Whether a parent was asked for is remembered apart from the reference. Once that parent is
    // destroyed the reference reads null, which would otherwise look like a request without a
    // parent.
    InstantiateOperation(std::string debugName, Transform* parent)
        : AssetOperation(std::move(debugName)), mParent(parent), mHasParent(parent != nullptr) {}

    Object* ObjectResult() const override { return mInstance.Get(); }

protected:
    void Execute() override {
        if (Faulted(*this, mSystem->FaultOf(mAddress), *mSystem)) {
            return;
        }
        Locate(*mSystem, mAddress, AssetKind::Template, "template to instantiate");
        // Fails rather than putting the copy at the top level when the requested parent has gone
        // in the meantime.
        if (mHasParent && mParent.Get() == nullptr) {
            throw AssetError("the parent for the copy of " + Quoted(mAddress) + " was destroyed");
        }
        AssetEntry& entry = mSystem->Acquire(mAddress);
        try {
            // The cast relies on Locate having checked for a template, whose entry holds the root
            // GameObject set by Load.
            mInstance = Object::Instantiate(static_cast<GameObject*>(entry.Asset.Get()), mParent.Get());
        } catch (...) {
            // mEntry is set after a successful copy, so a throw from Instantiate has to return the
            // use here.
            mSystem->ReleaseUse(entry);
            throw;
        }
        mEntry = &entry;
    }

    void Teardown() override {
        // The copy is destroyed before the template's use is returned. After a failed Execute the
        // instance is null and there is nothing to destroy.
        Object::Destroy(mInstance.Get());
        mInstance = nullptr;
        if (mEntry != nullptr) {
            mSystem->ReleaseUse(*std::exchange(mEntry, nullptr));
        }
    }

private:
    Ref<Transform> mParent;
    bool mHasParent;
    AssetEntry* mEntry = nullptr;
    Ref<GameObject> mInstance;
};

// Prepares a scene and, when asked, activates it in the same step. Without activateOnLoad the
// SceneInstance in the result carries the prepared scene, whose roots wait for ActivateScene.
class SceneOperation final : public AssetOperation {
public:
    SceneOperation(std::string debugName, LoadSceneMode mode, bool activateOnLoad)
        : AssetOperation(std::move(debugName)), mMode(mode), mActivateOnLoad(activateOnLoad) {}

    const SceneInstance* SceneResult() const override { return &mResult; }

protected:
    void Execute() override {
        if (Faulted(*this, mSystem->FaultOf(mAddress), *mSystem)) {
            return;
        }
        const ResourceLocation& location = Locate(*mSystem, mAddress, AssetKind::Scene, "scene");
        mPrepared = mSystem->PrepareScene(location, mMode);
        mResult = AssetSystemState::MakeInstance(mPrepared);
        if (mActivateOnLoad) {
            try {
                mSystem->ActivateScene(*mPrepared);
            } catch (...) {
                // The prepared objects and the uses of their assets are given back at once, before
                // the failure goes on to the caller.
                mSystem->DiscardScene(*mPrepared);
                throw;
            }
        }
    }

    void Teardown() override {
        // DiscardScene does nothing for a scene that was activated, so releasing this operation
        // leaves a live scene in place. Its assets are then held by mSceneDependencies.
        if (mPrepared != nullptr) {
            mSystem->DiscardScene(*mPrepared);
        }
    }

private:
    LoadSceneMode mMode;
    bool mActivateOnLoad;
    std::shared_ptr<PreparedScene> mPrepared;
    SceneInstance mResult;
};

// Runs a mapping function once another operation has ended, and holds a reference to that
// operation until its own Teardown. The object that the map returns is not destroyed with the
// chain.
class ChainOperation final : public AssetOperation {
public:
    ChainOperation(std::string debugName, std::shared_ptr<AssetOperation> dependency,
                   std::function<Object*(const AssetHandle<>&)> map)
        : AssetOperation(std::move(debugName)), mDependency(std::move(dependency)), mMap(std::move(map)) {}

    Object* ObjectResult() const override { return mResult.Get(); }

    // Covers the case where the dependency was torn down and is no longer alive: Run then reaches
    // the error in Execute. Otherwise it returns false and stays queued, while the completion
    // callback set by Follow does the work.
    bool Tick(int /*frame*/) override {
        if (!IsAlive() || IsDone()) {
            return true;
        }
        if (!mDependency->IsAlive()) {
            Run();
            return true;
        }
        return false;
    }

    // Follows its dependency: done as soon as that one is.
    void Follow() {
        // With a dependency that is already done, the map runs right here, before StartChain has
        // returned the handle.
        if (mDependency->IsAlive() && mDependency->IsDone()) {
            Run();
            return;
        }
        // The chain owns its dependency and the dependency holds this callback. A shared pointer
        // in the capture would close a cycle and keep both alive, so the callback takes a weak
        // one.
        const std::weak_ptr<AssetOperation> self = weak_from_this();
        mDependency->AddCompleted([self](const std::shared_ptr<AssetOperation>&) {
            if (const std::shared_ptr<AssetOperation> chain = self.lock()) {
                static_cast<ChainOperation&>(*chain).Run();
            }
        });
    }

    bool QuietFailure() const { return mQuietFailure; }

protected:
    void Execute() override {
        // The dependency is brought to its end first, so that the status, exception and result
        // read below are final.
        mDependency->WaitForCompletion();
        if (!mDependency->IsAlive()) {
            throw AssetError("the operation it follows, " + mDependency->DebugName() + ", was released first");
        }
        // The chain fails with the very exception of its dependency. ReportFailure reads the flag
        // set here and stays silent for the chain.
        if (mDependency->Status() == AsyncOperationStatus::Failed) {
            mQuietFailure = true;  // reported once, by the dependency
            std::rethrow_exception(mDependency->Exception());
        }
        mResult = mMap(AssetSystemState::HandleOf<void>(mDependency));
    }

    void Teardown() override {
        // Gives back the reference that StartChain took with Acquire.
        mDependency->Release();
        mResult = nullptr;
    }

private:
    std::shared_ptr<AssetOperation> mDependency;
    std::function<Object*(const AssetHandle<>&)> mMap;
    Ref<Object> mResult;
    bool mQuietFailure = false;
};

// Waits one frame, then frees what no one uses.
class UnloadOperation final : public IAsyncOperation, public FrameWork {
public:
    // The queue of the system holds this operation, so the pointer back to the system is weak.
    UnloadOperation(std::weak_ptr<AssetSystemState> system, int readyFrame)
        : mSystem(std::move(system)), mReadyFrame(readyFrame) {}

    bool IsDone() const override { return mDone; }

    bool Tick(int frame) override {
        // The ready frame is the one in which the unload was asked for. Asked for in frame 10, it
        // waits through frame 10 and runs at the first tick of frame 11 or later.
        if (frame <= mReadyFrame) {
            return false;
        }
        // When the system is gone there is nothing left to free, and the operation still becomes
        // done.
        if (const std::shared_ptr<AssetSystemState> system = mSystem.lock()) {
            system->UnloadUnused();
        }
        mDone = true;
        return true;
    }

private:
    std::weak_ptr<AssetSystemState> mSystem;
    int mReadyFrame;
    bool mDone = false;
};

}  // namespace

// The state.

AssetSystemState::AssetSystemState(std::filesystem::path root) : mCatalogue(std::move(root)) {}

// Takes everything down whatever the use counts say. Prepared scenes go before the entries, so
// that their objects are destroyed while the assets they refer to are still loaded.
AssetSystemState::~AssetSystemState() {
    // Handles can outlive the system. Their operations are marked dead and lose the pointer to it,
    // and no Teardown is run for them.
    for (const std::shared_ptr<AssetOperation>& operation : mLive) {
        operation->mAlive = false;
        operation->mSystem = nullptr;
    }
    for (const std::weak_ptr<PreparedScene>& weak : mPreparedScenes) {
        if (const std::shared_ptr<PreparedScene> scene = weak.lock()) {
            DiscardScene(*scene);
        }
    }
    for (auto& [address, entry] : mEntries) {
        if (entry->Loaded) {
            // Dependencies are not released, since this loop unloads each loaded entry anyway.
            Unload(*entry, false);
        }
    }
}

// Without an engine the frame number is 0.
int AssetSystemState::Frame() { return Engine::HasCurrent() ? Engine::Current().time().frameCount : 0; }

SceneInstance AssetSystemState::MakeInstance(std::shared_ptr<PreparedScene> prepared) {
    return SceneInstance(std::move(prepared));
}

LoadFault AssetSystemState::FaultOf(const std::string& address) const {
    auto found = Faults.find(address);
    return found == Faults.end() ? LoadFault::None : found->second;
}

int AssetSystemState::DelayOf(const std::string& address) const {
    auto found = Delays.find(address);
    return found == Delays.end() ? 0 : found->second;
}

// Returns the entry for an address with one more use, loading it first if needed. Each call must
// be matched by one ReleaseUse. An asset that has dropped to zero uses but is not unloaded yet is
// taken up again without reading its file.
AssetEntry& AssetSystemState::Acquire(const std::string& address) {
    std::unique_ptr<AssetEntry>& slot = mEntries[address];
    if (slot == nullptr) {
        const ResourceLocation* location = mCatalogue.Find(address);
        if (location == nullptr) {
            // The index operator has already made an empty slot. It is removed again because
            // IsLoaded and UnloadUnused follow the pointers in the map without a null check.
            mEntries.erase(address);
            throw AssetError("no asset has the address " + Quoted(address));
        }
        slot = std::make_unique<AssetEntry>();
        slot->Location = location;
    }
    // Entries are allocated on their own, so their addresses hold while loading dependencies adds
    // more to the map. Operations and dependency lists keep plain pointers to them.
    AssetEntry& entry = *slot;
    // Loading comes before counting: if it throws, the count is unchanged, the entry stays
    // unloaded and a later Acquire tries again.
    if (!entry.Loaded) {
        Load(entry);
    }
    ++entry.Uses;
    return entry;
}

void AssetSystemState::ReleaseUse(AssetEntry& entry) {
    // The count stops at zero. Reaching zero leaves the asset loaded until the next UnloadUnused.
    if (entry.Uses > 0) {
        --entry.Uses;
    }
}

bool AssetSystemState::IsLoaded(const std::string& address) const {
    auto found = mEntries.find(address);
    return found != mEntries.end() && found->second->Loaded;
}

// Resolves a reference met while content is being built. Failures come back as null with a text in
// error instead of as an exception. Each success adds one use and one item to taken, so an asset
// referred to twice is counted twice and later released twice.
Object* AssetSystemState::LookUp(const std::string& address, std::vector<AssetEntry*>& taken, std::string& error) {
    try {
        const ResourceLocation* location = mCatalogue.Find(address);
        if (location == nullptr) {
            error = "no asset has the address " + Quoted(address);
            return nullptr;
        }
        if (location->Kind == AssetKind::Scene) {
            error = Quoted(address) + " is a scene, which no field can refer to";
            return nullptr;
        }
        AssetEntry& entry = Acquire(address);
        taken.push_back(&entry);
        return entry.Asset.Get();
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

void AssetSystemState::Load(AssetEntry& entry) {
    const ResourceLocation& location = *entry.Location;
    const std::string& address = location.PrimaryKey;
    // mLoading is the stack of addresses whose loads have begun. If a refers to b and b to a, it
    // holds a and b when a is asked for again, and the message reads "a" -> "b" -> "a".
    if (std::find(mLoading.begin(), mLoading.end(), address) != mLoading.end()) {
        std::string chain;
        for (const std::string& loading : mLoading) {
            chain += Quoted(loading) + " -> ";
        }
        throw ContentError(location.InternalId + ": the asset refers back to itself: " + chain + Quoted(address));
    }
    const std::filesystem::path file = mCatalogue.FileOf(location);
    const std::string name = AssetCatalogue::AssetName(location);
    std::vector<AssetEntry*> taken;
    const AssetLookup lookup = [this, &taken](const std::string& dependency, std::string& error) {
        return LookUp(dependency, taken, error);
    };
    // Pushed just before the try block, so that both the failing and the normal path below pop it
    // exactly once.
    mLoading.push_back(address);
    try {
        switch (location.Kind) {
            case AssetKind::Template: {
                const std::vector<GameObject*> roots =
                    BuildObjectTree(ReadContentFile(file, location.InternalId), AssetKind::Template, name, lookup);
                // A template's asset is its first root object, and Owned stays empty. The other
                // kinds store their object in Owned and point Asset at it; Unload tells the two
                // cases apart by that.
                entry.Asset = roots.front();
                break;
            }
            case AssetKind::Data: {
                std::unique_ptr<DataAsset> asset = BuildDataAsset(ReadContentFile(file, location.InternalId), name, lookup);
                entry.Asset = asset.get();
                entry.Owned = std::move(asset);
                break;
            }
            case AssetKind::Texture: {
                RgbaImage image;
                try {
                    image = DecodePng(ReadFileBytes(file));
                } catch (const PngError& e) {
                    // The decoder is given bytes without a name, so the asset's id is added to its
                    // message here.
                    throw ContentError(location.InternalId + ": " + e.what());
                }
                auto texture = std::make_unique<Texture2D>(name, std::move(image));
                entry.Asset = texture.get();
                entry.Owned = std::move(texture);
                break;
            }
            case AssetKind::Binary: {
                auto binary = std::make_unique<BinaryAsset>(name, ReadFileBytes(file));
                entry.Asset = binary.get();
                entry.Owned = std::move(binary);
                break;
            }
            case AssetKind::Text: {
                auto text = std::make_unique<TextAsset>(name, ReadFileText(file));
                entry.Asset = text.get();
                entry.Owned = std::move(text);
                break;
            }
            case AssetKind::Scene:
                throw AssetError(Quoted(address) + " is a scene; scenes load through LoadSceneAsync");
        }
    } catch (...) {
        mLoading.pop_back();
        // Returns the uses of the dependencies taken so far. Those assets stay loaded until the
        // next UnloadUnused, and this entry is not marked as loaded.
        for (AssetEntry* dependency : taken) {
            ReleaseUse(*dependency);
        }
        throw;
    }
    mLoading.pop_back();
    entry.Dependencies = std::move(taken);
    // Set last, so an entry counts as loaded only with its asset and its dependency list in place.
    entry.Loaded = true;
}

void AssetSystemState::Unload(AssetEntry& entry, bool releaseDependencies) {
    // Cleared before the object is destroyed, so that IsLoaded already answers false to code that
    // runs during the destruction.
    entry.Loaded = false;
    // An owned object is first destroyed as an engine object and then freed. A template has no
    // owner here, and its root is destroyed only while an engine exists.
    if (entry.Owned != nullptr) {
        Object::DestroyImmediate(entry.Owned.get());
        entry.Owned.reset();
    } else if (Engine::HasCurrent()) {
        Object::DestroyImmediate(entry.Asset.Get());
    }
    entry.Asset = nullptr;
    // The list is moved out and cleared, so the entry is empty and can be loaded again later.
    std::vector<AssetEntry*> dependencies = std::move(entry.Dependencies);
    entry.Dependencies.clear();
    if (releaseDependencies) {
        for (AssetEntry* dependency : dependencies) {
            ReleaseUse(*dependency);
        }
    }
}

void AssetSystemState::UnloadUnused() {
    // The assets of scenes that are no longer loaded are given back first.
    for (auto it = mSceneDependencies.begin(); it != mSceneDependencies.end();) {
        // A scene that is still valid keeps the uses of its assets. Without an engine the uses of
        // each scene are given back.
        if (Engine::HasCurrent() && it->first.IsValid()) {
            ++it;
            continue;
        }
        for (AssetEntry* dependency : it->second) {
            ReleaseUse(*dependency);
        }
        it = mSceneDependencies.erase(it);
    }
    // Unloading one asset may leave what it referred to unused.
    bool unloaded = true;
    // Suppose a template with no uses holds the one use of a texture, and the texture comes first
    // in the map. The first pass skips the texture and unloads the template, the second unloads
    // the texture, and the third finds nothing and ends the loop. Unload keeps the entries in the
    // map, so the iteration stays valid.
    while (unloaded) {
        unloaded = false;
        for (auto& [address, entry] : mEntries) {
            if (entry->Loaded && entry->Uses == 0) {
                Unload(*entry, true);
                unloaded = true;
            }
        }
    }
}

// Builds the objects of a scene without making the scene live. The result goes on to either
// ActivateScene or DiscardScene, and each of them settles the uses collected here.
std::shared_ptr<PreparedScene> AssetSystemState::PrepareScene(const ResourceLocation& location, LoadSceneMode mode) {
    auto prepared = std::make_shared<PreparedScene>();
    prepared->Name = AssetCatalogue::AssetName(location);
    prepared->Mode = mode;
    // Refers to the scene's own list, so each use that LookUp takes is recorded there straight
    // away.
    std::vector<AssetEntry*>& taken = prepared->Dependencies;
    const AssetLookup lookup = [this, &taken](const std::string& dependency, std::string& error) {
        return LookUp(dependency, taken, error);
    };
    std::vector<GameObject*> roots;
    try {
        roots = BuildObjectTree(ReadContentFile(mCatalogue.FileOf(location), location.InternalId), AssetKind::Scene,
                                prepared->Name, lookup);
    } catch (...) {
        // The scene has no pointer to the system yet and cannot give its uses back by itself, so a
        // failed build returns them here.
        for (AssetEntry* dependency : taken) {
            ReleaseUse(*dependency);
        }
        throw;
    }
    for (GameObject* root : roots) {
        prepared->Roots.emplace_back(root);
    }
    // From here on an unused scene discards itself (and gives its uses back).
    prepared->System = weak_from_this();
    RememberScene(prepared);
    return prepared;
}

// Turns a prepared scene into a live one. A second call does nothing, and a scene that was
// discarded is an error because its objects and uses are gone.
void AssetSystemState::ActivateScene(PreparedScene& scene) {
    if (scene.Activated) {
        return;
    }
    if (scene.Discarded) {
        throw AssetError("scene " + Quoted(scene.Name) + " was released before it was activated");
    }
    const Scene live = SceneManager::CreateScene(scene.Name, scene.Mode);
    for (const Ref<GameObject>& root : scene.Roots) {
        // A root may have been destroyed since the scene was prepared; it is passed over.
        if (GameObject* object = root.Get()) {
            SceneManager::MoveGameObjectToScene(object, live);
        }
    }
    scene.Roots.clear();
    // Set after the roots have moved, so a throw before this point leaves the scene open to
    // DiscardScene.
    scene.Activated = true;
    scene.Live = live;
    // The uses pass from the prepared scene to the live one. UnloadUnused returns them once that
    // scene is no longer valid.
    mSceneDependencies.emplace_back(live, std::move(scene.Dependencies));
    scene.Dependencies.clear();
}

// Drops a scene that never went live, with its objects and the uses of its assets. For a scene
// that is activated or already discarded it does nothing, so callers need not check first.
void AssetSystemState::DiscardScene(PreparedScene& scene) {
    if (scene.Activated || scene.Discarded) {
        return;
    }
    // Set before the objects are destroyed, so a call made during their destruction returns at
    // once instead of releasing the uses again.
    scene.Discarded = true;
    if (Engine::HasCurrent()) {
        for (const Ref<GameObject>& root : scene.Roots) {
            Object::DestroyImmediate(root.Get());
        }
    }
    scene.Roots.clear();
    for (AssetEntry* dependency : scene.Dependencies) {
        ReleaseUse(*dependency);
    }
    scene.Dependencies.clear();
}

// Ends an operation once. The alive flag is cleared first, so a further call, even one from inside
// Teardown, returns at once.
void AssetSystemState::TearDown(AssetOperation& operation) {
    if (!operation.mAlive) {
        return;
    }
    operation.mAlive = false;
    // The live list may hold the last pointer to the operation. Without this one, erasing it there
    // could destroy the operation before Teardown runs.
    const std::shared_ptr<AssetOperation> keep = operation.shared_from_this();
    std::erase_if(mLive, [&operation](const std::shared_ptr<AssetOperation>& live) { return live.get() == &operation; });
    try {
        // An exception from Teardown is reported and goes no further; the operation is off the
        // live list by then.
        operation.Teardown();
    } catch (...) {
        ReportException("Release of " + operation.DebugName(), std::current_exception());
    }
}

void AssetSystemState::ReportFailure(AssetOperation& operation) {
    if (auto* chain = dynamic_cast<ChainOperation*>(&operation); chain != nullptr && chain->QuietFailure()) {
        return;
    }
    const AssetHandle<> handle = HandleOf<void>(operation.shared_from_this());
    try {
        // A handler set through SetExceptionHandler takes the place of the default report. If it
        // throws, its own exception is reported instead.
        if (OnException) {
            OnException(handle, operation.Exception());
        } else {
            ReportException(operation.DebugName(), operation.Exception());
        }
    } catch (...) {
        ReportException("Exception handler of the asset system", std::current_exception());
    }
}

// Queues work for the next Tick. One posted Tick serves all pending work, so later calls only add
// to the queue. Without an engine the work stays queued until a later call can post a Tick.
void AssetSystemState::Schedule(std::shared_ptr<FrameWork> work) {
    mPending.push_back(std::move(work));
    if (mTickPosted || !Engine::HasCurrent()) {
        return;
    }
    mTickPosted = true;
    // The posted call can outlive the system, so it holds a weak pointer and does nothing when the
    // system is gone.
    const std::weak_ptr<AssetSystemState> self = weak_from_this();
    Engine::Current().dispatcher().Post([self] {
        if (const std::shared_ptr<AssetSystemState> system = self.lock()) {
            system->Tick();
        }
    });
}

void AssetSystemState::Tick() {
    // Cleared before the work runs, so that work scheduled by callbacks can post the next Tick.
    mTickPosted = false;
    const int frame = Frame();
    // Work added while these run (by their callbacks) goes after them.
    std::vector<std::shared_ptr<FrameWork>> work = std::move(mPending);
    mPending.clear();
    std::vector<std::shared_ptr<FrameWork>> waiting;
    for (const std::shared_ptr<FrameWork>& item : work) {
        // Returning false means that the item wants another tick; an item that returns true is
        // dropped from the queue.
        if (!item->Tick(frame)) {
            waiting.push_back(item);
        }
    }
    // Keeps the order: if a and b run, a has to wait and b's callback adds c, the queue becomes a,
    // then c.
    waiting.insert(waiting.end(), std::make_move_iterator(mPending.begin()), std::make_move_iterator(mPending.end()));
    mPending.clear();
    for (std::shared_ptr<FrameWork>& item : waiting) {
        Schedule(std::move(item));
    }
}

std::shared_ptr<SceneLoadOperation> AssetSystemState::MakeSceneOperation(std::weak_ptr<AssetSystemState> system,
                                                                         std::string sceneName,
                                                                         std::shared_ptr<PreparedScene> prepared,
                                                                         bool allowActivation) {
    return std::make_shared<SceneLoadOperation>(SceneLoadOperation::Passkey{}, std::move(system), std::move(sceneName),
                                                std::move(prepared), allowActivation, Frame());
}

std::shared_ptr<SceneLoadOperation> AssetSystemState::LoadSceneByName(const std::string& sceneName,
                                                                      LoadSceneMode mode) {
    // No scene is prepared yet, and activation is allowed from the start.
    std::shared_ptr<SceneLoadOperation> operation = MakeSceneOperation(weak_from_this(), sceneName, nullptr, true);
    const std::vector<const ResourceLocation*> scenes = mCatalogue.FindScenes(sceneName);
    // An ambiguous name fails at once. The operation is returned already finished and is not
    // scheduled.
    if (scenes.size() > 1) {
        FailSceneOperation(*operation, "LoadSceneByNameAsync(" + Quoted(sceneName) + ")",
                           std::make_exception_ptr(AssetError("two scenes are named " + Quoted(sceneName) + ": " +
                                                              scenes[0]->InternalId + " and " + scenes[1]->InternalId)));
        return operation;
    }
    operation->mMode = mode;
    // A name that the catalogue does not know is no error at this point; the operation is
    // scheduled without a location.
    if (!scenes.empty()) {
        operation->mLocation = scenes.front();
        // The delay set for the scene's address is added on top, so a delay of 3 moves the ready
        // frame three frames later.
        operation->mReadyFrame += DelayOf(scenes.front()->PrimaryKey);
    }
    Schedule(operation);
    return operation;
}

AssetHandle<> AssetSystemState::StartChain(const AssetHandle<>& dependency,
                                           std::function<Object*(const AssetHandle<>&)> map) {
    if (!dependency.IsValid()) {
        throw std::invalid_argument("CreateChainOperation: the dependency handle is invalid");
    }
    const std::shared_ptr<AssetOperation>& followed = dependency.mOperation;
    // The chain takes its own reference, so the dependency can outlast the caller's handle.
    // ChainOperation gives it back in Teardown.
    followed->Acquire();
    auto operation = std::make_shared<ChainOperation>("Chain after " + followed->DebugName(), followed, std::move(map));
    Start(operation, std::string());
    // Comes after Start, because Follow runs the chain at once when the dependency is already
    // done.
    operation->Follow();
    return HandleOf<void>(std::move(operation));
}

void AssetSystemState::FailSceneOperation(SceneLoadOperation& operation, const std::string& context,
                                          std::exception_ptr failure) {
    // The exception goes to the report; Finish is given just the Failed status.
    ReportException(context, failure);
    operation.Finish(AsyncOperationStatus::Failed);
}

}  // namespace detail

// The system.

AssetSystem::AssetSystem(std::filesystem::path contentRoot) {
    if (!Engine::HasCurrent()) {
        throw std::logic_error("AssetSystem: create an engine::Engine first");
    }
    if (sCurrent != nullptr) {
        throw std::logic_error("AssetSystem: another asset system exists");
    }
    // The engine's own asset types are known to every content folder.
    TypeRegistry::Register<Font>();
    // The state has to be owned by a shared pointer, since it hands out weak pointers to itself
    // for posted ticks and prepared scenes.
    mState = std::make_shared<detail::AssetSystemState>(std::move(contentRoot));
    // Comes last, so a constructor that throws leaves the current system as it was.
    sCurrent = this;
}

AssetSystem::~AssetSystem() {
    // No longer current first: hooks of the assets being destroyed find no
    // system rather than one half gone.
    sCurrent = nullptr;
    mState.reset();
}

AssetSystem& AssetSystem::Current() {
    if (sCurrent == nullptr) {
        throw std::logic_error("AssetSystem: none exists; create one over the content folder");
    }
    return *sCurrent;
}

bool AssetSystem::HasCurrent() { return sCurrent != nullptr; }

const AssetCatalogue& AssetSystem::Catalogue() const { return mState->Catalogue(); }

// Loads of the same address and type share one live operation, and each call adds a reference to
// it. A failed operation is not shared, so asking again makes a new attempt. Another type for the
// same address gets its own operation, but both use the same entry and the file is not read twice
// while it stays loaded.
AssetHandle<> AssetSystem::LoadAssetAsync(const std::string& key, const AssetType& type) {
    for (const std::shared_ptr<detail::AssetOperation>& live : mState->Live()) {
        auto* load = dynamic_cast<detail::AssetLoadOperation*>(live.get());
        if (load != nullptr && live->Address() == key && load->Type().Id == type.Id &&
            live->Status() != AsyncOperationStatus::Failed) {
            live->Acquire();
            return detail::AssetSystemState::HandleOf<void>(live);
        }
    }
    auto operation = std::make_shared<detail::AssetLoadOperation>("LoadAssetAsync<" + type.Name + ">(" + Quoted(key) + ")", type);
    return detail::AssetSystemState::HandleOf<void>(mState->Start(std::move(operation), key));
}

AssetHandle<std::vector<ResourceLocation>> AssetSystem::LoadResourceLocationsAsync(const std::string& key,
                                                                                   const AssetType& type) {
    auto operation = std::make_shared<detail::LocationsOperation>(
        "LoadResourceLocationsAsync<" + type.Name + ">(" + Quoted(key) + ")", key, type);
    mState->Start(operation, std::string());
    return detail::AssetSystemState::HandleOf<std::vector<ResourceLocation>>(std::move(operation));
}

// Each call makes its own operation and its own copy, unlike LoadAssetAsync, which shares them.
AssetHandle<GameObject> AssetSystem::InstantiateAsync(const std::string& key, Transform* parent) {
    auto operation = std::make_shared<detail::InstantiateOperation>("InstantiateAsync(" + Quoted(key) + ")", parent);
    return detail::AssetSystemState::HandleOf<GameObject>(mState->Start(std::move(operation), key));
}

AssetHandle<SceneInstance> AssetSystem::LoadSceneAsync(const std::string& key, LoadSceneMode mode, bool activateOnLoad,
                                                       int /*priority*/) {
    auto operation =
        std::make_shared<detail::SceneOperation>("LoadSceneAsync(" + Quoted(key) + ")", mode, activateOnLoad);
    return detail::AssetSystemState::HandleOf<SceneInstance>(mState->Start(std::move(operation), key));
}

std::shared_ptr<SceneLoadOperation> AssetSystem::LoadSceneByNameAsync(const std::string& sceneName, LoadSceneMode mode) {
    return mState->LoadSceneByName(sceneName, mode);
}

AssetHandle<> AssetSystem::CreateChain(const AssetHandle<>& dependency, std::function<Object*(const AssetHandle<>&)> map) {
    return mState->StartChain(dependency, std::move(map));
}

std::shared_ptr<IAsyncOperation> AssetSystem::UnloadUnusedAssetsAsync() {
    // The current frame is passed as the ready frame, so the unloading happens in a later frame
    // than this call.
    auto operation = std::make_shared<detail::UnloadOperation>(mState, detail::AssetSystemState::Frame());
    mState->Schedule(operation);
    return operation;
}

void AssetSystem::SetExceptionHandler(ExceptionHandler handler) { mState->OnException = std::move(handler); }

void AssetSystem::SetLoadDelay(const std::string& address, int frames) {
    if (frames < 0) {
        throw std::invalid_argument("SetLoadDelay: negative delay " + std::to_string(frames));
    }
    // A later call for the same address replaces the delay, and 0 has the same effect as none set.
    mState->Delays[address] = frames;
}

// Loads read the fault when they execute, so it also reaches one that is started but has not run
// yet. LoadFault::None lifts it again.
void AssetSystem::SetLoadFault(const std::string& address, LoadFault fault) { mState->Faults[address] = fault; }

// Adds up the references of the live operations for the address: a load with two and a copy with
// one give 3. Uses by scenes or by other assets are not part of it.
int AssetSystem::ReferenceCount(const std::string& address) const {
    int count = 0;
    for (const std::shared_ptr<detail::AssetOperation>& live : mState->Live()) {
        if (live->Address() == address) {
            count += live->ReferenceCount();
        }
    }
    return count;
}

bool AssetSystem::IsLoaded(const std::string& address) const { return mState->IsLoaded(address); }

int AssetSystem::LocationListCount() const {
    // Location lists leave the live list when they are torn down, so this counts those that have
    // not been released.
    return static_cast<int>(std::count_if(mState->Live().begin(), mState->Live().end(), [](const auto& live) {
        return dynamic_cast<const detail::LocationsOperation*>(live.get()) != nullptr;
    }));
}

}  // namespace engine
