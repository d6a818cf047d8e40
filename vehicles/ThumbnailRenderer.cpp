/*
 * Keeps a memory cache of one picture per vehicle, backed by PNG files, and draws the missing ones
 * by loading a thumbnail scene and then each vehicle in turn. ProcessPlayerVehicleThumbnails
 * brings the cache in line with the current setups and starts a single LoadVehicleThumbnails
 * routine, which waits for the folder clean-up, runs RenderMissing, unloads the scene and tells
 * the subscribers. Initialise, SetPersistentData and SetUserPath have to be called before that.
 * Entering or erasing cache entries raises mCacheVersion, and the running routine gives up when
 * the number is no longer the one it began with.
 */
#include "vehicles/ThumbnailRenderer.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>
#include <utility>

#include "core/log/Logger.h"
#include "core/scene/ComponentUtils.h"
#include "engine/assets/AssetSystem.h"
#include "engine/fields/FieldTable.h"
#include "engine/formats/Png.h"
#include "engine/rendering/MeshRenderer.h"
#include "engine/rendering/SoftwareRasterizer.h"
#include "engine/scene/LayerMask.h"
#include "engine/scene/Scene.h"
#include "engine/util/TypeName.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleCustomisationData.h"
#include "vehicles/VehicleLoader.h"
#include "vehicles/VehicleModel.h"

namespace kiln {

// The target texture is not in these tables: it is no setting but is made at wake-up from the two
// picture sizes.
KILN_FIELD_TABLE(ThumbnailSceneSettings::VehicleClassTransform, engine::Reflected, KILN_FIELD(VehicleClassId),
                 KILN_FIELD(Transform))
KILN_FIELD_TABLE(ThumbnailSceneSettings, engine::Reflected, KILN_FIELD(Camera), KILN_FIELD(VehicleLocator),
                 KILN_FIELD(_vehicleClassTransforms), KILN_FIELD(_pictureWidth), KILN_FIELD(_pictureHeight))
KILN_FIELD_TABLE(ThumbnailRenderer, engine::DataAsset, KILN_FIELD(_scene), KILN_FIELD(_cullingLayer), KILN_FIELD(_path))

namespace {

// A scene without the settings the routine needs.
class MissingComponentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Gives routines a component to run on, since ThumbnailRenderer is a data asset and not part of
// any scene. It holds no state; Host() makes it on demand.
class ThumbnailRendererHost final : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ThumbnailRendererHost>(*this); }
};

// Searching backwards from position 0 can only match at the very start, so "x_mat_paint" does not
// begin with "mat_paint" and the rest of the text is never scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Which colour a part shows: body paint and decal colour write "_BaseColor",
// the other paint rules the main colour.
engine::Color PartColour(const engine::Material& material) {
    // Only the beginning of the name counts, so variants with a suffix, such as
    // "mat_paint_primary_2", take this branch too.
    if (StartsWith(material.name(), "mat_paint_primary") || StartsWith(material.name(), "mat_decals_customisation")) {
        return material.GetColor("_BaseColor");
    }
    // A material without "_Color" falls back to "_BaseColor".
    return material.HasProperty("_Color") ? material.color() : material.GetColor("_BaseColor");
}

}  // namespace

// ---- ThumbnailSceneSettings ----

ThumbnailSceneSettings::ThumbnailSceneSettings(const ThumbnailSceneSettings& other)
    : engine::Component(other),
      engine::Reflected(other),
      Camera(other.Camera),
      VehicleLocator(other.VehicleLocator),
      _vehicleClassTransforms(other._vehicleClassTransforms),
      _pictureWidth(other._pictureWidth),
      _pictureHeight(other._pictureHeight) {}

// Sizes below 1 are raised to 1, so a width of 0 or -5 gives a texture one pixel wide. The copy
// constructor leaves the texture out, so a clone has none until its own Awake runs, and Photograph
// throws while it is null.
void ThumbnailSceneSettings::Awake() {
    mTargetTexture = std::make_shared<engine::RenderTexture>("ThumbnailTarget", std::max(_pictureWidth, 1),
                                                             std::max(_pictureHeight, 1));
}

engine::Transform* ThumbnailSceneSettings::CameraPivotForVehicleClassId(const std::string& vehicleClassId) const {
    for (const VehicleClassTransform& entry : _vehicleClassTransforms) {
        // The first entry of the class decides, even when its reference is empty: that returns
        // null without the error logged below.
        if (entry.VehicleClassId == vehicleClassId) return entry.Transform.Get();
    }
    Logger::LogError("Missing camera pivot for class id " + vehicleClassId);
    return nullptr;
}

// ---- Thumbnail ----

ThumbnailRenderer::Thumbnail::Thumbnail(const std::string& folder, const kiln::VehicleSetup& setup,
                                        const engine::PersistentData* data)
    : mVehicleSetup(setup), mData(data) {
    // Folder "Thumbnails/p1", id "car_a" and hash -42 give "Thumbnails/p1/car_a=-42.png".
    // InternalCleanup cuts the name at "=" to get the vehicle back, which works because ids with
    // that character are turned away before an entry is made.
    mAssetPath = folder + "/" + mVehicleSetup.VehicleId().value_or("") + "=" +
                 std::to_string(mVehicleSetup.GetHashCode()) + ".png";
}

bool ThumbnailRenderer::Thumbnail::FileExists() const {
    if (mAssetPath.empty() || mData == nullptr) return false;
    try {
        return mData->FileExists(mAssetPath);
    } catch (const std::exception&) {
        // A storage error counts as no file, so the caller goes on to draw the picture instead of
        // failing.
        return false;
    }
}

void ThumbnailRenderer::Thumbnail::Load() {
    if (!FileExists()) {
        Logger::LogWarning("No thumbnail asset at path " + mAssetPath + ".");
        return;
    }
    try {
        const std::vector<std::uint8_t> bytes = mData->ReadAllBytes(mAssetPath);
        mTexture = std::make_unique<engine::Texture2D>(VehicleId(), engine::DecodePng(bytes));
    } catch (const std::exception& e) {
        // A damaged file counts as missing, so the picture is drawn again.
        Logger::LogWarning("Thumbnail at path " + mAssetPath + " does not decode: " + e.what());
    }
}

// The previously active target is put back once the pixels are copied, so other rendering is not
// redirected. The copy is the entry's own, which lets the next vehicle reuse the same render
// texture.
void ThumbnailRenderer::Thumbnail::CreateFromRenderTexture(engine::RenderTexture& renderTexture) {
    engine::RenderTexture* previous = engine::RenderTexture::Active();
    engine::RenderTexture::SetActive(&renderTexture);
    engine::RgbaImage copy = engine::RenderTexture::Active()->image();
    engine::RenderTexture::SetActive(previous);
    // Encoding has to come before the next statement, which moves the pixels out of the copy.
    const std::vector<std::uint8_t> png = engine::EncodePng(copy);
    mTexture = std::make_unique<engine::Texture2D>(VehicleId(), std::move(copy));
    // Written last, so if the write throws, the entry still has its texture in memory. Without
    // storage the picture lives in memory only.
    if (mData != nullptr) mData->WriteAllBytes(mAssetPath, png);
}

// ---- ThumbnailRenderer ----

ThumbnailRenderer::~ThumbnailRenderer() {
    // Cancelling comes before the wait. A clean-up pass that has already begun does not look at
    // the token, so it is waited for to its end.
    Cancel();
    WaitForCleanup();
}

bool ThumbnailRenderer::IsSafePathComponent(const std::string& text) {
    // 128 characters still pass, 129 do not. Dots and slashes are not in the accepted set, so
    // "..", "a/b" and "a.png" all fail. The ranges are spelled out, which keeps the answer
    // independent of the locale.
    if (text.empty() || text.size() > 128) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

void ThumbnailRenderer::Initialise(VehicleLoader& vehicleLoader, VehicleCustomisationData& vehicleCustomisationData) {
    mVehicleLoader = &vehicleLoader;
    mVehicleCustomisationData = &vehicleCustomisationData;
}

void ThumbnailRenderer::SetPersistentData(std::shared_ptr<const engine::PersistentData> persistentData) {
    mPersistentData = std::move(persistentData);
}

void ThumbnailRenderer::SetUserPath(const std::string& userPath) {
    // A refusal also drops the folder set earlier. With an empty path,
    // ProcessPlayerVehicleThumbnails and CleanupThumbnailDirectory stop early, so nothing goes on
    // using the previous player's folder.
    if (!IsSafePathComponent(userPath) || !IsSafePathComponent(_path)) {
        Logger::LogError("Thumbnail folder refused: \"" + userPath + "\" is not a plain folder name.");
        mCachePath.clear();
        return;
    }
    mCachePath = _path + "/" + userPath;
}

// Subscribers are kept as bare pointers and not owned, so each must unsubscribe before it is
// destroyed. A second subscription is ignored with a warning, which keeps it to one call per
// round.
void ThumbnailRenderer::Subscribe(IThumbnailRendererSubscriber& subscriber) {
    if (std::find(mSubscribers.begin(), mSubscribers.end(), &subscriber) != mSubscribers.end()) {
        Logger::LogWarning("Subscribers already contains entry for " + engine::TypeNameOf(subscriber));
        return;
    }
    mSubscribers.push_back(&subscriber);
}

void ThumbnailRenderer::Unsubscribe(IThumbnailRendererSubscriber& subscriber) {
    const auto found = std::find(mSubscribers.begin(), mSubscribers.end(), &subscriber);
    if (found == mSubscribers.end()) {
        Logger::LogWarning("No matching subscriber found for " + engine::TypeNameOf(subscriber));
        return;
    }
    mSubscribers.erase(found);
}

// The reference yields null once the host is gone, and a new one is then made. The object is kept
// across scene loads, so a routine running on it is not cut off when the game changes scene.
engine::Component& ThumbnailRenderer::Host() {
    if (engine::Component* host = mHost.Get()) return *host;
    engine::GameObject* object = engine::GameObject::Create("ThumbnailRenderer");
    engine::Object::DontDestroyOnLoad(object);
    engine::Component* host = object->AddComponent<ThumbnailRendererHost>();
    mHost = host;
    return *host;
}

bool ThumbnailRenderer::IsFinished() const { return !mLoadThumbnailsRunning || !*mLoadThumbnailsRunning; }

// Brings the cache up to date at once, but the pictures come later: callers wait for
// OnThumbnailRenderCacheUpdated or poll IsFinished. Vehicles whose setup hash is unchanged keep
// their entry and texture.
void ThumbnailRenderer::ProcessPlayerVehicleThumbnails(const PlayerSetupLookup& playerSetups) {
    if (!mCancellationTokenSource) mCancellationTokenSource = std::make_unique<engine::CancellationTokenSource>();
    if (mVehicleCustomisationData == nullptr || mCachePath.empty()) {
        Logger::LogError("ThumbnailRenderer: not initialised or no player folder set.");
        return;
    }
    for (const auto& [vehicleId, metadata] : mVehicleCustomisationData->Vehicles) {
        // The id becomes part of a file name, so an unfit one is skipped while the other vehicles
        // go on.
        if (!IsSafePathComponent(vehicleId)) {
            Logger::LogError("Vehicle id \"" + vehicleId + "\" cannot name a thumbnail file.");
            continue;
        }
        const std::optional<ReadOnlyVehicleSetup> playerSetup =
            playerSetups ? playerSetups(vehicleId, metadata->VehicleClassId()) : std::nullopt;
        // Binds to the player's setup or the default. Both arms are cast to one type so that the
        // conditional has a common result, and playerSetup lives until the end of this pass, as
        // long as the reference is used.
        const VehicleSetup& setup = playerSetup ? static_cast<const VehicleSetup&>(*playerSetup)
                                                : static_cast<const VehicleSetup&>(metadata->DefaultVehicleSetup());
        const auto found = mThumbnailCache.find(vehicleId);
        // The look has changed, so the entry goes and the next block makes a new one without a
        // texture. Replacing an entry raises the version twice, for example from 4 to 6; only the
        // difference matters to the routine.
        if (found != mThumbnailCache.end() && found->second->AssetHash() != setup.GetHashCode()) {
            found->second->Unload();
            mThumbnailCache.erase(vehicleId);
            ++mCacheVersion;
        }
        // Looked up afresh, because the iterator above is no longer valid after the erase. This
        // covers both new vehicles and those just dropped.
        if (!mThumbnailCache.contains(vehicleId)) {
            // The entry gets a bare pointer to the storage, so the storage must outlive the cache
            // entries.
            mThumbnailCache.insert_or_assign(vehicleId,
                                             std::make_unique<Thumbnail>(mCachePath, setup, mPersistentData.get()));
            ++mCacheVersion;
        }
    }
    // One routine at a time, as they would share the cache and the scene. While one is running the
    // request is not queued, and if entries changed above, the running one stops at its next
    // version check.
    if (IsFinished()) {
        mLoadThumbnailsRunning = std::make_shared<bool>(true);
        Host().StartRoutine(LoadVehicleThumbnails(mCancellationTokenSource->Token()));
    } else {
        Logger::Log("Attempting to start LoadVehicleThumbnails task when already in progress.");
    }
}

// Null when the vehicle is unknown, its picture is not ready or it shows another look. The texture
// stays owned by the cache and goes when the entry is unloaded or redrawn.
engine::Texture2D* ThumbnailRenderer::GetThumbnailForVehicleSetup(const VehicleSetup& vehicleSetup) const {
    const auto found = mThumbnailCache.find(vehicleSetup.VehicleId().value_or(""));
    if (found == mThumbnailCache.end() || !found->second->IsValid()) return nullptr;
    return found->second->AssetHash() == vehicleSetup.GetHashCode() ? found->second->Texture() : nullptr;
}

// The raised version matters as much as the cancel: a routine waiting on a vehicle holds a
// reference to an entry destroyed here, and the version check keeps it from being used.
void ThumbnailRenderer::UnloadVehicleThumbnails() {
    Cancel();
    for (auto& [id, entry] : mThumbnailCache) entry->Unload();
    mThumbnailCache.clear();
    ++mCacheVersion;
}

// Running work keeps its own token and sees the request there. Dropping the source lets the next
// call make a fresh one, so new work does not start out cancelled.
void ThumbnailRenderer::Cancel() {
    if (!mCancellationTokenSource) return;
    mCancellationTokenSource->Cancel();
    mCancellationTokenSource.reset();
}

void ThumbnailRenderer::CleanupThumbnailDirectory() {
    if (!mCancellationTokenSource) mCancellationTokenSource = std::make_unique<engine::CancellationTokenSource>();
    // A wait of zero seconds only polls, so the main thread does not block here.
    if (mCleanupDirectoriesTask &&
        mCleanupDirectoriesTask->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        Logger::Log("Attempting to start CleanupThumbnailDirectory task when already in progress.");
        return;
    }
    if (!mPersistentData || mCachePath.empty()) return;
    if (!mWorkers) mWorkers = std::make_unique<engine::WorkerPool>(1);
    // The job gets its own hold on the storage and its own copy of the folder, so it does not
    // touch this object from the worker thread, and a later SetUserPath cannot change the folder
    // under it.
    std::shared_ptr<const engine::PersistentData> data = mPersistentData;
    std::string folder = mCachePath;
    mCleanupDirectoriesTask = mWorkers->Submit([data, folder] { InternalCleanup(*data, folder); },
                                               mCancellationTokenSource->Token());
}

// Waiting, unlike get(), leaves the future valid, so it can be polled or waited on again later.
void ThumbnailRenderer::WaitForCleanup() {
    if (mCleanupDirectoriesTask && mCleanupDirectoriesTask->valid()) mCleanupDirectoriesTask->wait();
}

// Keeps the most recently written file of each vehicle and deletes the rest in one walk. If
// "car_a=11.png" has time 5 and "car_a=42.png" time 9, the first is recorded, then deleted when
// the second takes its place; in the other order the older one is deleted as it is met.
void ThumbnailRenderer::InternalCleanup(const engine::PersistentData& data, std::string folder) {
    try {
        if (!data.DirectoryExists(folder)) return;
        std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> newest;
        const auto remove = [&](const std::string& name) {
            const std::string relative = folder + "/" + name;
            data.DeleteFile(relative);
            Logger::Log("Removing vehicle thumbnail " + name + " \nat path " + data.FullPath(relative).string());
        };
        for (const std::string& name : data.ListFiles(folder, "*")) {
            // The vehicle id is everything before the first "=" or "."; a name with neither is its
            // own key.
            const std::string key = name.substr(0, name.find_first_of("=."));
            const auto time = data.LastWriteTime(folder + "/" + name);
            const auto found = newest.find(key);
            if (found == newest.end()) {
                newest.emplace(key, std::make_pair(name, time));
            } else if (found->second.second < time) {
                remove(found->second.first);
                found->second = std::make_pair(name, time);
            } else {
                // Also taken when the times are equal, so the file listed first stays.
                remove(name);
            }
        }
    } catch (const std::exception& e) {
        // Any storage error ends the pass; files already deleted stay deleted.
        Logger::LogException(e);
    }
}

engine::Routine ThumbnailRenderer::LoadVehicleThumbnails(engine::CancellationToken token) {
    std::shared_ptr<bool> running = mLoadThumbnailsRunning;
    // The clean-up deletes files in the folder this routine reads and writes, so it has to end
    // first. Polling once per frame keeps the game running meanwhile.
    if (mCleanupDirectoriesTask && mCleanupDirectoriesTask->valid()) {
        while (mCleanupDirectoriesTask->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            co_await engine::WaitForNextFrame{};
        }
    }
    // Subscribers are not told on this path. The flag still has to be cleared, or IsFinished would
    // stay false and no later routine could start.
    if (token.IsCancellationRequested()) {
        *running = false;
        co_return;
    }
    // RenderMissing reports through these shared values instead of a result, so the scene is still
    // known here when it throws halfway.
    auto sceneLoaded = std::make_shared<bool>(false);
    auto sceneName = std::make_shared<std::string>();
    try {
        co_await RenderMissing(token, sceneLoaded, sceneName);
    } catch (const engine::OperationCanceledError& e) {
        Logger::LogWarning(e.what());
    } catch (const std::exception& e) {
        Logger::LogException(e);
    }
    // Reached after success, cancellation and errors alike, so a loaded scene is unloaded in each
    // case. It stands after the handlers because C++ does not allow co_await inside a catch block.
    if (*sceneLoaded) {
        const engine::Scene scene = engine::SceneManager::GetSceneByName(*sceneName);
        if (scene.IsValid()) engine::SceneManager::UnloadScene(scene);
        co_await engine::WaitForNextFrame{};
    }
    *running = false;
    // The flag is already cleared, so a subscriber may start the next round from its callback. The
    // list is copied because a callback may subscribe or unsubscribe; one removed during the loop
    // is still called this time.
    const std::vector<IThumbnailRendererSubscriber*> subscribers = mSubscribers;
    for (IThumbnailRendererSubscriber* subscriber : subscribers) subscriber->OnThumbnailRenderCacheUpdated(*this);
}

engine::Routine ThumbnailRenderer::RenderMissing(engine::CancellationToken token, std::shared_ptr<bool> sceneLoaded,
                                                 std::shared_ptr<std::string> sceneName) {
    const int version = mCacheVersion;
    const auto checkCache = [this, version] {
        if (mCacheVersion != version) throw std::runtime_error("The thumbnail cache changed while it was walked.");
    };
    bool missing = false;
    // Files are read first, and only entries left without a texture count as missing. The walk has
    // no co_await in it, so the cache cannot change on this thread meanwhile.
    for (auto& [id, entry] : mThumbnailCache) {
        if (entry->FileExists()) entry->Load();
        missing = missing || !entry->IsValid();
    }
    // With all pictures at hand, the scene is not loaded at all.
    if (!missing) co_return;
    if (!mPersistentData || mVehicleLoader == nullptr) throw std::runtime_error("ThumbnailRenderer is not initialised.");
    mPersistentData->CreateDirectory(mCachePath);

    engine::AssetHandle<engine::SceneInstance> scene =
        engine::AssetSystem::Current().LoadSceneAsync(_scene.AssetGUID(), engine::LoadSceneMode::Additive, true, 100);
    co_await engine::WaitForOperation(scene.Operation());
    const engine::SceneInstance& instance = scene.Result();
    // An empty name is taken as a failed load. The values for the caller are set only after this
    // test, and before the search for settings, which can throw with the scene already open.
    if (instance.name().empty()) throw std::runtime_error("The thumbnail scene " + _scene.AssetGUID() + " did not load.");
    *sceneLoaded = true;
    *sceneName = instance.name();
    ThumbnailSceneSettings* settings = nullptr;
    for (engine::GameObject* root : instance.scene().GetRootGameObjects()) {
        settings = root->GetComponentInChildren<ThumbnailSceneSettings>();
        if (settings != nullptr) break;
    }
    if (settings == nullptr) {
        throw MissingComponentError(
            "Thumbnail Renderer requires a ThumbnailSceneSettings Component within the target scene.");
    }
    // The scene may be unloaded during the waits below, so the reference is tested again before a
    // picture is taken.
    engine::Ref<ThumbnailSceneSettings> settingsRef(settings);
    // By id, so that a change of the cache is noticed, never walked into.
    std::vector<std::string> ids;
    for (const auto& [id, entry] : mThumbnailCache) ids.push_back(id);
    for (const std::string& id : ids) {
        checkCache();
        // Leaves the loop without an exception, so pictures already taken are kept.
        if (token.IsCancellationRequested()) break;
        // The id is sure to be found, since the version was checked just before. The reference is
        // held across the wait for the vehicle, so the version is checked again before it is next
        // used.
        Thumbnail& entry = *mThumbnailCache.at(id);
        if (entry.IsValid()) continue;
        const std::string vehicleId = entry.VehicleId();
        engine::Transform* locator = settingsRef->VehicleLocator.Get();
        std::shared_ptr<VehicleLoadHandle> handle = mVehicleLoader->Load(
            entry.VehicleSetup(), VehicleLoader::VehicleTypes::Preview,
            locator != nullptr ? locator->position() : engine::Vector3::Zero(),
            locator != nullptr ? locator->rotation() : engine::Quaternion::Identity(), locator);
        if (!handle) {
            Logger::LogError("Failed loading vehicle with id " + vehicleId + ".");
            continue;
        }
        while (!handle->Task().IsCompleted()) co_await engine::WaitForNextFrame{};
        if (token.IsCancellationRequested()) break;
        Vehicle* vehicle = handle->Result();
        // Has to come before the check, which throws: the loaded vehicle would otherwise stay
        // behind without anyone to unload it.
        if (mCacheVersion != version && vehicle != nullptr) mVehicleLoader->Unload(vehicle);
        checkCache();
        if (!settingsRef) throw std::runtime_error("The thumbnail scene went while a picture was taken.");
        if (vehicle == nullptr) {
            Logger::LogError("Failed loading vehicle with id " + vehicleId + ".");
            continue;
        }
        bool updated = false;
        ComponentUtils::SetLayerRecursively(vehicle->gameObject(), engine::LayerMask::NameToLayer(_cullingLayer), updated);
        Photograph(*vehicle, *settingsRef, entry);
        mVehicleLoader->Unload(vehicle);
        // Waited for before the next vehicle is loaded, so leftovers of one do not pile up on
        // those of the next.
        std::shared_ptr<engine::IAsyncOperation> unused = engine::AssetSystem::Current().UnloadUnusedAssetsAsync();
        while (!unused->IsDone() && !token.IsCancellationRequested()) co_await engine::WaitForNextFrame{};
    }
}

void ThumbnailRenderer::Photograph(Vehicle& vehicle, ThumbnailSceneSettings& settings, Thumbnail& entry) {
    // The contact shadow belongs to the track code; it is found by its type's name.
    for (engine::Component* component : vehicle.gameObject()->GetComponentsInChildren<engine::Component>()) {
        if (engine::TypeNameOf(*component) != "ContactShadow") continue;
        // Its shadow object is the renderer on or below it.
        if (auto* renderer = component->gameObject()->GetComponentInChildren<engine::MeshRenderer>(true);
            renderer != nullptr && !renderer->materials().empty()) {
            renderer->materials()[0] = _shadowOverrideMaterial;
        }
        // Only the first contact shadow is handled, whether or not a renderer with a material was
        // found.
        break;
    }
    engine::Camera* camera = settings.Camera.Get();
    engine::RenderTexture* target = settings.TargetTexture();
    if (camera == nullptr || target == nullptr) throw std::runtime_error("The thumbnail scene has no camera.");
    // A class without a pivot gives null here after logging an error, and the picture is still
    // taken.
    engine::Transform* pivot =
        settings.CameraPivotForVehicleClassId(entry.VehicleSetup().VehicleClassId().value_or(""));
    camera->transform()->SetParent(pivot, false);

    std::vector<engine::SoftwareRasterizer::Solid> solids;
    for (VehicleModel* model : vehicle.gameObject()->GetComponentsInChildren<VehicleModel>()) {
        for (int index = 0; index < model->PartCount(); ++index) {
            engine::GameObject* part = model->PartObject(index);
            if (part == nullptr || !part->activeInHierarchy()) continue;
            const VehicleModel::Part& data = model->Parts[static_cast<std::size_t>(index)];
            const auto* renderer = part->GetComponent<engine::MeshRenderer>();
            engine::SoftwareRasterizer::Solid solid;
            solid.Shape = data.Shape == VehicleModel::Shapes::Wheel ? engine::SoftwareRasterizer::Solid::Shapes::Cylinder
                                                                    : engine::SoftwareRasterizer::Solid::Shapes::Box;
            // The size stands on the right, so it scales the shape in the part's own space before
            // the part is placed in the world.
            solid.LocalToWorld = part->transform()->localToWorldMatrix() * engine::Matrix4x4::Scale(data.Size);
            // The current material decides, so the player's paint shows; a part without a renderer
            // or materials uses the colour stored in the model.
            solid.BaseColor = renderer != nullptr && !renderer->materials().empty()
                                  ? PartColour(renderer->materials()[0])
                                  : data.BaseColor;
            solids.push_back(solid);
        }
    }
    camera->Render();
    // Drawn into the target's own image after the camera's pass, and before the entry copies that
    // image.
    engine::SoftwareRasterizer::Render(*camera, solids, target->image());
    entry.CreateFromRenderTexture(*target);
}

}  // namespace kiln
