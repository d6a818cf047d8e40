#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/assets/AssetHandle.h"
#include "engine/storage/PersistentData.h"
#include "engine/storage/SettingsStore.h"
#include "engine/storage/TextResources.h"
#include "frontend/StartupScreens.h"
#include "frontend/TutorialRace.h"

namespace kiln {

class DataManager;
class FontManager;
class KilnApplication;
class NotificationScheduler;
class ThumbnailRenderer;
class PlayFabJsonReadOnlyFileDatabaseConnection;

// The application's own data and services that the start-up screens use,
// made from the content and the persistent data folder: the application
// data manager (the car catalogue, the device settings, the profanity list),
// the settings store, the localised texts, the device tiers, the sound
// manager and the car loader. Needs a current engine::AssetSystem over the
// content folder.
class StartupServices {
public:
    StartupServices(const std::filesystem::path& contentFolder, const std::filesystem::path& dataFolder);
    ~StartupServices();
    StartupServices(const StartupServices&) = delete;
    StartupServices& operator=(const StartupServices&) = delete;

    // Adds the per-login records (the menu state) to the per-login data manager.
    void AddPlayerRecords(DataManager& playerData) const;
    // Gives the application its data manager, connection and registered
    // objects; before its start-up.
    void Configure(KilnApplication& application);
    // Fills the context once the application has started (the data
    // manager's instances exist from then on).
    void Bind(StartupContext& context, KilnApplication& application, engine::Engine& engine);

    engine::SettingsStore& Settings() { return mSettings; }
    const engine::PersistentData& Data() const { return mData; }

private:
    std::filesystem::path mContentFolder;
    engine::PersistentData mData;
    engine::TextResources mResources;
    engine::SettingsStore mSettings;
    std::shared_ptr<PlayFabJsonReadOnlyFileDatabaseConnection> mCatalogueConnection;
    std::unique_ptr<LocalisationData> mLocalisation;
    engine::AssetHandle<PerformanceSettings> mPerformance;
    engine::AssetHandle<VehicleLoader> mVehicleLoader;
    engine::AssetHandle<FontManager> mFonts;
    engine::AssetHandle<NotificationScheduler> mNotifications;
    engine::AssetHandle<ThumbnailRenderer> mThumbnails;
    engine::AssetHandle<FTUERaceSettings> mTutorialSettings;
    std::unique_ptr<TutorialRaceMode> mTutorialRace;
};

}  // namespace kiln
