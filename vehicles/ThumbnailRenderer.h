#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/AssetReference.h"
#include "engine/assets/DataAsset.h"
#include "engine/containers/OrderedMap.h"
#include "engine/rendering/Camera.h"
#include "engine/rendering/Material.h"
#include "engine/rendering/RenderTexture.h"
#include "engine/rendering/Texture2D.h"
#include "engine/routines/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"
#include "engine/storage/PersistentData.h"
#include "engine/tasks/Cancellation.h"
#include "engine/tasks/WorkerPool.h"
#include "vehicles/VehicleSetup.h"

namespace kiln {

class Vehicle;
class VehicleCustomisationData;
class VehicleLoader;
class ThumbnailRenderer;

// The thumbnail scene's photographer: the camera, the place the car stands
// and a camera pivot per class of car. The camera draws into the target
// texture made at wake-up, whose size is the picture's.
class ThumbnailSceneSettings : public engine::Component, public engine::Reflected {
    KILN_REFLECT(ThumbnailSceneSettings)

public:
    struct VehicleClassTransform : engine::Reflected {
        KILN_REFLECT(VehicleClassTransform)

    public:
        std::string VehicleClassId;
        engine::Ref<engine::Transform> Transform;
    };

    ThumbnailSceneSettings() = default;
    ThumbnailSceneSettings(const ThumbnailSceneSettings& other);
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<ThumbnailSceneSettings>(*this);
    }

    engine::Ref<engine::Camera> Camera;
    engine::Ref<engine::Transform> VehicleLocator;
    std::vector<VehicleClassTransform> _vehicleClassTransforms;
    int _pictureWidth = 256;
    int _pictureHeight = 144;

    engine::RenderTexture* TargetTexture() const { return mTargetTexture.get(); }
    // The first pivot of that class, or null with the error "Missing camera pivot for class id " + id.
    engine::Transform* CameraPivotForVehicleClassId(const std::string& vehicleClassId) const;

protected:
    void Awake() override;

private:
    std::shared_ptr<engine::RenderTexture> mTargetTexture;
};

class IThumbnailRendererSubscriber {
public:
    virtual ~IThumbnailRendererSubscriber() = default;
    virtual void OnThumbnailRenderCacheUpdated(ThumbnailRenderer& renderer) = 0;
};

// One PNG per car of the catalogue, in the look the player chose, cached in
// the signed-in player's folder and named after the car and the setup's
// hash, so a picture is drawn again only when the look changes. Missing
// pictures are drawn in the thumbnail scene with the vehicle loader; the
// picture is a software rendering of the car's body parts and wheels in
// their materials' colours (engine::SoftwareRasterizer). Main thread only,
// but for the folder clean-up, which runs on a worker.
class ThumbnailRenderer : public engine::DataAsset {
    KILN_REFLECT(ThumbnailRenderer)

public:
    class Thumbnail {
    public:
        Thumbnail(const std::string& folder, const VehicleSetup& setup, const engine::PersistentData* data);

        const ReadOnlyVehicleSetup& VehicleSetup() const { return mVehicleSetup; }
        engine::Texture2D* Texture() const { return mTexture.get(); }
        const std::string& AssetPath() const { return mAssetPath; }
        std::string VehicleId() const { return mVehicleSetup.VehicleId().value_or(""); }
        std::int32_t AssetHash() const { return mVehicleSetup.GetHashCode(); }
        bool FileExists() const;
        bool IsValid() const { return mTexture != nullptr; }

        // Reads the file into a new texture; a missing file warns "No thumbnail asset at path " + path + ".",
        // a file that does not decode is logged and leaves the texture as it was.
        void Load();
        // Copies the render texture (made the active target for the copy) into a new texture and writes its PNG.
        void CreateFromRenderTexture(engine::RenderTexture& renderTexture);
        void Unload() { mTexture.reset(); }

    private:
        ReadOnlyVehicleSetup mVehicleSetup;
        std::string mAssetPath;
        const engine::PersistentData* mData;
        std::unique_ptr<engine::Texture2D> mTexture;
    };

    // The player's look of a car (none: the car's default setup is pictured).
    using PlayerSetupLookup =
        std::function<std::optional<ReadOnlyVehicleSetup>(const std::string& vehicleId, const std::string& classId)>;

    ThumbnailRenderer() = default;
    ~ThumbnailRenderer() override;

    // The thumbnail scene, by address.
    engine::AssetReference _scene;
    engine::Material _shadowOverrideMaterial{"mat_thumbnail_shadow"};
    std::string _cullingLayer = "Thumbnail";
    std::string _path = "Thumbnails";

    void Initialise(VehicleLoader& vehicleLoader, VehicleCustomisationData& vehicleCustomisationData);
    // Where the cache folder lives; the application's persistent data folder.
    void SetPersistentData(std::shared_ptr<const engine::PersistentData> persistentData);
    // The title id, "-" and the player id. Only letters, digits, "-" and "_" are taken: anything
    // else would reach outside the player's folder, so it is refused with an error and no folder is set.
    void SetUserPath(const std::string& userPath);
    const std::string& CachePath() const { return mCachePath; }

    void Subscribe(IThumbnailRendererSubscriber& subscriber);
    void Unsubscribe(IThumbnailRendererSubscriber& subscriber);

    void ProcessPlayerVehicleThumbnails(const PlayerSetupLookup& playerSetups);
    bool IsFinished() const;
    engine::Texture2D* GetThumbnailForVehicleSetup(const VehicleSetup& vehicleSetup) const;
    void UnloadVehicleThumbnails();
    void CleanupThumbnailDirectory();
    // Waits for a running clean-up to end (tests and shutdown).
    void WaitForCleanup();
    void Cancel();

    const engine::OrderedMap<std::string, std::unique_ptr<Thumbnail>>& Cache() const { return mThumbnailCache; }

    // Vehicle ids and user paths that may name files: letters, digits, "-" and "_".
    static bool IsSafePathComponent(const std::string& text);

protected:
    void OnDisable() override { Cancel(); }

private:
    engine::Component& Host();
    engine::Routine LoadVehicleThumbnails(engine::CancellationToken token);
    engine::Routine RenderMissing(engine::CancellationToken token, std::shared_ptr<bool> sceneLoaded,
                                  std::shared_ptr<std::string> sceneName);
    static void InternalCleanup(const engine::PersistentData& data, std::string folder);
    void Photograph(Vehicle& vehicle, ThumbnailSceneSettings& settings, Thumbnail& entry);

    VehicleLoader* mVehicleLoader = nullptr;
    VehicleCustomisationData* mVehicleCustomisationData = nullptr;
    std::shared_ptr<const engine::PersistentData> mPersistentData;
    std::unique_ptr<engine::CancellationTokenSource> mCancellationTokenSource;
    engine::OrderedMap<std::string, std::unique_ptr<Thumbnail>> mThumbnailCache;
    int mCacheVersion = 0;
    std::vector<IThumbnailRendererSubscriber*> mSubscribers;
    std::unique_ptr<engine::WorkerPool> mWorkers;
    std::optional<std::future<void>> mCleanupDirectoriesTask;
    std::shared_ptr<bool> mLoadThumbnailsRunning;  // null: no render task started
    std::string mCachePath;
    engine::Ref<engine::Component> mHost;
};

}  // namespace kiln
