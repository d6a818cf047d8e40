/*
 * Loads the shipped assets and settings once, then hands them to the application and the start-up
 * screens. The constructor does the loading and throws if the settings or a required asset can't
 * be read. Configure must follow before the application starts, because it supplies the records
 * and catalogue that Bind later looks up by type. AddPlayerRecords works apart from that sequence,
 * on a per-login data manager. The application and the context receive plain addresses of things
 * held here, so this object has to outlive their use of them.
 */
#include "frontend/StartupServices.h"

#include <stdexcept>

#include "core/app/KilnApplication.h"
#include "core/records/JsonFileSerializer.h"
#include "core/resources/AddressableAssetResourceInterface.h"
#include "core/resources/ResourceManager.h"
#include "core/storage/DataManager.h"
#include "core/storage/PlayFabJsonDatabaseBinding.h"
#include "core/storage/PlayFabJsonReadOnlyFileDatabaseConnection.h"
#include "data/ApplicationState.h"
#include "data/FontManager.h"
#include "data/NotificationScheduler.h"
#include "data/LocalisationData.h"
#include "data/MenuState.h"
#include "data/ProfanityData.h"
#include "engine/assets/AssetSystem.h"
#include "engine/fields/TypeRegistry.h"
#include "engine/json/ClientJsonPlugin.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/loop/Engine.h"
#include "engine/rendering/QualitySettings.h"
#include "race/modes/FTUERaceController.h"
#include "vehicles/PerformanceSettings.h"
#include "vehicles/ThumbnailRenderer.h"
#include "vehicles/VehicleCustomisationData.h"
#include "vehicles/VehicleLoader.h"

namespace kiln {

namespace {

// Resolved against the persistent data folder, while the two addresses below are looked up in the
// content folder.
constexpr const char* SettingsFile = "settings.json";
constexpr const char* CatalogueAddress = "Data/VehicleCustomisationData";
constexpr const char* StringsAddress = "UI/Strings";

// Pairs a new, default-constructed T with the serializer that will handle it. Only the name is
// filled in here, through the JSON field _name; the record's other fields keep their defaults. The
// serializer may be shared between several records.
template <typename T>
std::unique_ptr<DataManager::SerializableDataStore> Record(const std::string& name,
                                                           std::shared_ptr<Serializer> serializer) {
    auto store = std::make_unique<DataManager::SerializableDataStore>();
    auto record = std::make_shared<T>();
    engine::JsonObjectSerializer::OverwriteFromJson({{"_name", name}}, *record);
    store->_serializable = std::move(record);
    store->_serializer = std::move(serializer);
    return store;
}

// Turns the asynchronous load into a blocking one. A null result throws here, which is why the
// constructor and the other methods use Result() without checking it. The caller must keep the
// returned handle, since later code takes raw pointers from it.
template <typename T>
engine::AssetHandle<T> LoadAsset(const std::string& address) {
    engine::AssetHandle<T> handle = engine::AssetSystem::Current().LoadAssetAsync<T>(address);
    if (handle.WaitForCompletion() == nullptr) throw std::runtime_error("the asset " + address + " did not load");
    return handle;
}

}  // namespace

// The settings path comes from mData, so mData has to stay declared ahead of mSettings in the
// class: members are initialised in declaration order, whatever this list says.
StartupServices::StartupServices(const std::filesystem::path& contentFolder, const std::filesystem::path& dataFolder)
    : mContentFolder(contentFolder),
      mData(dataFolder),
      mResources(contentFolder),
      mSettings(mData.FullPath(SettingsFile)) {
    if (!mSettings.LoadError().empty()) {
        throw std::runtime_error("the settings store " + mSettings.File().string() + " did not read: " +
                                 mSettings.LoadError());
    }
    // The five quality levels the device tiers name.
    engine::QualitySettings::SetNames({"VeryLow", "Low", "Medium", "High", "VeryHigh"});
    mLocalisation = std::make_unique<LocalisationData>();
    // The texts ship in English (UI/Strings); a language record under Strings/
    // would add to them. With its language set, the title data's texts of that
    // language join them (track, tier and region names).
    engine::JsonObjectSerializer::OverwriteFromJson({{"_name", "Localisation"}, {"_languages", {"en-GB"}}},
                                                    *mLocalisation);
    mLocalisation->SetSerializer(std::make_shared<JsonFileSerializer>(
        mData, mResources, JsonSourceSerializer::SourceDirectory::Resources, "Strings", false));
    // Missing strings are tolerated and leave the texts without these entries, unlike the car
    // catalogue in Configure, whose absence throws.
    if (const auto strings = mResources.Load(StringsAddress)) {
        mLocalisation->AddLocalisationStrings(
            engine::ClientJsonPlugin::DeserializeObject<engine::OrderedMap<std::string, std::string>>(strings->Text));
    }
    // Both types are registered before the loads below that ask for them.
    engine::TypeRegistry::Register<FontManager>();
    engine::TypeRegistry::Register<NotificationScheduler>();
    mPerformance = LoadAsset<PerformanceSettings>("Data/PerformanceSettings");
    mFonts = LoadAsset<FontManager>("Data/FontManager");
    mNotifications = LoadAsset<NotificationScheduler>("Data/NotificationScheduler");
    mThumbnails = LoadAsset<ThumbnailRenderer>("Data/ThumbnailRenderer");
    // The renderer gets its own shared PersistentData over the same folder, as mData is a plain
    // member and can't be shared.
    mThumbnails.Result()->SetPersistentData(std::make_shared<engine::PersistentData>(dataFolder));
    mVehicleLoader = LoadAsset<VehicleLoader>("Data/VehicleLoader");
    mTutorialSettings = LoadAsset<FTUERaceSettings>("Race/FTUERace");
    // The race mode is built from the loaded settings. It is declared after their handle, so it is
    // destroyed first.
    mTutorialRace = std::make_unique<TutorialRaceMode>(*mTutorialSettings.Result());
}

// Defined here because deleting through a unique_ptr needs the complete type, which the includes
// above provide.
StartupServices::~StartupServices() = default;

void StartupServices::AddPlayerRecords(DataManager& playerData) const {
    // The menu state is read from the player's own file at login (its name
    // carries the title and player ids), so one record serves every player.
    for (const auto& store : playerData._serializables) {
        // Makes repeated calls harmless: a manager that already has a menu state is left
        // unchanged. Empty stores and stores without a record are skipped.
        if (store && store->_serializable && store->_serializable->Name() == "MenuState") return;
    }
    playerData._serializables.push_back(Record<MenuState>("MenuState", std::make_shared<JsonFileSerializer>(mData, mResources)));
}

// Each call appends to the application's connection and object lists, so it is meant to run once
// per application. It also needs a current Engine, whose dispatcher goes to the catalogue binding.
void StartupServices::Configure(KilnApplication& application) {
    auto data = std::make_shared<DataManager>();
    auto serializer = std::make_shared<JsonFileSerializer>(mData, mResources);
    data->_serializables.push_back(Record<ApplicationState>("ApplicationState", serializer));
    data->_serializables.push_back(Record<ProfanityData>("Profanity", serializer));

    // The car catalogue: a read-only JSON database shipped with the game.
    const auto text = mResources.Load(CatalogueAddress);
    // Thrown before anything on the application has been changed.
    if (!text) throw std::runtime_error(std::string("the car catalogue ") + CatalogueAddress + " is missing");
    mCatalogueConnection = std::make_shared<PlayFabJsonReadOnlyFileDatabaseConnection>(
        std::make_shared<engine::TextAsset>("VehicleCustomisationData", text->Text));
    auto binding = std::make_shared<PlayFabJsonDatabaseBinding>(mCatalogueConnection,
                                                                VehicleCustomisationData::DataMappings(),
                                                                application.DecodePool(),
                                                                engine::Engine::Current().dispatcher());
    engine::JsonObjectSerializer::OverwriteFromJson({{"_name", "VehicleCustomisationData"}}, *binding);
    auto catalogue = std::make_unique<DataManager::DatabaseDataStore>();
    // The database and its binding share one connection, which is also kept in this object and in
    // the application's list.
    catalogue->_database = VehicleCustomisationData::Asset(mCatalogueConnection, {binding});
    data->_databases.push_back(std::move(catalogue));

    application._applicationData = data;
    application._managedDatabaseConnections.push_back(mCatalogueConnection);
    // This shared_ptr form has an empty owner and just carries the pointer: use_count() is 0 and
    // releasing it deletes nothing. The asset handles here remain responsible for the objects. A
    // weak_ptr made from such a pointer counts as expired at once, so lock() on it gives null.
    application._applicationObjects.push_back(std::shared_ptr<engine::Object>(std::shared_ptr<void>(), mPerformance.Result()));
    application._applicationObjects.push_back(std::shared_ptr<engine::Object>(std::shared_ptr<void>(), mVehicleLoader.Result()));
    application._applicationObjects.push_back(std::shared_ptr<engine::Object>(std::shared_ptr<void>(), mFonts.Result()));
    application._applicationObjects.push_back(std::shared_ptr<engine::Object>(std::shared_ptr<void>(), mNotifications.Result()));
    application._applicationObjects.push_back(std::shared_ptr<engine::Object>(std::shared_ptr<void>(), mThumbnails.Result()));
    // A resource manager that is already set is kept as it is, without this interface being added.
    if (!application._resourceManager) {
        // Screens load sprite collections through the asset system.
        auto resources = std::make_shared<ResourceManager>();
        resources->_resourceInterfaces.push_back(std::make_shared<AddressableAssetResourceInterface>());
        application._resourceManager = resources;
    }
}

void StartupServices::Bind(StartupContext& context, KilnApplication& application, engine::Engine& engine) {
    context.Engine = &engine;
    context.Files = &mData;
    context.Application = &application;
    context.Settings = &mSettings;
    context.Localisation = mLocalisation.get();
    context.Performance = mPerformance.Result();
    context.Vehicles = mVehicleLoader.Result();
    // These three are found by type among the stores that Configure placed in the application's
    // data manager, whereas the values above come straight from the arguments and from this
    // object.
    context.DeviceSettings = application.GetSerializable<ApplicationState>();
    context.Profanity = application.GetSerializable<ProfanityData>();
    context.Catalogue = application.GetDatabase<VehicleCustomisationData>();
    context.TutorialRace = mTutorialRace.get();
}

}  // namespace kiln
