/*
 * Builds a running game without a display and leaves it ready for the start-up flow. The
 * constructor works in dependency order: the engine first, then the client library and application
 * objects on its dispatcher, the asset system, the component types and the services. It then lets
 * a bootstrapper object create the application and runs frames until that has initialised. Only
 * after this are the services bound to the context and the ghost transport chosen. The destructor
 * undoes the process-wide clock and empties the context while the engine still exists.
 */
#include "frontend/HeadlessGame.h"

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "backend/client/GhostWebTransport.h"
#include "backend/client/PlayFabClientAPI.h"
#include "core/app/ApplicationTemplate.h"
#include "core/app/Bootstrapper.h"
#include "core/app/KilnApplication.h"
#include "core/backend/PlayFabDataDatabaseBinding.h"
#include "data/DatabaseResolver.h"
#include "data/Globals.h"
#include "data/PlayerDataBindings.h"
#include "data/TitleData.h"
#include "engine/assets/AssetSystem.h"
#include "engine/audio/SoundEngine.h"
#include "engine/device/Device.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/network/HttpClient.h"
#include "engine/scene/GameObject.h"
#include "frontend/StartupServices.h"
#include "frontend/dialogs/AccountDialogs.h"
#include "frontend/SyncScreens.h"
#include "race/RaceComponents.h"
#include "race/RaceRegistration.h"
#include "race/modes/FTUERaceController.h"
#include "tracks/TrackComponents.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIView.h"
#include "ui/views/UIViewComponent.h"
#include "vehicles/Tiering.h"
#include "vehicles/VehicleComponents.h"

namespace kiln {

namespace {

// With the limit of 600 frames in the constructor, the application gets at most 20 seconds of game
// time to start.
constexpr float StartFrame = 1.0f / 30.0f;

// The per-login databases: the title data, read whole through its binding,
// and the player's own data.
std::vector<std::unique_ptr<DataManager::DatabaseDataStore>> PlayerDatabases(
    KilnApplication& application, const std::shared_ptr<PlayFabDataDatabaseConnection>& connection) {
    auto binding = std::make_shared<PlayFabDataDatabaseBinding>(connection, TitleData::DataMappings(),
                                                                application.DecodePool(),
                                                                engine::Engine::Current().dispatcher());
    // The binding's name is a serialized field, so it is filled through the serializer; it must be
    // in place before the binding goes into the title data asset.
    engine::JsonObjectSerializer::OverwriteFromJson({{"_name", std::string(Globals::TitleDataKey_All)}}, *binding);
    auto store = std::make_unique<DataManager::DatabaseDataStore>();
    store->_database = TitleData::Asset(connection, {binding});
    std::vector<std::unique_ptr<DataManager::DatabaseDataStore>> stores;
    stores.push_back(std::move(store));
    auto player = std::make_unique<DataManager::DatabaseDataStore>();
    player->_database = MakeBackEndPlayerData(connection, application.DecodePool(), engine::Engine::Current().dispatcher());
    stores.push_back(std::move(player));
    return stores;
}

}  // namespace

HeadlessGame::HeadlessGame(const Settings& settings) {
    // Checked before anything is built, since the factory is called further down and an empty
    // std::function would throw there with a less useful message.
    if (!settings.Transport) throw std::invalid_argument("HeadlessGame: no transport to the back end");
    mBackEndBusy = settings.BackEndBusy;
    engine::Device::SetDeviceUniqueIdentifier(settings.DeviceId);
    mEngine = std::make_unique<engine::Engine>();
    engine::Time::SetFixedDeltaTime(RaceComponents::FixedStep);
    // The transport and the client library take the engine's dispatcher, so the engine has to
    // exist by now. PlayerDatabases is handed over as a function and is not called on this line.
    mObjects = std::make_unique<ApplicationTemplate>(
        std::make_shared<backend::PlayFabClientAPI>(mEngine->dispatcher(), settings.Transport(mEngine->dispatcher()),
                                                    settings.TitleId),
        PlayerDatabases);
    TitleData::SetServerClock([] { return KilnApplication::UTCServerTime(); });
    mAssets = std::make_unique<engine::AssetSystem>(settings.ContentFolder);
    // The component types the templates and scenes name.
    RegisterApplicationComponents();
    RegisterUIViewComponents();
    RegisterPlayablesComponents();
    RegisterVehicleComponents();
    RegisterRaceComponents();
    RegisterTrackComponents();
    RegisterRaceModeTypes();
    RegisterDialogControllerTypes();
    RegisterSyncScreenTypes();
    RegisterStartupViewTypes();
    RegisterTieringComponents();
    if (!engine::SoundEngine::IsInitialized()) engine::SoundEngine::Initialize();
    mServices = std::make_unique<StartupServices>(settings.ContentFolder, settings.DataFolder);

    // The first scene: the bootstrapper, set up before it wakes.
    engine::GameObject* bootstrap = engine::GameObject::Create("Bootstrapper");
    bootstrap->SetActive(false);
    auto* bootstrapper = bootstrap->AddComponent<Bootstrapper>();
    bootstrapper->_enableViewComponents = EnableViewComponents;
    // The callback uses mServices and mObjects through this, so both are made before the object is
    // activated. The player records are added before either Configure sees the application.
    bootstrapper->_configureApplication = [this](KilnApplication& application) {
        mServices->AddPlayerRecords(mObjects->PlayerData());
        mObjects->Configure(application);
        mServices->Configure(application);
    };
    bootstrap->SetActive(true);
    for (int frame = 0; frame < 600 && (bootstrapper->Application() == nullptr ||
                                        !bootstrapper->Application()->IsInitialized());
         ++frame) {
        mEngine->RunFrame(StartFrame, static_cast<double>(StartFrame));
    }
    mApplication = bootstrapper->Application();
    // Reached with no application, or with one that was still not initialised after the last
    // frame; both end construction, so the accessors can dereference mApplication without a check.
    if (mApplication == nullptr || !mApplication->IsInitialized()) {
        throw std::runtime_error("the application object did not start");
    }
    mContext.TitleId = settings.TitleId;
    mServices->Bind(mContext, *mApplication, *mEngine);
    // A transport from the caller wins, even when an address is given too. An address alone gets
    // HTTP on the engine's dispatcher, and with neither the context's pointer stays null.
    if (settings.GhostWeb) {
        mGhostWeb = settings.GhostWeb(mEngine->dispatcher());
    } else if (!settings.GhostServiceAddress.empty()) {
        mGhostHttp = std::make_unique<engine::HttpClient>(mEngine->dispatcher());
        mGhostWeb = std::make_unique<backend::GhostHttpTransport>(*mGhostHttp);
    }
    // The context only borrows the transport. It is declared after mGhostWeb and so is destroyed
    // before it, just as mGhostWeb goes before the HTTP client it refers to.
    mContext.GhostWeb = mGhostWeb.get();
    mContext.GhostServiceAddress = settings.GhostServiceAddress;
    // Keeps the ending the settings ask for: "base" becomes "base/", while "base/" and an empty
    // address stay as they are.
    if (!mContext.GhostServiceAddress.empty() && mContext.GhostServiceAddress.back() != '/') {
        mContext.GhostServiceAddress += '/';
    }
}

bool HeadlessGame::BackgroundWorkPending() {
    return (mBackEndBusy && mBackEndBusy()) || mApplication->DecodePool().PendingJobs() > 0;
}

// Runs before the members are destroyed, so the ghost files and the resolver are let go while the
// assets, the application and the engine are still there.
HeadlessGame::~HeadlessGame() {
    TitleData::SetServerClock(nullptr);
    mContext.DropGhostFiles();
    mContext.Resolver.reset();
}

}  // namespace kiln
