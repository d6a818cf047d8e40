#pragma once

// The client library against a scripted service behind its in-process
// transport, on a running engine, so the real encode and decode paths run and
// every reply arrives in a later frame. The service answers each operation
// through a handler, records every call with the real time it arrived, and
// can be told to fail, drop or hold replies.

#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabCloudScriptAPI.h"
#include "backend/client/PlayFabInProcessTransport.h"
#include "backend/client/PlayFabWire.h"
#include "core/backend/PlayFabClientLibrary.h"
#include "core/backend/PlayFabErrorHelper.h"
#include "core/backend/PlayFabFunctionRequestWrapper.h"
#include "engine/json/ClientJsonPlugin.h"
#include "engine/json/Json.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "tests/backend/PlayFabClientFixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiln::testing {

// Hosts the routines of a test.
class RoutineHost : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RoutineHost>(*this); }
};

class ScriptedService {
public:
    struct Call {
        std::string Operation;  // "GetUserData", "ExecuteFunction"
        engine::Json Body;
        double RealTime = 0.0;  // seconds since the engine started
    };
    // The result record's JSON for a call's body.
    using Handler = std::function<engine::Json(const engine::Json& body)>;

    explicit ScriptedService(backend::testing::ScriptedEndpoint& endpoint) {
        endpoint.Answer = [this](const backend::PlayFabCall& call, backend::IPlayFabEndpoint::Reply reply) {
            Answer(call, std::move(reply));
        };
    }

    std::map<std::string, Handler> Handlers;
    std::vector<Call> Calls;
    // While set, replies are kept in Held until ReleaseHeld.
    bool HoldReplies = false;

    // The next `times` calls of the operation fail with this error.
    void FailNext(const std::string& operation, int httpCode, backend::PlayFabErrorCode code, int times = 1) {
        for (int i = 0; i < times; ++i) {
            mFailures[operation].push_back(backend::EncodeErrorReply(httpCode, code, "scripted failure"));
        }
    }
    // The next `times` calls of the operation get no reply (ConnectionError).
    void DropNext(const std::string& operation, int times = 1) {
        for (int i = 0; i < times; ++i) {
            mFailures[operation].push_back(std::nullopt);
        }
    }
    void ReleaseHeld() {
        std::vector<std::function<void()>> held;
        held.swap(mHeld);
        for (const auto& release : held) {
            release();
        }
    }
    // The oldest held reply alone.
    void ReleaseFirstHeld() {
        if (!mHeld.empty()) {
            std::function<void()> release = std::move(mHeld.front());
            mHeld.erase(mHeld.begin());
            release();
        }
    }
    std::size_t HeldCount() const { return mHeld.size(); }

    std::vector<std::string> Operations() const {
        std::vector<std::string> names;
        for (const Call& call : Calls) {
            names.push_back(call.Operation);
        }
        return names;
    }
    int Count(const std::string& operation) const {
        int count = 0;
        for (const Call& call : Calls) {
            count += call.Operation == operation ? 1 : 0;
        }
        return count;
    }

private:
    void Answer(const backend::PlayFabCall& call, backend::IPlayFabEndpoint::Reply reply) {
        const std::string operation = call.Path.substr(call.Path.rfind('/') + 1);
        const engine::Json body = engine::ParseJson(call.Body);
        Calls.push_back({operation, body, engine::Time::realtimeSinceStartup()});
        std::optional<std::string> text;
        auto failures = mFailures.find(operation);
        if (failures != mFailures.end() && !failures->second.empty()) {
            text = failures->second.front();
            failures->second.pop_front();
        } else {
            const auto handler = Handlers.find(operation);
            text = backend::EncodeSuccessReply(handler != Handlers.end() ? handler->second(body)
                                                                         : engine::Json::object());
        }
        if (HoldReplies) {
            mHeld.push_back([reply = std::move(reply), text] { reply(text); });
        } else {
            reply(text);
        }
    }

    std::map<std::string, std::deque<std::optional<std::string>>> mFailures;
    std::vector<std::function<void()>> mHeld;
};

// A signed-in client library installed for the game's adapters, on an
// engine whose frames the test drives with exact steps.
class BackendTest : public ::testing::Test {
protected:
    static constexpr float Step = 0.25f;  // seconds per frame, exact in binary

    BackendTest()
        : Client(Engine.dispatcher(),
                 std::make_unique<backend::PlayFabInProcessTransport>(Engine.dispatcher(), Endpoint), "K1LN"),
          CloudScript(Client) {
        PlayFabClientLibrary::Install(Client, CloudScript);
        Service.Handlers["LoginWithCustomID"] = [](const engine::Json&) {
            return engine::Json{{"Entity", {{"Id", "E-1"}, {"Type", "title_player_account"}}},
                                {"NewlyCreated", false},
                                {"PlayFabId", "P-1"},
                                {"SessionTicket", "ticket-1"}};
        };
        backend::LoginWithCustomIDRequest login;
        login.CustomId = "custom-1";
        bool signedIn = false;
        Client.LoginWithCustomID(
            login, [&signedIn](const std::shared_ptr<const backend::LoginResult>&) { signedIn = true; }, nullptr);
        for (int i = 0; i < 4 && !signedIn; ++i) {
            Frame();
        }
        EXPECT_TRUE(signedIn);
        Service.Calls.clear();
        Host = engine::GameObject::Create("Host")->AddComponent<RoutineHost>();
    }

    ~BackendTest() override {
        PlayFabClientLibrary::Uninstall();
        PlayFabErrorHelper::LogPlayfab = true;
        PlayFabErrorHelper::SimulateFailure = false;
        PlayFabErrorHelper::SimulateAuthenticationFailure = false;
        PlayFabFunctionRequestWrapper::AbortDuplicates = true;
    }

    // One frame of `dt` seconds of both game and real time.
    void Frame(float dt = Step) { Engine.RunFrame(dt, dt); }
    // Frames until the condition holds; false when it never did.
    bool FramesUntil(const std::function<bool()>& condition, int limit = 400) {
        for (int i = 0; i < limit; ++i) {
            if (condition()) {
                return true;
            }
            Frame();
        }
        return condition();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            Frame();
        }
    }
    double Now() const { return engine::Time::realtimeSinceStartup(); }
    // Whether a line of this kind holds the text (exception lines start with
    // the exception's type name).
    bool Logged(engine::LogType type, const std::string& text) const {
        for (const engine::LogLine& line : Log.Lines()) {
            if (line.Type == type && line.Message.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    engine::Engine Engine;
    engine::LogCapture Log;
    backend::testing::ScriptedEndpoint Endpoint;
    ScriptedService Service{Endpoint};
    backend::PlayFabClientAPI Client;
    backend::PlayFabCloudScriptAPI CloudScript;
    RoutineHost* Host = nullptr;
};

}  // namespace kiln::testing
