/*
 * Lets tests of KilnApplication compare what it asks of its services, and in which order, across
 * all of them at once. The fakes append to one journal owned by ApplicationTest, and
 * StartApplication and SignIn empty it so that a test sees only what follows. MakeApplication
 * hands over the services before the frame in which the application starts; SignIn needs an
 * application and runs frames itself. Back-end calls are kept by the endpoint, and AnswerCalls
 * adds a parallel list of arrival times which SentEvents joins to them by index.
 */
#pragma once

// A running engine with an application object whose services are recording
// fakes, and a back-end client wired in-process to a scripted endpoint.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabInProcessTransport.h"
#include "backend/client/PlayFabWire.h"
#include "core/app/ApplicationServices.h"
#include "core/app/KilnApplication.h"
#include "engine/device/Device.h"
#include "engine/json/Json.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "tests/backend/PlayFabClientFixture.h"

namespace kiln::testing {

// What the fakes were asked, in order: "<name>.<Operation>".
using Journal = std::vector<std::string>;

// The fixture uses this class for both player data and application data, so the name given at
// construction is what tells their entries apart, as in "PlayerData.Update" and "AppData.Update".
class FakeDataManager : public IDataManager {
public:
    FakeDataManager(Journal& journal, std::string name) : mJournal(journal), mName(std::move(name)) {}
    void Initialize() override { mJournal.push_back(mName + ".Initialize"); }
    void CreateInstances() override { mJournal.push_back(mName + ".CreateInstances"); }
    void DestroyInstances() override { mJournal.push_back(mName + ".DestroyInstances"); }
    void Update(float unscaledDeltaTime) override {
        mJournal.push_back(mName + ".Update");
        LastDeltaTime = unscaledDeltaTime;
    }
    // The lookups find nothing and leave no journal entry, so a caller gets null for every type
    // and name.
    engine::Reflected* FindInstance(const std::type_info&) const override { return nullptr; }
    Serializable* GetSerializable(const std::string&) const override { return nullptr; }
    Database* GetDatabase(const std::string&) const override { return nullptr; }
    // Stays at -1 until the first Update, a value no real frame time has.
    float LastDeltaTime = -1.0f;

private:
    // Held by reference, so the journal must outlive the fake. This goes for all the fakes here.
    Journal& mJournal;
    std::string mName;
};

class FakeResourceManager : public IResourceManager {
public:
    explicit FakeResourceManager(Journal& journal) : mJournal(journal) {}
    void Initialize() override { mJournal.push_back("Resources.Initialize"); }

private:
    Journal& mJournal;
};

class FakeStoreManager : public IStoreManager {
public:
    explicit FakeStoreManager(Journal& journal) : mJournal(journal) {}
    void Initialize() override { mJournal.push_back("Store.Initialize"); }

private:
    Journal& mJournal;
};

class FakePlayerProfile : public IPlayerProfile {
public:
    explicit FakePlayerProfile(Journal& journal) : mJournal(journal) {}
    void Initialize() override { mJournal.push_back("Profile.Initialize"); }
    void Clear() override { mJournal.push_back("Profile.Clear"); }

private:
    Journal& mJournal;
};

class FakeLeaderboardManager : public ILeaderboardManager {
public:
    explicit FakeLeaderboardManager(Journal& journal) : mJournal(journal) {}
    void ClearCaches() override { mJournal.push_back("Leaderboards.ClearCaches"); }

private:
    Journal& mJournal;
};

inline const char* EventName(ApplicationEvent applicationEvent) {
    switch (applicationEvent) {
        case ApplicationEvent::Pause: return "Pause";
        case ApplicationEvent::Resume: return "Resume";
        case ApplicationEvent::FocusLost: return "FocusLost";
        case ApplicationEvent::FocusGained: return "FocusGained";
        case ApplicationEvent::Quit: return "Quit";
    }
    // Reached only for a value outside the enumerators above; it puts a visible "?" in the
    // journal.
    return "?";
}

// Besides its journal entries, this fake keeps the arguments of Initialize, so a test can check
// what the application passed and not only that it called.
class FakeScreenManager : public IScreenManager {
public:
    explicit FakeScreenManager(Journal& journal) : mJournal(journal) {}
    void Initialize(KilnApplication& application, engine::Transform* viewRoot,
                    const std::optional<std::string>& launchControllerName) override {
        mJournal.push_back("Screen.Initialize");
        // The application and the view root are kept as plain pointers without ownership, valid
        // only as long as the engine objects behind them.
        Application = &application;
        ViewRoot = viewRoot;
        LaunchControllerName = launchControllerName;
    }
    void EarlyUpdate() override { mJournal.push_back("Screen.EarlyUpdate"); }
    void Update() override { mJournal.push_back("Screen.Update"); }
    void HandleApplicationEvent(ApplicationEvent applicationEvent) override {
        mJournal.push_back(std::string("Screen.") + EventName(applicationEvent));
    }
    void Shutdown() override { mJournal.push_back("Screen.Shutdown"); }
    // Custom events share the "Screen." prefix with the built-in ones, so posting an event named
    // "Pause" gives the same entry as ApplicationEvent::Pause.
    void PostCustomEvent(const std::string& eventName) override { mJournal.push_back("Screen." + eventName); }

    KilnApplication* Application = nullptr;
    engine::Transform* ViewRoot = nullptr;
    // Starts as "unset" rather than empty, so that a test can tell an Initialize that passed no
    // name from one that never ran.
    std::optional<std::string> LaunchControllerName = "unset";

private:
    Journal& mJournal;
};

class FakeManagedConnection : public IManagedDatabaseConnection {
public:
    FakeManagedConnection(Journal& journal, std::string name) : mJournal(journal), mName(std::move(name)) {}
    void ProcessRequests(float deltaTime) override {
        mJournal.push_back(mName + ".ProcessRequests");
        LastDeltaTime = deltaTime;
    }
    // The time step of the latest ProcessRequests, or -1 when there has been none.
    float LastDeltaTime = -1.0f;

private:
    Journal& mJournal;
    std::string mName;
};

// The name allows several subscribers in one test, whose entries then show the order in which they
// were told of an event.
class RecordingEventSubscriber : public IApplicationEventSubscriber {
public:
    RecordingEventSubscriber(Journal& journal, std::string name) : mJournal(journal), mName(std::move(name)) {}
    void OnApplicationEvent(ApplicationEvent applicationEvent) override {
        mJournal.push_back(mName + "." + EventName(applicationEvent));
    }

private:
    Journal& mJournal;
    std::string mName;
};

// One WritePlayerEvent call as the endpoint saw it.
struct SentEvent {
    std::string EventName;
    engine::Json Body;
    double RealTime = 0.0;  // real seconds since start-up when it was sent
};

class ApplicationTest : public ::testing::Test {
protected:
    static constexpr float kFrame = 1.0f / 30.0f;

    // The device identity is static state, so it is reset first and then given a fixed id that
    // tests can expect. The client is built in the body, when the engine and endpoint it is wired
    // to already exist.
    ApplicationTest() {
        engine::Device::Reset();
        engine::Device::SetDeviceUniqueIdentifier("device-1");
        mClient = std::make_shared<backend::PlayFabClientAPI>(
            mEngine.dispatcher(), std::make_unique<backend::PlayFabInProcessTransport>(mEngine.dispatcher(), mEndpoint),
            "K1LN");
    }

    // Puts back the state that outlives a test: the log filter, the device identity and the server
    // clock. The body runs before any member is destroyed, so the engine and the application can
    // still be used here. The clock is left alone when the test made no application.
    ~ApplicationTest() override {
        engine::Log::SetFilter(engine::LogType::Info);
        engine::Device::Reset();
        if (mApplication) {
            mApplication->ApplyServerTime(engine::DateTime::MinValue);  // the clock is class-wide
        }
    }

    // An application object with every service faked; it starts in the next frame.
    KilnApplication& MakeApplication(bool errorsAsPlaystreamEvents = false) {
        engine::GameObject* object = engine::GameObject::Create("Application");
        mApplication = object->AddComponent<KilnApplication>();
        // The services kept as members can be inspected by a test after the run. Those created in
        // place below are seen only through the journal.
        mApplication->_playerData = mPlayerData;
        mApplication->_playerProfile = std::make_shared<FakePlayerProfile>(mJournal);
        mApplication->_leaderboardManager = std::make_shared<FakeLeaderboardManager>(mJournal);
        mApplication->_storeManager = std::make_shared<FakeStoreManager>(mJournal);
        mApplication->_screenManager = mScreenManager;
        mApplication->_resourceManager = std::make_shared<FakeResourceManager>(mJournal);
        mApplication->_applicationData = mApplicationData;
        // Two connections, so that a test can see whether both are processed and in what order.
        mApplication->_managedDatabaseConnections = {mConnection1, mConnection2};
        mApplication->_playFabClient = mClient;
        mApplication->_errorsAsPlaystreamEvents = errorsAsPlaystreamEvents;
        return *mApplication;
    }

    // The frame lets the application start, and clearing the journal then drops the start-up
    // entries. A test of the start-up calls themselves should use MakeApplication and Frame
    // instead.
    KilnApplication& StartApplication(bool errorsAsPlaystreamEvents = false) {
        KilnApplication& application = MakeApplication(errorsAsPlaystreamEvents);
        Frame();
        mJournal.clear();
        return application;
    }

    // The same step is used for game time and real time, so the two clocks advance together.
    void Frame(float dt = kFrame, int fixedSteps = 1) { mEngine.RunFrame(dt, static_cast<double>(dt), fixedSteps); }
    // Runs whole frames until the real clock reaches the end, so it can overshoot by part of a
    // frame: RunFor(0.05) takes two frames of 1/30 s, about 0.067 s. Zero or a negative duration
    // runs none.
    void RunFor(double seconds) {
        const double end = engine::Time::realtimeSinceStartup() + seconds;
        while (engine::Time::realtimeSinceStartup() < end) {
            Frame();
        }
    }

    // A login answer for the player.
    static std::string LoginReply(const std::string& playerId, const std::string& ticket = {}) {
        // For player "P-1" without a ticket, this gives the entity id "E-P-1" and the session
        // ticket "ticket-P-1".
        engine::Json data = {{"Entity", {{"Id", "E-" + playerId}, {"Type", "title_player_account"}}},
                             {"NewlyCreated", false},
                             {"PlayFabId", playerId},
                             {"SessionTicket", ticket.empty() ? "ticket-" + playerId : ticket}};
        return backend::EncodeSuccessReply(data);
    }

    // Logs the player in through the application (custom-id form), the
    // login answered by script and every other call as before. Forgets the
    // calls made before the login, the login call itself and the journal.
    std::shared_ptr<PlayFabPlayerSession> SignIn(const std::string& playerId = "P-1") {
        // A copy of the current answer serves twice: the temporary handler passes other calls on
        // to it, and it is put back once the login is over.
        auto previousAnswer = mEndpoint.Answer;
        mEndpoint.Answer = [previousAnswer, login = LoginReply(playerId)](const backend::PlayFabCall& call,
                                                                           backend::IPlayFabEndpoint::Reply reply) {
            // Matches a part of the path, so any login operation is answered, not just the
            // custom-id one.
            if (call.Path.find("/Login") != std::string::npos) {
                reply(login);
            } else if (previousAnswer) {
                previousAnswer(call, std::move(reply));
            } else {
                reply(backend::EncodeSuccessReply(engine::Json::object()));
            }
        };
        // Calls and times are matched by index, so the two lists must be emptied together.
        mEndpoint.Calls.clear();
        mCallTimes.clear();
        std::shared_ptr<PlayFabPlayerSession> session;
        bool done = false;
        // Both callbacks set done, so a refused login ends the wait at once; the session then
        // stays null and the check below fails.
        mApplication->Login(
            std::optional<std::string>("custom-" + playerId), true, Authenticator::PlayFab,
            [&](const std::shared_ptr<PlayFabPlayerSession>& signedIn) {
                session = signedIn;
                done = true;
            },
            [&](AuthenticationErrorCode, const std::optional<backend::PlayFabError>&) { done = true; });
        // Replies arrive through the engine's dispatcher, so frames have to run. Ten is the limit,
        // which keeps a login that is never answered from hanging the test.
        for (int i = 0; i < 10 && !done; ++i) {
            Frame();
        }
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value. On
        // failure the caller may get a null session.
        EXPECT_TRUE(done && session && mClient->IsClientLoggedIn());
        mEndpoint.Answer = previousAnswer;
        // Removes the first login call and leaves any others made while signing in. Its time goes
        // with it: with calls {login, event} and times {0, t}, erasing index 0 from both keeps t
        // beside the event.
        for (std::size_t i = 0; i < mEndpoint.Calls.size(); ++i) {
            if (mEndpoint.Calls[i].Path.find("/Login") != std::string::npos) {
                mEndpoint.Calls.erase(mEndpoint.Calls.begin() + static_cast<std::ptrdiff_t>(i));
                // The login handler notes no time itself, so the list can be shorter than the
                // calls, or empty when AnswerCalls is not in use.
                if (i < mCallTimes.size()) {
                    mCallTimes.erase(mCallTimes.begin() + static_cast<std::ptrdiff_t>(i));
                }
                break;
            }
        }
        mJournal.clear();
        return session;
    }

    // Every WritePlayerEvent call so far, in order.
    std::vector<SentEvent> SentEvents() const {
        std::vector<SentEvent> sent;
        for (std::size_t i = 0; i < mEndpoint.Calls.size(); ++i) {
            const backend::PlayFabCall& call = mEndpoint.Calls[i];
            if (call.Path == backend::ClientApiPath("WritePlayerEvent")) {
                engine::Json body = engine::ParseJson(call.Body);
                // Both fields are required: at() throws when the request lacks one, which fails
                // the test. The time is -1 when none was noted for this index.
                sent.push_back(SentEvent{body.at("EventName").get<std::string>(), body.at("Body"),
                                         i < mCallTimes.size() ? mCallTimes[i] : -1.0});
            }
        }
        return sent;
    }

    // Answers calls through `answer` and notes when each came.
    void AnswerCalls(std::function<void(const backend::PlayFabCall&, backend::IPlayFabEndpoint::Reply)> answer) {
        mEndpoint.Answer = [this, answer = std::move(answer)](const backend::PlayFabCall& call,
                                                              backend::IPlayFabEndpoint::Reply reply) {
            // Relies on the endpoint adding the call to Calls before it asks for an answer. With
            // three calls recorded, the list is brought to two entries and the new time lands at
            // index 2. Calls answered by another handler in between are filled in as 0, so later
            // indices still match.
            mCallTimes.resize(mEndpoint.Calls.size() - 1);
            mCallTimes.push_back(engine::Time::realtimeSinceStartup());
            answer(call, std::move(reply));
        };
    }

    static std::string Success() { return backend::EncodeSuccessReply({{"EventId", "e"}}); }
    static std::string Failure(int httpCode, backend::PlayFabErrorCode code) {
        return backend::EncodeErrorReply(httpCode, code, "failed");
    }

    // Declared first: the engine writes to the log while it shuts down.
    engine::LogCapture mLog;
    // Declared before the engine and the client, and so destroyed after them.
    backend::testing::ScriptedEndpoint mEndpoint;
    std::vector<double> mCallTimes;  // by index into mEndpoint.Calls
    // Must stay above the fakes below: their initialisers bind a reference to it, and it has to be
    // destroyed after them.
    Journal mJournal;
    engine::Engine mEngine;
    std::shared_ptr<backend::PlayFabClientAPI> mClient;
    std::shared_ptr<FakeDataManager> mPlayerData = std::make_shared<FakeDataManager>(mJournal, "PlayerData");
    std::shared_ptr<FakeDataManager> mApplicationData = std::make_shared<FakeDataManager>(mJournal, "AppData");
    std::shared_ptr<FakeScreenManager> mScreenManager = std::make_shared<FakeScreenManager>(mJournal);
    std::shared_ptr<FakeManagedConnection> mConnection1 = std::make_shared<FakeManagedConnection>(mJournal, "Connection1");
    std::shared_ptr<FakeManagedConnection> mConnection2 = std::make_shared<FakeManagedConnection>(mJournal, "Connection2");
    engine::Ref<KilnApplication> mApplication;
};

}  // namespace kiln::testing
