// The start-up flow end to end: the game's own screens against the local
// service in process (first launch, second launch, log-out), and against a
// back end that cannot be reached.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backend/client/GhostWebTransport.h"
#include "backend/client/PlayFabHttpTransport.h"
#include "backend/client/PlayFabInProcessTransport.h"
#include "core/app/KilnApplication.h"
#include "engine/device/Device.h"
#include "engine/device/InstallAttribution.h"
#include "engine/log/Log.h"
#include "engine/json/Json.h"
#include "engine/storage/Files.h"
#include "frontend/CountingEndpoint.h"
#include "frontend/dialogs/AccountDialogs.h"
#include "frontend/dialogs/AccountServices.h"
#include "frontend/HeadlessGame.h"
#include "frontend/StartupFlow.h"
#include "service/BackendService.h"
#include "tests/engine/StorageTestSupport.h"
#include "tests/support/RefusingPort.h"
#include "race/RaceComponents.h"
#include "race/ghosts/Ghost.h"
#include "race/ghosts/GhostFileService.h"
#include "race/ghosts/GhostRecorder.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "vehicles/PerformanceSettings.h"
#include "vehicles/Vehicle.h"
#include "vehicles/ThumbnailRenderer.h"

namespace kiln::test {
namespace {

// What one run of the game left behind. Play copies these values out while the game stands,
// because the tests read them after it has been destroyed.
struct Launch {
    bool Passed = false;
    std::string Failure;
    std::vector<std::string> Screens;
    std::vector<std::string> Lines;
    // Stays empty when the run ended before a performance tier was chosen.
    std::string Tier;
    bool AttributionStarted = false;
    bool HasGhostFiles = false;
    // Relative to the data folder, so a test joins it to the folder it passed in.
    std::string ThumbnailFolder;
    // What the ghost web service was asked ("PUT /VerifyGhost/kiln"), with a ghost endpoint given.
    std::vector<std::string> GhostRequests;
};

// Called once the screens have run, while the game still stands.
using After = std::function<void(HeadlessGame& game)>;

// Called once the game is made, before the screens run.
using Prepare = std::function<void(HeadlessGame& game, StartupFlow::Options& options)>;

// Runs the game once, from start-up to the end of the script, and collects the results. With
// embedded set, requests go to a service in this process; otherwise they go over HTTP to the given
// port on the local machine. The service's database and the game's own files both live in folder,
// so calling this again with the same folder acts as the next launch on the same device. The order
// is fixed: the game is made, prepare changes the options, the screens run, the results are
// copied, then after is called.
Launch Play(const std::filesystem::path& folder, const std::string& script, bool embedded = true, int port = 0,
            const std::string& model = {}, const Prepare& prepare = {}, const After& after = {},
            bool ghostEndpoint = false) {
    Launch launch;
    if (!model.empty()) engine::Device::SetDeviceModel(model);
    std::unique_ptr<backend::BackendService> service;
    std::unique_ptr<CountingEndpoint> endpoint;
    if (embedded) {
        backend::BackendServiceSettings settings;
        settings.DatabasePath = (folder / "kiln-backend.sqlite3").string();
        settings.ContentFolder = std::filesystem::path(KILN_CONTENT_DIR) / "backend";
        service = std::make_unique<backend::BackendService>(settings);
        endpoint = std::make_unique<CountingEndpoint>(*service);
    }
    {
        // The inner block ends the game before the service and the counting endpoint, which its
        // transport and its busy check still refer to.
        HeadlessGame::Settings settings;
        settings.ContentFolder = KILN_CONTENT_DIR;
        settings.DataFolder = folder;
        settings.DeviceId = "flow-device";
        // The choice is made when the game asks for its transport; the endpoint exists exactly
        // when the service is embedded.
        settings.Transport = [&](engine::MainThreadDispatcher& dispatcher) -> std::unique_ptr<backend::IPlayFabTransport> {
            if (endpoint) return std::make_unique<backend::PlayFabInProcessTransport>(dispatcher, *endpoint);
            return std::make_unique<backend::PlayFabHttpTransport>(dispatcher,
                                                                   "http://127.0.0.1:" + std::to_string(port));
        };
        // Lets the game tell that an answer is still on its way from the service. Over HTTP there
        // is no such count, so the setting keeps its default.
        if (endpoint) settings.BackEndBusy = [&endpoint] { return endpoint->InFlight() > 0; };
        if (ghostEndpoint) {
            settings.GhostServiceAddress = "http://127.0.0.1/";
            // Answers every ghost request with status 200 and an empty body, after noting its
            // method and path, so no web server is needed.
            settings.GhostWeb = [&launch](engine::MainThreadDispatcher& dispatcher) {
                return std::make_unique<backend::GhostInProcessTransport>(
                    dispatcher, "http://127.0.0.1/", [&launch](const backend::GhostEndpointRequest& request) {
                        launch.GhostRequests.push_back(request.Method + " " + request.Path);
                        return std::optional<backend::GhostEndpointReply>(backend::GhostEndpointReply{200, {}});
                    });
            };
        }
        HeadlessGame game(settings);
        StartupFlow::Options options;
        // Frames follow one another without a pause, so a run takes as long as its work does and
        // not as long as the simulated time.
        options.FramePause = std::chrono::microseconds(0);
        options.BackgroundWorkPending = [&game] { return game.BackgroundWorkPending(); };
        options.MaximumRetries = 2;
        options.Report = [&launch](const std::string& line) { launch.Lines.push_back(line); };
        // An empty script leaves the default in place, and the flow then gets through the screens
        // without scripted presses, even on a first launch, as the test with the known device
        // shows.
        if (!script.empty()) options.Script = StartupFlow::ParseScript(script);
        // Comes after the options are filled in and before the flow receives them, so a test can
        // wrap the report function or shorten a time limit.
        if (prepare) prepare(game, options);
        StartupFlow flow(game.Context(), options);
        // Shortened so that the runs with failing logins do not spend their time waiting between
        // attempts.
        flow.Authentication().AutomaticRetryDelaySeconds = 0.2f;
        launch.Passed = flow.Run();
        launch.Failure = flow.FailureReason();
        launch.Screens = flow.ScreensReached();
        if (game.Context().Performance->CurrentTier()) launch.Tier = game.Context().Performance->CurrentTier()->DisplayName;
        KilnApplication* application = game.Context().Application;
        launch.HasGhostFiles = game.Context().GhostFiles != nullptr;
        if (auto* attribution = application->GetComponentInChildren<engine::InstallAttribution>(true)) {
            launch.AttributionStarted = attribution->Started();
        }
        if (auto* thumbnails = application->GetObject<ThumbnailRenderer>()) launch.ThumbnailFolder = thumbnails->CachePath();
        // Runs after the results were copied, so anything it changes in the game does not show in
        // the fields above.
        if (after) after(game);
    }
    // The device model is set for the whole process, so it is put back here; otherwise the next
    // test would start as this run's device.
    engine::Device::Reset();
    engine::Log::SetFilter(engine::LogType::Info);  // the bootstrap let only errors through
    return launch;
}

// Looks for part anywhere inside a line, so a test can name the fixed words and leave out times or
// ids.
bool Contains(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&part](const std::string& line) { return line.find(part) != std::string::npos; });
}

// Both launches share one folder. The first leaves an account, a login method and a measured tier
// behind, and the second must find all of them, which is why it skips both the tiering and the
// tutorial.
TEST(StartupFlowTest, AFirstLaunchMeasuresTheDeviceAndRacesTheTutorialAndASecondGoesStraightToTheMenu) {
    engine::TemporaryFolder folder;
    const Launch first = Play(folder.Path(), "InitialAuthentication NewGame\nMainMenu Quit\n");
    ASSERT_TRUE(first.Passed) << first.Failure << "\n" << ::testing::PrintToString(first.Lines);
    EXPECT_EQ(first.Screens, (std::vector<std::string>{"InitialLoad", "InitialAuthentication", "LoadFTUERace",
                                                       "Tiering", "TutorialRace", "LoadMainMenu", "MainMenu"}));
    EXPECT_TRUE(Contains(first.Lines, "TutorialRace: tutorial complete in")) << first.Lines.back();
    EXPECT_EQ(first.Tier, "High");  // 30 frames a second passes every tier the stand-in device has
    // The warm-up switched the analytics on; the login made the player's ghost file service and
    // pointed the thumbnails at the player's folder.
    EXPECT_TRUE(first.AttributionStarted);
    EXPECT_TRUE(first.HasGhostFiles);
    // A search that may only match at position 0 is a test for the beginning of the text. What
    // follows the dash depends on the player and is left open.
    EXPECT_EQ(first.ThumbnailFolder.rfind("Thumbnails/" + std::string(HeadlessGame::Settings{}.TitleId) + "-", 0), 0u)
        << first.ThumbnailFolder;
    // The main menu's load pictured the player's cars there.
    int pictures = 0;
    // The directory has to exist for this loop to run, so a launch that never made the thumbnail
    // folder fails here with an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path() / first.ThumbnailFolder)) {
        pictures += entry.path().extension() == ".png" ? 1 : 0;
    }
    EXPECT_GT(pictures, 0);
    // The player's menu state is a per-login record, saved under the player's own file.
    bool menuStateSaved = false;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        menuStateSaved = menuStateSaved || name.ends_with("-Prefs.json");
    }
    EXPECT_TRUE(menuStateSaved);

    // The device settings kept the login method and the measured tier.
    std::string text = engine::ReadFileText(folder.Path() / "flow-device-Preferences.json");
    // The file may begin with a UTF-8 byte order mark, the three bytes EF BB BF, which is cut off
    // before the text is parsed.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    const engine::Json saved = engine::ParseJson(text);
    EXPECT_EQ(saved.at("PreferredAuthenticator").get<int>(), 0);
    // Index 2 goes with the tier shown as "High", just as index 0 goes with "Low" for the known
    // device further down.
    EXPECT_EQ(saved.at("DefaultPerformanceTierIndex").get<int>(), 2);
    EXPECT_EQ(saved.at("AutoTierDatabaseVersion").get<int>(), 1);

    // The tier is "High" again although no tiering screen is reached, so it comes from what the
    // first launch saved.
    const Launch second = Play(folder.Path(), "");
    ASSERT_TRUE(second.Passed) << second.Failure;
    EXPECT_EQ(second.Screens,
              (std::vector<std::string>{"InitialLoad", "InitialAuthentication", "LoadMainMenu", "MainMenu"}));
    EXPECT_EQ(second.Tier, "High");
}

TEST(StartupFlowTest, TheTieringTestHoldsTheGhostCarAtTheScenesGhostLocator) {
    engine::TemporaryFolder folder;
    const engine::Vector3 spot(40.0f, 0.5f, 25.0f);
    // Empty until the ghost car is first seen, so that only the place at the start of the first
    // tier is kept and later movement cannot overwrite it.
    std::optional<engine::Vector3> ghostAt;
    const Launch run = Play(folder.Path(), "InitialAuthentication NewGame\nMainMenu Quit\n", true, 0, {},
                            [&](HeadlessGame& game, StartupFlow::Options& options) {
                                engine::GameObject* locator = engine::GameObject::Create("GhostSpot");
                                locator->SetTag(std::string(TieringController::TierTestGhostLocatorTag));
                                locator->transform()->SetPosition(spot);
                                // The locator is made before any screen runs, so it has to survive
                                // the scene loads that come before the tiering test.
                                engine::Object::DontDestroyOnLoad(locator);
                                KilnApplication* application = game.Context().Application;
                                // The old function is copied first, because the new one is stored
                                // in the same option and calls the old one at its end. Without the
                                // copy the lines would no longer reach the launch record.
                                const auto report = options.Report;
                                options.Report = [&ghostAt, application, report](const std::string& line) {
                                    // The first tier under test: the ghost car has been placed.
                                    if (!ghostAt && line.find("Tiering: Testing") != std::string::npos) {
                                        auto* race = dynamic_cast<RaceComponents*>(application->GetObject("RaceComponents"));
                                        Vehicle* ghost = race != nullptr && race->GhostRecorder
                                                             ? race->GhostRecorder->ReplayTargetVehicle(0)
                                                             : nullptr;
                                        // The position is read inside the report call, while the
                                        // tier test is running; after the run the ghost car may be
                                        // gone.
                                        if (ghost != nullptr) ghostAt = ghost->transform().position();
                                    }
                                    report(line);
                                };
                            });
    ASSERT_TRUE(run.Passed) << run.Failure;
    ASSERT_TRUE(ghostAt.has_value());
    // Only the ground position is compared, within half a unit on each axis. The height is left
    // open, as the car need not rest at the locator's own height.
    EXPECT_NEAR(ghostAt->x, spot.x, 0.5f);
    EXPECT_NEAR(ghostAt->z, spot.z, 0.5f);
}

// The model name alone decides here: the table gives index 0, so the tier is "Low" and the tiering
// screen is missing from the list. The tutorial race still runs, since the account is new.
TEST(StartupFlowTest, ADeviceTheTierTableKnowsTakesItsTierWithoutTheTest) {
    engine::TemporaryFolder folder;
    // The seed's table: "reference-phone-low" 0, "reference-phone-high" 2.
    const Launch low = Play(folder.Path(), "", true, 0, "reference-phone-low");
    ASSERT_TRUE(low.Passed) << low.Failure;
    EXPECT_EQ(low.Screens, (std::vector<std::string>{"InitialLoad", "InitialAuthentication", "LoadFTUERace",
                                                     "TutorialRace", "LoadMainMenu", "MainMenu"}));
    EXPECT_EQ(low.Tier, "Low");
}

TEST(StartupFlowTest, LoggingOutForgetsTheLoginMethodSoTheNextStartAsksAgain) {
    engine::TemporaryFolder folder;
    ASSERT_TRUE(Play(folder.Path(), "InitialAuthentication NewGame\nMainMenu Quit\n").Passed);
    // After the log-out the flow goes back to the initial load within the same run, so the script
    // names the login screen although the launch itself began with a kept login.
    const Launch out = Play(folder.Path(), "MainMenu LogOut\nInitialAuthentication Device\nMainMenu Quit\n");
    ASSERT_TRUE(out.Passed) << out.Failure;
    EXPECT_EQ(out.Screens, (std::vector<std::string>{"InitialLoad", "InitialAuthentication", "LoadMainMenu",
                                                     "MainMenu", "LogOut", "InitialLoad", "InitialAuthentication",
                                                     "LoadMainMenu", "MainMenu"}));
    // The probe found the device's account: the device button, not a new game.
    EXPECT_TRUE(Contains(out.Lines, "press InitialAuthentication Device"));
}

// The work is done in the after callback, because the ghost file service belongs to the logged-in
// player and does not exist before the login.
TEST(StartupFlowTest, ThePlayersGhostFilesGoToTheGhostWebServiceTheGameIsGiven) {
    engine::TemporaryFolder folder;
    std::optional<GhostFileService::GhostUploadResult> result;
    const Launch run = Play(
        folder.Path(), "InitialAuthentication NewGame\nMainMenu Quit\n", true, 0, {}, {},
        [&result](HeadlessGame& game) {
            GhostFileService* service = game.Context().GhostFiles.get();
            // A failed assertion here leaves only the callback, not the test. The result then
            // stays empty, and the check on it after the run stops the test.
            ASSERT_NE(service, nullptr);
            Ghost lap;
            // The ghost is filed under the logged-in player's own id, the same id that the sync
            // below asks for.
            lap.Id = service->Env().PlayerId;
            lap.Name = "Player";
            lap.TrackId = "tutorial";
            lap.SceneName = "tutorial";
            lap.Time = 61230;
            lap.RecordedFrameRate = 120;
            lap.Frames.resize(4);
            // The sync call names the ghost by track, id and time and is not given the frames, so
            // the ghost has to be saved first.
            ASSERT_TRUE(service->SaveGhost(lap));
            service->SyncIndividualGhost(lap.TrackId, lap.Id, lap.Time,
                                         [&result](GhostFileService::GhostUploadResult r) { result = r; });
            // The answer comes through the game's dispatcher, so frames must run for it to arrive.
            // The loop stops as soon as it does, or after 300 frames.
            for (int frame = 0; frame < 300 && !result; ++frame) game.Engine().RunFrame(1.0f / 30.0f, 1.0 / 30.0);
        },
        true);
    ASSERT_TRUE(run.Passed) << run.Failure;
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, GhostFileService::GhostUploadResult::Success);
    ASSERT_FALSE(run.GhostRequests.empty());
    // Only the last request is compared, so other ghost traffic earlier in the run does not
    // matter.
    EXPECT_EQ(run.GhostRequests.back(), "PUT /VerifyGhost/kiln");
}

// Two runs in one folder: the first makes a device account and links an e-mail login to it, the
// second logs out and comes back in through the dialog with that login.
TEST(StartupFlowTest, TheEmailButtonOpensTheAccountLoginDialogWhoseLoginLeadsOnToTheMenu) {
    engine::TemporaryFolder folder;
    const std::string email = "driver@example.com";
    const std::string password = "correct horse";
    // A device account with an e-mail and password linked to it.
    std::optional<bool> linked;
    const Launch first = Play(folder.Path(), "InitialAuthentication NewGame\nMainMenu Quit\n", true, 0, {}, {},
                              [&](HeadlessGame& game) {
                                  StartupContext& context = game.Context();
                                  ApplicationAccountServices account(game.Application(), context.Settings,
                                                                     context.DeviceSettings, context.Profanity,
                                                                     context.TitleId);
                                  account.AddUsernamePassword(
                                      email, password, "driver", [&linked] { linked = true; },
                                      [&linked](const backend::PlayFabError&) { linked = false; });
                                  // The service answers on its own thread.
                                  for (int frame = 0; frame < 3000 && !linked; ++frame) {
                                      // Simulated time alone is not enough here. The short real
                                      // sleep gives the service's thread time to answer, for up to
                                      // 3000 rounds or about three seconds at least.
                                      game.Engine().RunFrame(1.0f / 30.0f, 1.0 / 30.0);
                                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                  }
                              });
    ASSERT_TRUE(first.Passed) << first.Failure;
    ASSERT_EQ(linked, std::optional<bool>(true));

    // After a log-out no custom id is kept: the e-mail button opens the dialog.
    const auto typeInto = [&](HeadlessGame&, StartupFlow::Options& options) {
        // The wrapper uses the reported screen line as its signal that the dialog is up, and fills
        // in the fields before the script presses anything on it.
        const auto report = options.Report;
        options.Report = [report, email, password](const std::string& line) {
            if (line == "screen LoginAccountDialog") {
                for (auto* view : engine::Object::FindObjectsOfType<LoginAccountDialogView>()) {
                    // The search can also return views that are not on screen, so the ones
                    // inactive in the scene are passed over.
                    if (!view->gameObject()->activeInHierarchy()) continue;
                    view->Email->SetText(email);
                    view->Password->SetText(password);
                }
            }
            report(line);
        };
    };
    // The dialog is closed once and opened again before it is confirmed, which checks that closing
    // leads back to the login screen. It is reported twice, so the fields are filled twice as
    // well.
    const Launch out = Play(folder.Path(),
                            "MainMenu LogOut\nInitialAuthentication PlayFab\nLoginAccountDialog CloseButton\n"
                            "InitialAuthentication PlayFab\nLoginAccountDialog ConfirmButton\nMainMenu Quit\n",
                            true, 0, {}, typeInto);
    ASSERT_TRUE(out.Passed) << out.Failure << "\n" << ::testing::PrintToString(out.Lines);
    std::vector<std::string> reached;
    for (const std::string& line : out.Lines) {
        // The prefix "screen " is seven characters long, so "screen MainMenu" gives "MainMenu".
        if (line.rfind("screen ", 0) == 0) reached.push_back(line.substr(7));
    }
    // This list is taken from the report lines, which also name the menu's own screens and each
    // showing of the dialog; the Screens field used elsewhere stops at MainMenu.
    EXPECT_EQ(reached, (std::vector<std::string>{"InitialLoad", "InitialAuthentication", "LoadMainMenu", "MainMenu",
                                                 "GameModeSelect", "LogOut", "InitialLoad", "InitialAuthentication",
                                                 "LoginAccountDialog", "LoginAccountDialog", "LoadMainMenu",
                                                 "MainMenu", "GameModeSelect"}));
    // The account's login is the method kept for the next start.
    std::string text = engine::ReadFileText(folder.Path() / "flow-device-Preferences.json");
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    // The method is 1 after the e-mail login, where the first launch with a device account saved
    // 0.
    EXPECT_EQ(engine::ParseJson(text).at("PreferredAuthenticator").get<int>(), 1);
}

TEST(StartupFlowTest, AScriptThatNamesAnotherScreenStopsTheRunWithTheLine) {
    engine::TemporaryFolder folder;
    const Launch run = Play(folder.Path(), "# first launch\nMainMenu Quit\n");
    EXPECT_FALSE(run.Passed);
    // The comment line counts towards the line number, so the message points to the line as an
    // editor shows it.
    EXPECT_EQ(run.Failure, "script line 2: expected a press on InitialAuthentication, the script names MainMenu");
    // A press needs exactly a screen and a button: the first text has one word too few, the second
    // one too many. Both are refused while parsing, before any game is started.
    EXPECT_THROW(StartupFlow::ParseScript("MainMenu\n"), std::invalid_argument);
    EXPECT_THROW(StartupFlow::ParseScript("MainMenu Quit now\n"), std::invalid_argument);
}

// "Screen? Button" presses only when that screen shows and is passed over otherwise.
TEST(StartupFlowTest, AnIfShownLineIsPressedOnItsScreenAndPassedOverOnAnother) {
    const std::vector<StartupFlow::ScriptStep> steps = StartupFlow::ParseScript("MainMenu? Quit\nMainMenu Quit\n");
    ASSERT_EQ(steps.size(), 2u);
    // The question mark sets the flag and is not kept as part of the screen name.
    EXPECT_TRUE(steps[0].IfShown);
    EXPECT_EQ(steps[0].Screen, "MainMenu");
    EXPECT_FALSE(steps[1].IfShown);

    engine::TemporaryFolder folder;
    // The first line is passed over because the login screen shows, the second is pressed there,
    // the third is passed over because that screen has gone, and the fourth ends the run.
    const Launch run = Play(folder.Path(), "MainMenu? Quit\nInitialAuthentication NewGame\nInitialAuthentication? NewGame\n"
                                           "MainMenu? Quit\n");
    EXPECT_TRUE(run.Passed) << run.Failure;
    // The script says MainMenu, but the press is reported on GameModeSelect, the screen the main
    // menu hands over to. The count of one shows that the optional lines caused no second press.
    EXPECT_EQ(std::count(run.Lines.begin(), run.Lines.end(), "press GameModeSelect Quit"), 1);
    EXPECT_EQ(std::count(run.Lines.begin(), run.Lines.end(), "press InitialAuthentication NewGame"), 1);
}

TEST(StartupFlowTest, AWaitLineHoldsTheNextPressUntilItsFileExistsAndFailsNamingItsLineWhenItNeverComes) {
    engine::TemporaryFolder folder;
    // Uses up the first launch, so the runs below go straight to the main menu and the wait is the
    // first thing in their script.
    ASSERT_TRUE(Play(folder.Path(), "InitialAuthentication NewGame\nMainMenu Quit\n").Passed);
    const std::string signal = (folder.Path() / "go").string();
    const std::string script = "Wait " + signal + "\nMainMenu Quit\n";

    // The file comes only once the wait is announced: the press after it waits for it.
    bool existedAtQuit = false;
    const Launch waited = Play(folder.Path(), script, true, 0, {}, [&](HeadlessGame&, StartupFlow::Options& options) {
        auto report = options.Report;
        options.Report = [report, signal, &existedAtQuit](const std::string& line) {
            report(line);
            // Only the existence of the file matters, so an empty one will do. It is written after
            // the line has been passed on, which keeps the announcement ahead of the file.
            if (line == "wait for " + signal) engine::WriteFileAtomic(signal, std::vector<std::uint8_t>{});
            // Checked at the moment the press is reported, as a look after the run could not tell
            // which came first.
            if (line.rfind("press ", 0) == 0 && line.ends_with(" Quit")) existedAtQuit = std::filesystem::exists(signal);
        };
    });
    ASSERT_TRUE(waited.Passed) << waited.Failure;
    EXPECT_TRUE(existedAtQuit);

    // The file of the first run has to go, or the second run would find it at once and never time
    // out.
    std::filesystem::remove(signal);
    // Long enough for the screens before the wait on a loaded machine, short for the wait itself.
    const Launch stuck = Play(folder.Path(), script, true, 0, {}, [](HeadlessGame&, StartupFlow::Options& options) {
        options.ScreenTime = std::chrono::milliseconds(3000);
    });
    EXPECT_FALSE(stuck.Passed);
    EXPECT_EQ(stuck.Failure, "script line 1: " + signal + " did not appear within 3 s");
    // The run must stop at the wait: a press of Quit in the lines would mean that the script had
    // gone on without the file.
    EXPECT_FALSE(Contains(stuck.Lines, " Quit"));
}

// With no service embedded, the requests go over HTTP to a port that refuses them. The port object
// lives as long as the test, so the refusal lasts through all attempts.
TEST(StartupFlowTest, AnUnreachableBackEndShowsTheConnectionErrorAndGivesUpAfterTheRetries) {
    engine::TemporaryFolder folder;
    RefusingPort port;
    const Launch run = Play(folder.Path(), "", false, port.Port());
    EXPECT_FALSE(run.Passed);
    // The number in the message is the retry limit that Play sets, so the two have to be changed
    // together.
    EXPECT_EQ(run.Failure, "the back end did not answer the first-launch login after 2 attempts");
    EXPECT_TRUE(Contains(run.Lines, "[overlay \"Could not reach the game servers."));
    EXPECT_EQ(run.Screens, (std::vector<std::string>{"InitialLoad", "InitialAuthentication"}));
}

// The first launch clears the tutorial out of the way. The second then walks through the menu, and
// each script line holds only if the press before it led to the screen it names.
TEST(StartupFlowTest, TheMainMenuHandsOverToTheMenuWhoseScreensTheScriptPressesByName) {
    engine::TemporaryFolder folder;
    ASSERT_TRUE(Play(folder.Path(), "InitialAuthentication NewGame\nMainMenu Quit\n").Passed);
    const Launch menu = Play(folder.Path(),
                             "GameModeSelect Store\nStore Store\nGameModeSelect CampaignButton\n"
                             "RegionSelect Region0Tier0\nTrackSelect Track0\nCampaignTrackInfo Back\nTrackSelect Home\n"
                             "GameModeSelect GarageButton\nGarage Home\nGameModeSelect Back\n");
    ASSERT_TRUE(menu.Passed) << menu.Failure << "\n" << ::testing::PrintToString(menu.Lines);
    std::vector<std::string> reached;
    for (const std::string& line : menu.Lines) {
        if (line.rfind("screen ", 0) == 0) reached.push_back(line.substr(7));
    }
    // Follows the script press by press: Store on the store leads back, Back on the track info
    // returns to the track list, and Home returns to the mode choice from there and from the
    // garage. Back on the mode choice ends in Quit.
    EXPECT_EQ(reached, (std::vector<std::string>{"InitialLoad", "InitialAuthentication", "LoadMainMenu", "MainMenu",
                                                 "GameModeSelect", "Store", "GameModeSelect", "RegionSelect",
                                                 "TrackSelect", "CampaignTrackInfo", "TrackSelect", "GameModeSelect",
                                                 "Garage", "GameModeSelect", "Quit"}));
    // A button the focused screens do not show is refused with what they offer.
    const Launch wrong = Play(folder.Path(), "GameModeSelect Campaign\n");
    EXPECT_FALSE(wrong.Passed);
    // Button names must match in full: "Campaign" is refused although the screen has a
    // "CampaignButton". Only part of the message is compared, since the list of offered buttons
    // follows it.
    EXPECT_NE(wrong.Failure.find("Campaign is not offered on GameModeSelect"), std::string::npos) << wrong.Failure;
}

}  // namespace
}  // namespace kiln::test
