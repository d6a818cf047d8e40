/*
 * Checks that SingleAttemptRequest makes one backend call per run, accepts one answer for it and
 * stays silent once destroyed. HeldCalls supplies an operation that only stores the two callbacks,
 * so the test decides when and how often a call is answered. Both vectors grow together: index 0
 * belongs to the first run, index 1 to the second.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "backend/client/PlayFabClientModels.h"
#include "core/backend/SingleAttemptRequest.h"

namespace kiln {
namespace {

using Request = SingleAttemptRequest<backend::GetTimeRequest, backend::GetTimeResult>;

// Keeps every call's callbacks so a test answers when it likes.
struct HeldCalls {
    std::vector<backend::ResultCallback<backend::GetTimeResult>> Successes;
    std::vector<backend::ErrorCallback> Failures;

    Request::Operation Operation() {
        // The lambda captures this, so the HeldCalls object must stay in place and outlive its use
        // by a request.
        return [this](const backend::GetTimeRequest&, backend::ResultCallback<backend::GetTimeResult> onSuccess,
                      backend::ErrorCallback onFailure, std::any, const backend::ExtraHeaders&) {
            Successes.push_back(std::move(onSuccess));
            Failures.push_back(std::move(onFailure));
        };
    }
};

TEST(SingleAttemptRequest, OneCallPerRunAndItsOutcomeStays) {
    HeldCalls calls;
    Request request(calls.Operation(), backend::GetTimeRequest{});
    int failures = 0;
    request.RunAsync(nullptr, [&failures](const backend::PlayFabError&) { ++failures; });
    EXPECT_TRUE(request.IsRunning());
    EXPECT_THROW(request.RunAsync(nullptr, nullptr), std::logic_error);

    backend::PlayFabError error;
    error.Error = backend::PlayFabErrorCode::ServiceUnavailable;
    calls.Failures[0](error);
    calls.Failures[0](error);  // a second answer is ignored
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(request.IsRunning());
    EXPECT_FALSE(request.Success());
    ASSERT_TRUE(request.Error().has_value());

    // Starting again drops the stored error at once, before the second call is answered.
    request.RunAsync(nullptr, nullptr);
    EXPECT_FALSE(request.Error().has_value());
    calls.Successes[1](std::make_shared<backend::GetTimeResult>());
    EXPECT_TRUE(request.Success());
    EXPECT_EQ(calls.Successes.size(), 2u);
}

TEST(SingleAttemptRequest, AnAnswerAfterTheRequestIsGoneDoesNothing) {
    HeldCalls calls;
    int heard = 0;
    {
        // The inner scope destroys the request while its callbacks live on in calls, which lets
        // the answer arrive too late.
        Request request(calls.Operation(), backend::GetTimeRequest{});
        request.RunAsync([&heard](const auto&) { ++heard; }, nullptr);
    }
    calls.Successes[0](std::make_shared<backend::GetTimeResult>());
    EXPECT_EQ(heard, 0);
    EXPECT_THROW(Request(nullptr, backend::GetTimeRequest{}), std::invalid_argument);
}

}  // namespace
}  // namespace kiln
