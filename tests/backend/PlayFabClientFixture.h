#pragma once

// A client library wired to a transport that a fixture chooses: by default the
// in-process transport to a scripted endpoint; a suite that runs against the
// real service overrides MakeTransport.

#include "backend/client/PlayFabClientAPI.h"
#include "backend/client/PlayFabCloudScriptAPI.h"
#include "backend/client/PlayFabInProcessTransport.h"
#include "backend/client/PlayFabWire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace backend::testing {

// Records every call and answers it through Answer (by default a success
// with empty data). Answer may keep the reply to give it later.
class ScriptedEndpoint : public IPlayFabEndpoint {
public:
    std::function<void(const PlayFabCall& call, Reply reply)> Answer;
    std::vector<PlayFabCall> Calls;

    void HandleCall(const PlayFabCall& call, Reply reply) override {
        Calls.push_back(call);
        if (Answer) {
            Answer(call, std::move(reply));
        } else {
            reply(EncodeSuccessReply(engine::Json::object()));
        }
    }

    // Answers every call with this text.
    void AnswerWith(std::string text) {
        Answer = [text = std::move(text)](const PlayFabCall&, Reply reply) { reply(text); };
    }
};

// What one call ended with.
struct Outcome {
    std::shared_ptr<const PlayFabResultCommon> Result;
    std::optional<PlayFabError> Error;
    int Callbacks = 0;

    bool Done() const { return Callbacks > 0; }
};

template <typename TResult>
ResultCallback<TResult> Into(Outcome& outcome) {
    return [&outcome](std::shared_ptr<const TResult> result) {
        outcome.Result = std::move(result);
        ++outcome.Callbacks;
    };
}

inline ErrorCallback ErrorInto(Outcome& outcome) {
    return [&outcome](const PlayFabError& error) {
        outcome.Error = error;
        ++outcome.Callbacks;
    };
}

class PlayFabClientFixture : public ::testing::Test {
protected:
    static constexpr const char* TitleId = "K1LN";

    virtual std::unique_ptr<IPlayFabTransport> MakeTransport() {
        return std::make_unique<PlayFabInProcessTransport>(mDispatcher, mEndpoint);
    }

    void SetUp() override {
        mClient = std::make_unique<PlayFabClientAPI>(mDispatcher, MakeTransport(), TitleId);
        mCloudScript = std::make_unique<PlayFabCloudScriptAPI>(*mClient);
    }

    // Pumps like the frame loop until the outcome is in (or the limit).
    bool PumpUntilDone(const Outcome& outcome, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!outcome.Done() && std::chrono::steady_clock::now() < deadline) {
            mDispatcher.Pump();
            if (!outcome.Done()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return outcome.Done();
    }

    // Signs the client in with a custom id; the scripted endpoint answers.
    void SignInThroughScript(const std::string& playFabId = "P-1", const std::string& ticket = "ticket-1") {
        engine::Json data = {{"Entity", {{"Id", "E-" + playFabId}, {"Type", "title_player_account"}}},
                             {"NewlyCreated", false},
                             {"PlayFabId", playFabId},
                             {"SessionTicket", ticket}};
        mEndpoint.AnswerWith(EncodeSuccessReply(data));
        LoginWithCustomIDRequest request;
        request.CustomId = "custom-1";
        request.TitleId = TitleId;
        Outcome outcome;
        mClient->LoginWithCustomID(request, Into<LoginResult>(outcome), ErrorInto(outcome));
        ASSERT_TRUE(PumpUntilDone(outcome));
        ASSERT_FALSE(outcome.Error.has_value()) << outcome.Error->ErrorMessage;
        mEndpoint.Answer = nullptr;
    }

    engine::MainThreadDispatcher mDispatcher;
    ScriptedEndpoint mEndpoint;
    std::unique_ptr<PlayFabClientAPI> mClient;
    std::unique_ptr<PlayFabCloudScriptAPI> mCloudScript;
};

}  // namespace backend::testing
