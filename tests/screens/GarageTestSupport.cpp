/*
 * Stands up a whole garage session for a screen test: a temporary content folder, a service
 * reading it in process, a signed-in client, refreshed title and player data, and a store and
 * resolver over them. The constructor builds these in dependency order, and the destructor takes
 * the borrowing objects down first. Nothing answers by itself here: each asynchronous call is
 * followed by Until, which pumps Frames until a callback has set a local flag. Tests then change
 * state on the service, refresh the matching data, and step controllers through their transition
 * and focus calls by hand.
 */
#include "tests/screens/GarageTestSupport.h"

#include <fstream>
#include <thread>
#include <unistd.h>

#include "core/backend/PlayFabClientLibrary.h"
#include "core/backend/PlayFabDataDatabaseBinding.h"
#include "data/Globals.h"
#include "data/PlayerDataBindings.h"
#include "engine/json/Json.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/scene/Component.h"
#include "engine/storage/Files.h"
#include "engine/time/TimeSpan.h"
#include "service/ServiceStore.h"

namespace kiln::test {

namespace {

// Has no behaviour beyond copying itself; it gives the resolver a component on a live object to
// use as its RoutineHost.
class ResolverHost : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ResolverHost>(*this); }
};

// Negative days lie before the origin: -10 from noon on 1 June 2026 gives noon on 22 May.
std::string DaysFrom(engine::DateTime origin, int days) {
    return (origin + engine::TimeSpan::FromSeconds(days * 86400.0)).ToRoundTripString();
}

}  // namespace

// A constant, so offer windows and the title data clock agree whatever the machine's date is.
engine::DateTime GarageTest::ServerNow() { return engine::DateTime(2026, 6, 1, 12, 0, 0, engine::DateTimeKind::Utc); }

std::vector<Offer> GarageTest::DefaultOffers() {
    // The numbers are price, first day and last day. With -20 and -1 the Hornet's window closed at
    // noon on 31 May, a day before ServerNow.
    return {{"muscle_bruiser", 1000, -10, 10},
            {"rally_hornet", 1200, -20, -1},
            {"paint_silver_metallic", 300, -5, 5},
            {"pattern_flames_unique", 500, -5, 30},
            {"rims_classic", 250, std::nullopt, std::nullopt}};
}

GarageTest::GarageTest(std::optional<std::vector<Offer>> offers) {
    // The shipped seed, with this test's store.
    Seed = std::filesystem::temp_directory_path() /
           ("kiln-garage-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left under the same process id and test name would make copy_file throw on the
    // first existing file.
    std::filesystem::remove_all(Seed);
    std::filesystem::create_directories(Seed);
    // The iterator does not descend and copy_file takes regular files, so the backend content
    // folder has to stay flat.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KILN_CONTENT_DIR) / "backend")) {
        std::filesystem::copy_file(entry.path(), Seed / entry.path().filename());
    }
    engine::Json items = engine::Json::array();
    for (const Offer& offer : offers.value_or(std::vector<Offer>{})) {
        engine::Json entry{{"ItemId", offer.ItemId}, {"VirtualCurrencyPrices", {{"EC", offer.Price}}}};
        // A window needs both ends; an offer with just one of them is written without any dates.
        if (offer.StartDays && offer.EndDays) {
            entry["CustomData"] = {{"StartDateUTC", DaysFrom(ServerNow(), *offer.StartDays)},
                                   {"EndDateUTC", DaysFrom(ServerNow(), *offer.EndDays)}};
        }
        items.push_back(entry);
    }
    // An absent list keeps the copied store file, while an empty list writes a store with no
    // items. The stream is a temporary, so the file is flushed and closed before the service is
    // created.
    if (offers) {
        std::ofstream(Seed / "Stores.json")
            << engine::Json::array({{{"StoreId", "VisualCustomisationItemStore"}, {"Items", items}}}).dump();
    }

    backend::BackendServiceSettings settings;
    settings.DatabasePath = (Seed / "service.sqlite3").string();
    settings.ContentFolder = Seed;
    settings.PasswordIterations = 1000;
    Service = std::make_unique<backend::BackendService>(settings);
    Client = std::make_unique<backend::PlayFabClientAPI>(
        Engine.dispatcher(), std::make_unique<backend::PlayFabInProcessTransport>(Engine.dispatcher(), *Service), "kiln");
    CloudScript = std::make_unique<backend::PlayFabCloudScriptAPI>(*Client);
    PlayFabClientLibrary::Install(*Client, *CloudScript);
    backend::LoginWithCustomIDRequest login;
    login.CustomId = "garage-test";
    login.CreateAccount = true;
    login.TitleId = "kiln";
    bool signedIn = false;
    // The error callback reports the failure but leaves signedIn false, so a refused login also
    // runs the wait below to its time limit.
    Client->LoginWithCustomID(
        login, [&signedIn](const std::shared_ptr<const backend::LoginResult>&) { signedIn = true; },
        [](const backend::PlayFabError& error) { ADD_FAILURE() << error.ErrorMessage; });
    EXPECT_TRUE(Until([&] { return signedIn; }));
    PlayerId = Client->PlayFabId();

    // Set ahead of the first refresh, so title data is not loaded under a different clock.
    SetServerTime(ServerNow());
    auto titleBinding = std::make_shared<PlayFabDataDatabaseBinding>(Connection, TitleData::DataMappings(), Pool,
                                                                     Engine.dispatcher());
    engine::JsonObjectSerializer::OverwriteFromJson({{"_name", std::string(Globals::TitleDataKey_All)}}, *titleBinding);
    Title = TitleData::Asset(Connection, {titleBinding});
    Title->Initialize();
    Player = MakeBackEndPlayerData(Connection, Pool, Engine.dispatcher());
    Player->Initialize();
    EXPECT_TRUE(Refresh(*Title));
    EXPECT_TRUE(Refresh(*Player));

    Catalogue.LoadFromJsonDatabaseText(
        engine::ReadFileText(std::filesystem::path(KILN_CONTENT_DIR) / "Data" / "VehicleCustomisationData.json"));
    std::string strings = engine::ReadFileText(std::filesystem::path(KILN_CONTENT_DIR) / "UI" / "Strings.json");
    engine::OrderedMap<std::string, std::string> texts;
    const engine::Json parsed = engine::ParseJson(strings);
    for (auto entry = parsed.begin(); entry != parsed.end(); ++entry) {
        texts.insert_or_assign(entry.key(), entry.value().get<std::string>());
    }
    Localisation.AddLocalisationStrings(texts);

    Store = std::make_unique<PlayFabStoreManager>(*Client);
    Store->Initialize();

    // The resolver outlives scene loads, as on the application object.
    mHost = engine::GameObject::Create("Resolver");
    engine::Object::DontDestroyOnLoad(mHost);
    DatabaseResolver::Sources sources;
    sources.RoutineHost = mHost->AddComponent<ResolverHost>();
    // Title and Player are looked up on each call, whereas the other sources are plain pointers
    // into this fixture and must outlive the resolver.
    sources.Title = [this] { return Title.get(); };
    sources.Player = [this] { return Player.get(); };
    sources.Menu = &Menu;
    sources.Localisation = &Localisation;
    sources.Store = Store.get();
    sources.Catalogue = &Catalogue;
    sources.PlayerId = PlayerId;
    sources.DeviceId = "garage-device";
    Menu.SetSerializer(MenuSaves);
    Menu.OnDeserialized();
    Resolver = DatabaseResolver::CreateInstance(std::move(sources));

    // Empty means no answer yet, which keeps a refresh that failed apart from one still running.
    // The catalogue is waited for before the store is requested.
    std::optional<bool> catalogue;
    std::optional<bool> store;
    Store->RefreshCatalog([&](bool success) { catalogue = success; });
    EXPECT_TRUE(Until([&] { return catalogue.has_value(); }));
    Store->RefreshStore(std::string(Globals::StoreId_VisualCustomisation), [&](bool success) { store = success; });
    EXPECT_TRUE(Until([&] { return store.has_value(); }));
    EXPECT_TRUE(catalogue.value_or(false) && store.value_or(false));

    Services.Player = Player.get();
    Services.Menu = &Menu;
    Services.Title = Title.get();
    Services.Catalogue = &Catalogue;
    Services.Store = Store.get();
    Services.Resolver = Resolver.get();
    Services.Localisation = &Localisation;
    Services.MenuScene = &MenuScene;
    PurchaseDialog.Services = &Services;
}

// The resolver goes first because it points at the host, the store and the data. The library
// registration and the server clock are static, so they are cleared to keep them from leaking into
// the next test.
GarageTest::~GarageTest() {
    Resolver.reset();
    if (mHost != nullptr) engine::Object::DestroyImmediate(mHost);
    Store.reset();
    Player.reset();
    Title.reset();
    PlayFabClientLibrary::Uninstall();
    TitleData::SetServerClock(nullptr);
    std::error_code ignored;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(Seed, ignored);
}

// The condition is tested before any frame runs, so one that already holds costs nothing. The
// limit is in real seconds, but every pass advances the engine by 0.1 s and sleeps about 1 ms, so
// simulated time can run far ahead of it.
bool GarageTest::Until(const std::function<bool()>& condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Engine, connection and overlay advance together, and requests on the connection move only here.
// Frames(5) is half a simulated second.
void GarageTest::Frames(int count) {
    for (int i = 0; i < count; ++i) {
        Engine.RunFrame(0.1f, 0.1);
        Connection->ProcessRequests(10.0f);
        Overlay.Update(0.1f);
    }
}

bool GarageTest::Refresh(Database& database, const std::optional<std::vector<std::string>>& names) {
    std::optional<bool> outcome;
    database.Refresh(names, [&outcome](bool success) { outcome = success; });
    // The outcome is read only once it has a value, so a timeout and a reported failure both
    // return false.
    return Until([&] { return outcome.has_value(); }) && *outcome;
}

void GarageTest::SetBalance(std::int64_t amount) {
    {
        // The inner block ends the transaction before the refresh starts pumping requests to the
        // same service.
        auto tx = Service->Store().Begin();
        backend::SetBalance(tx, PlayerId, "EC", amount);
        tx.Commit();
    }
    EXPECT_TRUE(Refresh(*Player, std::vector<std::string>{std::string(Globals::PlayerDataKey_Currency)}));
}

std::int64_t GarageTest::ServiceBalance() {
    auto tx = Service->Store().Begin();
    // -1 marks a player with no EC balance, as distinct from a balance of 0.
    return backend::FindBalance(tx, PlayerId, "EC").value_or(-1);
}

int GarageTest::ServiceInventoryCount(const std::string& itemId) {
    auto tx = Service->Store().Begin();
    int count = 0;
    // Each owned instance counts, so an item held twice gives 2.
    for (const auto& item : backend::ReadInventory(tx, PlayerId)) count += item.ItemId == itemId ? 1 : 0;
    return count;
}

// Makes a real purchase through the store, so the item has to be purchasable for EC. The balance
// is raised to 100000 for it and ends at 0, so a test that needs money calls SetBalance
// afterwards.
void GarageTest::Grant(const std::string& itemId) {
    SetBalance(100000);
    // Starting from an error value makes a purchase that never answers fail the result check too.
    PlayFabStoreManager::PurchaseResult result = PlayFabStoreManager::PurchaseResult::UnknownError;
    bool done = false;
    Store->PurchaseItem(itemId, "EC", "", [&](PlayFabStoreManager::PurchaseResult answer, const auto&) {
        result = answer;
        done = true;
    });
    EXPECT_TRUE(Until([&] { return done; }));
    EXPECT_EQ(result, PlayFabStoreManager::PurchaseResult::Success) << itemId;
    SetBalance(0);
    EXPECT_TRUE(Refresh(*Player, std::vector<std::string>{std::string(Globals::PlayerDataKey_VisualCustomisationInventory)}));
}

void GarageTest::SetServerTime(engine::DateTime time) {
    // The time is captured by value, so the clock stands still until the next call.
    TitleData::SetServerClock([time] { return time; });
}

void GarageTest::Enter(UIViewController& controller, UIView& view) {
    controller.SetupInstance(Screens, &view);
    controller.BeforeTransitionIn();
    controller.TransitionInComplete();
}

// Transitions are cleared first, so a test that inspects what the controller requested does so
// before leaving.
void GarageTest::Leave(UIViewController& controller) {
    controller.ClearTransitions();
    controller.BeforeTransitionOut();
    controller.TransitionOutComplete();
}

void GarageTest::AnswerPurchase(PurchaseItemConfirmDialogController& dialog, DialogResult result) {
    // Created inactive so that both buttons are assigned before the view wakes. Any result other
    // than Confirm presses Cancel.
    auto& view = MakeView<PurchaseItemDialogView>("PurchaseDialogView", false);
    view.ConfirmButton = Child<engine::Button>(*view.gameObject(), "Confirm");
    view.CancelButton = Child<engine::Button>(*view.gameObject(), "Cancel");
    view.gameObject()->SetActive(true);
    Enter(dialog, view);
    (result == DialogResult::Confirm ? view.ConfirmButton : view.CancelButton)->onClick.Invoke();
    Leave(dialog);
}

// Runs the loss and the return of focus back to back. The dialog must already hold its answer, as
// ReturnFromDialog ensures, for the screen to find it on regaining focus.
void GarageTest::ReturnFocus(UIViewController& screen, const std::string& focusTag) {
    screen.ClearTransitions();
    screen.BeforeFocusLost();
    screen.FocusLost(false, focusTag);
    screen.BeforeFocusRegained();
    screen.FocusRegained();
}

}  // namespace kiln::test

namespace kiln::test {

PlayablesButton* MakeStateButton(engine::GameObject& parent, const std::string& name,
                                 const std::vector<std::string>& states) {
    engine::GameObject* object = engine::GameObject::Create(name);
    object->transform()->SetParent(parent.transform(), false);
    auto* button = object->AddComponent<PlayablesButton>();
    // Existing states are dropped so that the button holds exactly the requested ones, in the
    // given order.
    button->_buttonStates.clear();
    // All states share the same five names, so only the state's own name tells them apart.
    for (const std::string& state : states) button->_buttonStates.push_back({state, "Idle", "Pressed", "Disabled", "Selected", "Highlighted"});
    return button;
}

LocalisedText* MakeText(engine::GameObject& parent, const std::string& name) {
    engine::GameObject* object = engine::GameObject::Create(name);
    object->transform()->SetParent(parent.transform(), false);
    return object->AddComponent<LocalisedText>();
}

engine::CanvasGroup* MakeGroup(engine::GameObject& parent, const std::string& name) {
    engine::GameObject* object = engine::GameObject::Create(name);
    object->transform()->SetParent(parent.transform(), false);
    return object->AddComponent<engine::CanvasGroup>();
}

}  // namespace kiln::test
