// The HTTP transport against a loopback server: what goes out, how the
// envelope comes back, and calls that get no answer.

#include "tests/support/RefusingPort.h"
#include "PlayFabClientFixture.h"

#include "backend/client/PlayFabHttpTransport.h"
#include "engine/text/Utf8.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>

namespace backend::testing {
namespace {

using namespace std::chrono_literals;
using engine::Json;

// The handler copies each request into one of these, so a test can inspect it after the server has
// dropped the request. Headers compares names without regard to case and keeps repeats, so count()
// also shows a header that was sent twice.
struct SeenCall {
    std::string Path;
    std::multimap<std::string, std::string, httplib::detail::ci> Headers;
    std::string Body;
};

// A loopback server that answers every POST with the status and text the
// test sets, or, once HoldAnswers ran, holds its answers until the test ends.
class PlayFabHttpTransportTest : public PlayFabClientFixture {
protected:
    // The port has to be bound before the base SetUp runs, because MakeTransport builds its
    // address from mPort. The handler runs on the server's side, so everything it shares with the
    // test is read and written under mMutex.
    void SetUp() override {
        auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock lock(mMutex);
            mSeen.push_back(SeenCall{request.path, {request.headers.begin(), request.headers.end()}, request.body});
            if (mHold) {
                // The call was recorded above, so it shows in Seen() even if it never gets its
                // answer. Waiting gives up the lock, which lets the test and TearDown take it
                // meanwhile; the 5 s limit ends the hold if no release comes.
                mRelease.wait_for(lock, 5s, [this] { return mReleased; });
            }
            response.status = mStatus;
            response.set_content(mReply, "application/json");
        };
        mServer.Post(R"(/.*)", answer);
        mServer.set_keep_alive_max_count(1);
        mPort = mServer.bind_to_any_port("127.0.0.1");
        ASSERT_GT(mPort, 0);
        mServerThread = std::thread([this] { mServer.listen_after_bind(); });
        // Listening starts on the other thread, so wait for it here: 500 rounds of 2 ms give it at
        // least a second before the assertion below fails the test.
        for (int i = 0; i < 500 && !mServer.is_running(); ++i) {
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_TRUE(mServer.is_running());
        PlayFabClientFixture::SetUp();
    }

    // The order matters: held handlers are released first, then the clients go, and only then is
    // the server stopped, which makes listen_after_bind return so that the join can end. The flag
    // is set under the mutex so that a handler about to wait cannot miss it.
    void TearDown() override {
        {
            std::lock_guard lock(mMutex);
            mReleased = true;
        }
        mRelease.notify_all();
        mCloudScript.reset();
        mClient.reset();
        mServer.stop();
        // SetUp can fail before it starts the thread, and TearDown runs even then, so there may be
        // nothing to join.
        if (mServerThread.joinable()) {
            mServerThread.join();
        }
    }

    // The 1 is the time-out in seconds that the slow-answer test measures. The address ends in a
    // slash, yet the server must see "/Client/GetTime" with a single one, so the transport has to
    // trim it.
    std::unique_ptr<IPlayFabTransport> MakeTransport() override {
        return std::make_unique<PlayFabHttpTransport>(mDispatcher, "http://127.0.0.1:" + std::to_string(mPort) + "/",
                                                      1);
    }

    // The reply stays in force for every later call until it is replaced.
    void Answer(int status, std::string reply) {
        std::lock_guard lock(mMutex);
        mStatus = status;
        mReply = std::move(reply);
    }

    // There is no way back within a test, so sign in first; otherwise the login would be held too.
    void HoldAnswers() {
        std::lock_guard lock(mMutex);
        mHold = true;
    }

    // Returns a copy, because the server can append to the list while the test reads it.
    std::vector<SeenCall> Seen() {
        std::lock_guard lock(mMutex);
        return mSeen;
    }

    // Signs mClient in through a real HTTP call, which is therefore the first entry in Seen(). The
    // login reply stays set afterwards, so a test calls Answer before it expects anything else.
    void SignIn() {
        Answer(200, EncodeSuccessReply({{"PlayFabId", "P-1"},
                                        {"SessionTicket", "ticket-1"},
                                        {"Entity", {{"Id", "E-1"}, {"Type", "title_player_account"}}}}));
        LoginWithEmailAddressRequest request;
        request.Email = "racer@example.org";
        request.Password = "pw";
        request.TitleId = TitleId;
        Outcome outcome;
        mClient->LoginWithEmailAddress(request, Into<LoginResult>(outcome), ErrorInto(outcome));
        ASSERT_TRUE(PumpUntilDone(outcome));
        ASSERT_FALSE(outcome.Error.has_value()) << outcome.Error->ErrorMessage;
    }

    Outcome GetTime() {
        Outcome outcome;
        mClient->GetTime(GetTimeRequest(), Into<GetTimeResult>(outcome), ErrorInto(outcome));
        // EXPECT is used because the ASSERT macros need a function that returns void.
        EXPECT_TRUE(PumpUntilDone(outcome));
        return outcome;
    }

    int mPort = 0;

private:
    httplib::Server mServer;
    std::thread mServerThread;
    std::mutex mMutex;
    std::condition_variable mRelease;
    bool mReleased = false;
    bool mHold = false;
    int mStatus = 200;
    std::string mReply;
    std::vector<SeenCall> mSeen;
};

TEST_F(PlayFabHttpTransportTest, PostsTheCallWithItsHeadersAndReadsTheEnvelope) {
    SignIn();
    ASSERT_EQ(Seen().size(), 1u);
    // Seen() returns a temporary, so the element is copied out; a reference to it would dangle.
    const SeenCall login = Seen().front();
    EXPECT_EQ(login.Path, "/Client/LoginWithEmailAddress");
    EXPECT_EQ(login.Headers.count("X-Authorization"), 0u);
    EXPECT_EQ(engine::ParseJson(login.Body)["Email"], "racer@example.org");

    Answer(200, EncodeSuccessReply({{"Time", "2024-01-02T03:04:05.25Z"}}));
    const Outcome outcome = GetTime();
    ASSERT_FALSE(outcome.Error.has_value()) << outcome.Error->ErrorMessage;
    // The fraction ".25" means 250 milliseconds, not 25.
    EXPECT_EQ(std::static_pointer_cast<const GetTimeResult>(outcome.Result)->Time,
              engine::DateTime(2024, 1, 2, 3, 4, 5, 250, engine::DateTimeKind::Utc));

    const SeenCall call = Seen().back();
    EXPECT_EQ(call.Path, "/Client/GetTime");
    EXPECT_EQ(call.Body, "{}");
    ASSERT_EQ(call.Headers.count("Content-Type"), 1u);
    EXPECT_EQ(call.Headers.find("Content-Type")->second, "application/json");
    EXPECT_EQ(call.Headers.find("X-TitleId")->second, TitleId);
    EXPECT_EQ(call.Headers.find("X-Authorization")->second, "ticket-1");
}

TEST_F(PlayFabHttpTransportTest, ErrorStatusCarriesTheEnvelopeAndAnyOtherPageIsMalformed) {
    SignIn();
    Answer(400, EncodeErrorReply(400, PlayFabErrorCode::InvalidParams, "no such key"));
    Outcome outcome = GetTime();
    ASSERT_TRUE(outcome.Error.has_value());
    EXPECT_EQ(outcome.Error->HttpCode, 400);
    EXPECT_EQ(outcome.Error->HttpStatus, "Bad Request");
    EXPECT_EQ(outcome.Error->Error, PlayFabErrorCode::InvalidParams);
    EXPECT_EQ(outcome.Error->ErrorMessage, "no such key");

    // This body is no envelope, so the error code falls back to ServiceUnavailable while HttpCode
    // still tells the real status, 502.
    Answer(502, "<html>Bad Gateway</html>");
    outcome = GetTime();
    ASSERT_TRUE(outcome.Error.has_value());
    EXPECT_EQ(outcome.Error->HttpCode, 502);
    EXPECT_EQ(outcome.Error->Error, PlayFabErrorCode::ServiceUnavailable);
}

// A reply is read up to the transport's cap, and what cannot be read is
// reported in UTF-8, whatever bytes came.
TEST_F(PlayFabHttpTransportTest, OversizedOrNonUtf8RepliesFailWithAClearError) {
    SignIn();
    // A second client on the same server, with a 5 s time-out and a cap of 1 << 20 = 1048576
    // bytes. It signs in for itself below, and the login reply left by SignIn serves it as well.
    PlayFabClientAPI capped(mDispatcher,
                            std::make_unique<PlayFabHttpTransport>(
                                mDispatcher, "http://127.0.0.1:" + std::to_string(mPort), 5, 1 << 20),
                            TitleId);
    Outcome login;
    LoginWithCustomIDRequest request;
    request.CustomId = "racer";
    capped.LoginWithCustomID(request, Into<LoginResult>(login), ErrorInto(login));
    ASSERT_TRUE(PumpUntilDone(login));
    ASSERT_FALSE(login.Error.has_value()) << login.Error->ErrorMessage;
    // The padding alone is 3 << 20 = 3145728 bytes, three times the cap. The envelope is otherwise
    // valid, so only its size can make the call fail, and HttpCode stays 200.
    Answer(200, EncodeSuccessReply({{"Time", "2024-01-02T03:04:05.25Z"}, {"Pad", std::string(3 << 20, 'x')}}));
    Outcome outcome;
    capped.GetTime(GetTimeRequest(), Into<GetTimeResult>(outcome), ErrorInto(outcome));
    ASSERT_TRUE(PumpUntilDone(outcome));
    ASSERT_TRUE(outcome.Error.has_value());
    EXPECT_EQ(outcome.Error->Error, PlayFabErrorCode::ServiceUnavailable);
    EXPECT_EQ(outcome.Error->HttpCode, 200);
    EXPECT_NE(outcome.Error->ErrorMessage.find("larger than 1048576 bytes"), std::string::npos)
        << outcome.Error->ErrorMessage;

    // The first reply is invalid from its first byte. The second is well-formed JSON except that
    // 0xC3 opens a two-byte sequence and "(" cannot continue it. Neither may leak its bad bytes
    // into the error message.
    for (const std::string reply : {"\xff\xfe{", "{\"code\":400,\"status\":\"\xc3(\",\"error\":\"x\"}"}) {
        Answer(400, reply);
        outcome = GetTime();
        ASSERT_TRUE(outcome.Error.has_value());
        EXPECT_EQ(outcome.Error->Error, PlayFabErrorCode::ServiceUnavailable);
        EXPECT_TRUE(engine::IsValidUtf8(outcome.Error->ErrorMessage)) << outcome.Error->ErrorMessage;
    }
}

TEST_F(PlayFabHttpTransportTest, AnswerSlowerThanTheTimeOutIsAConnectionError) {
    SignIn();
    HoldAnswers();
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = GetTime();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(outcome.Error.has_value());
    EXPECT_EQ(outcome.Error->Error, PlayFabErrorCode::ConnectionError);
    EXPECT_EQ(outcome.Error->HttpCode, 0);
    // The time-out is 1 s, so 900 ms leaves slack for timing. The upper bound of 4 s lies below
    // the handler's 5 s hold, which proves that the time-out ended the call and not a late answer.
    EXPECT_GE(elapsed, 900ms);
    EXPECT_LT(elapsed, 4s);
}

TEST_F(PlayFabHttpTransportTest, RefusedConnectionIsAConnectionError) {
    const kiln::test::RefusingPort refusing;
    const int port = refusing.Port();

    // A login needs no session, so the call gets as far as the connection without signing in
    // first. With no answer there is no status, hence HttpCode 0.
    PlayFabClientAPI client(
        mDispatcher, std::make_unique<PlayFabHttpTransport>(mDispatcher, "http://127.0.0.1:" + std::to_string(port)),
        TitleId);
    Outcome outcome;
    client.LoginWithCustomID(LoginWithCustomIDRequest(), Into<LoginResult>(outcome), ErrorInto(outcome));
    EXPECT_TRUE(PumpUntilDone(outcome));
    ASSERT_TRUE(outcome.Error.has_value());
    EXPECT_EQ(outcome.Error->Error, PlayFabErrorCode::ConnectionError);
    EXPECT_EQ(outcome.Error->HttpCode, 0);
    EXPECT_FALSE(outcome.Error->ErrorMessage.empty());
}

TEST(PlayFabHttpTransportAddressTest, TakesHttpsAnywhereAndPlainHttpOnlyOnLoopback) {
    engine::MainThreadDispatcher dispatcher;
    // Each pair holds the address given and the base address kept: all trailing slashes are cut,
    // while the path, the port and the case of the scheme stay as written.
    const std::vector<std::pair<std::string, std::string>> accepted = {
        {"https://games.example.org/api/", "https://games.example.org/api"},
        {"HTTPS://games.example.org:8443", "HTTPS://games.example.org:8443"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://localhost:1//", "http://localhost:1"},
        {"http://[::1]:9000/kiln", "http://[::1]:9000/kiln"},
    };
    for (const auto& [address, base] : accepted) {
        SCOPED_TRACE(address);
        PlayFabHttpTransport transport(dispatcher, address);
        EXPECT_EQ(transport.BaseAddress(), base);
    }
    const std::vector<std::string> refused = {
        "http://games.example.org",  // the ticket would travel in the clear
        "http://127.0.0.1.example.org",
        "http://127.1",
        "http://10.0.0.2:8080",
        "ftp://127.0.0.1",
        "127.0.0.1:8080",
        "https://",
        "https://:443",
        "https://user@games.example.org",
        "https://games.example.org/api?x=1",
        "https://games.example.org/a b",
        "http://[::1",
    };
    for (const std::string& address : refused) {
        SCOPED_TRACE(address);
        EXPECT_THROW(PlayFabHttpTransport(dispatcher, address), std::invalid_argument);
    }
    // The address is acceptable here, so it is the time-out of 0 that is refused.
    EXPECT_THROW(PlayFabHttpTransport(dispatcher, "https://games.example.org", 0), std::invalid_argument);
}

}  // namespace
}  // namespace backend::testing
