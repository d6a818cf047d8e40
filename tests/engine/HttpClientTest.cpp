/*
 * Exercises the HTTP client over real loopback sockets, using an httplib server on its own thread
 * for ordinary exchanges and a hand-written socket server where the exact bytes sent matter. A
 * request goes out through Send, and its completion is expected to run inside Pump on the test
 * thread, so a test that wants an answer keeps pumping until the operation is done or a deadline
 * passes. Server handlers run on other threads, so the requests they record and the flag that
 * releases the slow answer are shared with the test thread under one mutex. The failure tests
 * cover error statuses, time-outs, refused connections, unsupported schemes and a client destroyed
 * in mid-request.
 */
#include "tests/support/RefusingPort.h"
#include "engine/network/HttpClient.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

using namespace std::chrono_literals;

// Copies by the string's own length, so zero bytes inside the text survive if the string was built
// with an explicit length.
std::vector<std::uint8_t> Bytes(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

// A copy of what a handler received, since the httplib request it comes from is only lent to the
// handler for the call.
struct SeenRequest {
    std::string Method;
    std::string Path;
    // The comparator ignores case, so lookups work whatever spelling was sent. A multimap keeps
    // repeated headers, which lets a test count them and notice one sent twice.
    std::multimap<std::string, std::string, httplib::detail::ci> Headers;
    std::string Body;
};

// A loopback server: /echo answers 200 with the body it got, /missing 404,
// /slow holds its answer until the test ends, /redirect points elsewhere.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One handler serves GET, PUT and POST. It runs on a server thread, so the record is
        // appended under the mutex, which is let go before the answer is built.
        auto echo = [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mMutex);
                mSeen.push_back(SeenRequest{request.method, request.path,
                                            {request.headers.begin(), request.headers.end()}, request.body});
            }
            response.set_header("X-Reply", "from echo");
            // The prefix makes the answer to an empty body non-empty: a PUT of nothing must come
            // back as "reply:".
            response.set_content("reply:" + request.body, "application/octet-stream");
        };
        mServer.Get("/echo", echo);
        mServer.Put("/echo", echo);
        mServer.Post("/echo", echo);
        mServer.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("no such ghost", "text/plain");
        });
        mServer.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mMutex);
            // Waiting gives up the mutex, so other handlers can still record requests. The
            // predicate covers a release that came before the wait began, and the 5 s cap bounds
            // how long the handler can hold up the server's shutdown.
            mRelease.wait_for(lock, 5s, [this] { return mReleased; });
            response.set_content("late", "text/plain");
        });
        mServer.Get("/redirect", [](const httplib::Request&, httplib::Response& response) {
            // The .invalid domain is reserved and never resolves, so a client that followed the
            // redirect could not come back with the 302 the test expects.
            response.set_redirect("http://elsewhere.invalid/echo");
        });
        // One request per connection, so that stopping the server never waits
        // on an idle kept-alive connection.
        mServer.set_keep_alive_max_count(1);
        // The system picks a free port, so runs side by side do not collide. Binding here, before
        // the thread starts, means mPort is known before any test builds a URL.
        mPort = mServer.bind_to_any_port("127.0.0.1");
        ASSERT_GT(mPort, 0);
        mServerThread = std::thread([this] { mServer.listen_after_bind(); });
        // Waits for the accept loop to begin, for about a second at most: 500 rounds of 2 ms.
        for (int i = 0; i < 500 && !mServer.is_running(); ++i) {
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_TRUE(mServer.is_running());
    }

    void TearDown() override {
        {
            // Set under the mutex, so a handler that has just found the flag false cannot miss the
            // notification that follows.
            std::lock_guard lock(mMutex);
            mReleased = true;
        }
        // The release comes before stop and join; otherwise the join could wait for a /slow
        // handler to use up its 5 s.
        mRelease.notify_all();
        mServer.stop();
        // gtest runs TearDown even after a fatal failure in SetUp, so the thread may never have
        // been started.
        if (mServerThread.joinable()) {
            mServerThread.join();
        }
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(mPort) + path; }

    // Sends, then pumps the dispatcher like the frame loop until the completion
    // has run; records the thread it ran on.
    const HttpResponse& SendAndWait(HttpRequest request) {
        bool completed = false;
        // A plain bool is enough for the flag because the completion is expected on this very
        // thread, inside Pump; mCompletedOn is compared below to prove it.
        mOperation = mClient.Send(std::move(request), [this, &completed](const HttpOperation& operation) {
            completed = true;
            mCompletedOn = std::this_thread::get_id();
            EXPECT_TRUE(operation.IsDone());
        });
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!completed && std::chrono::steady_clock::now() < deadline) {
            mDispatcher.Pump();
            std::this_thread::sleep_for(1ms);
        }
        // The ASSERT macros cannot be used in a function that returns a value, so a missed
        // deadline is recorded here and the function goes on.
        EXPECT_TRUE(completed) << "no completion for " << mOperation->Request().Url();
        EXPECT_EQ(mCompletedOn, std::this_thread::get_id());
        // The response belongs to the operation that mOperation keeps alive. The next call
        // replaces that operation, so read the result before sending again.
        return mOperation->Response();
    }

    // Returns a copy taken under the mutex, so the caller can inspect it while handlers go on
    // recording.
    std::vector<SeenRequest> Seen() {
        std::lock_guard lock(mMutex);
        return mSeen;
    }

    // Declared before mClient, which is constructed on it; members are destroyed in reverse, so
    // the client goes first.
    MainThreadDispatcher mDispatcher;
    HttpClient mClient{mDispatcher};
    std::shared_ptr<const HttpOperation> mOperation;
    std::thread::id mCompletedOn;

private:
    httplib::Server mServer;
    int mPort = 0;
    std::thread mServerThread;
    // Guards mReleased and mSeen, the two members that both the handlers and the test thread
    // touch.
    std::mutex mMutex;
    std::condition_variable mRelease;
    bool mReleased = false;
    std::vector<SeenRequest> mSeen;
};

TEST_F(HttpClientTest, ServerSeesMethodHeadersAndBodyAndClientGetsTheAnswer) {
    // The length is given because the text holds a zero byte: 5 letters, 3 raw bytes and 6 more
    // characters make 14. Without it the string would end after "ghost".
    const std::string binary("ghost\0\xff\x01 bytes", 14);
    struct Case {
        HttpRequest Request;
        std::string Method;
        std::string Body;
    };
    std::vector<Case> cases;
    cases.push_back({HttpRequest::Get(Url("/echo"), 2), "GET", ""});
    cases.push_back({HttpRequest::Put(Url("/echo"), 2, Bytes(binary)), "PUT", binary});
    cases.push_back({HttpRequest::Post(Url("/echo"), 2, Bytes("{\"a\":1}")), "POST", "{\"a\":1}"});
    // An empty body must still go out as a PUT and not turn into another method.
    cases.push_back({HttpRequest::Put(Url("/echo"), 2, {}), "PUT", ""});

    for (Case& c : cases) {
        SCOPED_TRACE(c.Method + " with " + std::to_string(c.Body.size()) + " bytes");
        c.Request.SetRequestHeader("Ticket", "session-ticket-1");
        c.Request.SetRequestHeader("TitleId", "ABCD");
        // The same header in two spellings: the second call must replace the first, so the server
        // may count only one Content-Type.
        c.Request.SetRequestHeader("content-type", "text/plain");
        c.Request.SetRequestHeader("Content-Type", "application/octet-stream; charset=UTF-8");  // replaces

        const HttpResponse& response = SendAndWait(c.Request);
        EXPECT_EQ(response.Result, HttpResult::Success) << response.Error;
        EXPECT_EQ(response.StatusCode, 200);
        EXPECT_EQ(response.Error, "");
        EXPECT_EQ(response.Text(), "reply:" + c.Body);
        EXPECT_EQ(response.FindHeader("x-reply"), "from echo");

        // Requests go out one at a time here, so the last record belongs to the answer just
        // received.
        const SeenRequest seen = Seen().back();
        EXPECT_EQ(seen.Method, c.Method);
        EXPECT_EQ(seen.Body, c.Body);
        EXPECT_EQ(seen.Headers.find("Ticket")->second, "session-ticket-1");
        EXPECT_EQ(seen.Headers.find("TitleId")->second, "ABCD");
        ASSERT_EQ(seen.Headers.count("Content-Type"), 1u);
        EXPECT_EQ(seen.Headers.find("Content-Type")->second, "application/octet-stream; charset=UTF-8");
        // An Expect header would ask the server for an interim reply before the body is sent,
        // which these requests should not do.
        EXPECT_EQ(seen.Headers.count("Expect"), 0u);
    }
}

// Some HTTP libraries label a POST body as form data when the caller names no type. Here the
// server must see no Content-Type at all.
TEST_F(HttpClientTest, BodyWithoutContentTypeIsNotLabelledAsAForm) {
    const HttpResponse& response = SendAndWait(HttpRequest::Post(Url("/echo"), 2, Bytes("raw")));
    EXPECT_EQ(response.Result, HttpResult::Success);
    EXPECT_EQ(Seen().back().Headers.count("Content-Type"), 0u);
}

// An error status still counts as an answer: the status line becomes the error text, and the body
// stays readable.
TEST_F(HttpClientTest, NotFoundIsAnHttpErrorWithItsStatusAndBody) {
    const HttpResponse& response = SendAndWait(HttpRequest::Get(Url("/missing"), 2));
    EXPECT_EQ(response.Result, HttpResult::ProtocolError);
    EXPECT_EQ(response.StatusCode, 404);
    EXPECT_EQ(response.Error, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(response.Text(), "no such ghost");
}

// The 302 itself is the result, with its Location header available, so going further is left to
// the caller.
TEST_F(HttpClientTest, RedirectIsReportedNotFollowed) {
    const HttpResponse& response = SendAndWait(HttpRequest::Get(Url("/redirect"), 2));
    EXPECT_EQ(response.Result, HttpResult::ProtocolError);
    EXPECT_EQ(response.StatusCode, 302);
    EXPECT_EQ(response.FindHeader("Location"), "http://elsewhere.invalid/echo");
}

TEST_F(HttpClientTest, AnswerSlowerThanTheTimeOutIsAConnectionError) {
    const auto start = std::chrono::steady_clock::now();
    const HttpResponse& response = SendAndWait(HttpRequest::Get(Url("/slow"), 1));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(response.Result, HttpResult::ConnectionError);
    EXPECT_NE(response.Error, "");
    // The time-out is 1 s. The lower bound leaves 100 ms for timer slack, and the upper one stays
    // below the handler's 5 s hold, so the late answer cannot be what ended the request.
    EXPECT_GE(elapsed, 900ms);
    EXPECT_LT(elapsed, 4s);
}

TEST_F(HttpClientTest, RefusedConnectionIsAConnectionError) {
    const kiln::test::RefusingPort refusing;
    const int port = refusing.Port();

    const HttpResponse& response =
        SendAndWait(HttpRequest::Get("http://127.0.0.1:" + std::to_string(port) + "/echo", 1));
    EXPECT_EQ(response.Result, HttpResult::ConnectionError);
    // No status line ever arrived, so the code stays 0; a 404, by contrast, is a ProtocolError
    // with its code.
    EXPECT_EQ(response.StatusCode, 0);
    EXPECT_NE(response.Error, "");
}

// A file address must fail like a failed connection, with nothing of the local file in the body.
TEST_F(HttpClientTest, OnlyHttpAndHttpsAddressesAreFetched) {
    const HttpResponse& response = SendAndWait(HttpRequest::Get("file:///etc/hostname", 1));
    EXPECT_EQ(response.Result, HttpResult::ConnectionError);
    EXPECT_TRUE(response.Body.empty());
}

TEST_F(HttpClientTest, DestroyingTheClientAbandonsRequestsInFlightPromptly) {
    bool completed = false;
    std::shared_ptr<const HttpOperation> operation;
    const auto start = std::chrono::steady_clock::now();
    {
        // A client of its own, so that the closing brace destroys it while the server still holds
        // the answer.
        HttpClient client(mDispatcher);
        operation = client.Send(HttpRequest::Get(Url("/slow"), 0), [&completed](const HttpOperation&) { completed = true; });
        // Gives the request time to reach the /slow handler, so that the destructor meets one
        // really in flight.
        std::this_thread::sleep_for(50ms);
        mDispatcher.Pump();
    }
    // Well below the handler's 5 s hold: the destructor has to cut the request off, not wait for
    // its answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // Pumping after the client is gone must not deliver a completion. The operation outlives the
    // client through its shared pointer and simply never becomes done.
    mDispatcher.Pump();
    EXPECT_FALSE(completed);
    EXPECT_FALSE(operation->IsDone());
}

TEST_F(HttpClientTest, ManyRequestsInFlightAllCompleteOnTheMainThread) {
    constexpr int kRequests = 16;
    const std::thread::id mainThread = std::this_thread::get_id();
    int completed = 0;
    std::vector<std::shared_ptr<const HttpOperation>> operations;
    for (int i = 0; i < kRequests; ++i) {
        // Each body is its own index, so an answer delivered to the wrong operation would show up
        // in the final loop.
        operations.push_back(mClient.Send(HttpRequest::Post(Url("/echo"), 2, Bytes(std::to_string(i))),
                                          [&completed, mainThread](const HttpOperation&) {
                                              EXPECT_EQ(std::this_thread::get_id(), mainThread);
                                              ++completed;
                                          }));
    }
    // Nothing has been pumped since the sends, so the first operation is not done even if its
    // answer has already arrived, and asking for its response throws.
    EXPECT_FALSE(operations[0]->IsDone());
    EXPECT_THROW(operations[0]->Response(), std::logic_error);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (completed < kRequests && std::chrono::steady_clock::now() < deadline) {
        mDispatcher.Pump();
        std::this_thread::sleep_for(1ms);
    }
    // Fatal on purpose: Response throws for an operation that is not done, so the loop below needs
    // all 16 completed.
    ASSERT_EQ(completed, kRequests);
    for (int i = 0; i < kRequests; ++i) {
        const HttpResponse& response = operations[static_cast<std::size_t>(i)]->Response();
        EXPECT_EQ(response.Result, HttpResult::Success) << response.Error;
        EXPECT_EQ(response.Text(), "reply:" + std::to_string(i));
    }
}

// Reads one request as raw text and answers 200; for what a server library
// would normalise away.
class RawOneShotServer {
public:
    // The port in the zeroed address is 0, so the system chooses one and getsockname reads it
    // back. Listening starts before the thread does, so a client may connect before accept is
    // reached.
    RawOneShotServer() {
        mListenFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(mListenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        ::getsockname(mListenFd, reinterpret_cast<sockaddr*>(&address), &length);
        mPort = ntohs(address.sin_port);
        ::listen(mListenFd, 1);
        mThread = std::thread([this] {
            const int connection = ::accept(mListenFd, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            char buffer[4096];
            // The request may arrive in several pieces, even split inside the blank line, so the
            // search runs over all the text gathered so far. Only the head is awaited, which suits
            // a GET without a body.
            while (mText.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(connection, buffer, sizeof(buffer), 0);
                // Zero means the peer closed and a negative value means an error; either way the
                // text so far is kept.
                if (got <= 0) {
                    break;
                }
                mText.append(buffer, static_cast<std::size_t>(got));
            }
            // Content-Length matches the two bytes of "ok". MSG_NOSIGNAL turns a send to a closed
            // peer into an error return instead of a signal that would end the process.
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(connection);
        });
    }
    // The shutdown wakes a thread still blocked in accept when no client came, so that the join
    // can return. The descriptor is closed only after the join, when the thread no longer uses it.
    ~RawOneShotServer() {
        ::shutdown(mListenFd, SHUT_RDWR);
        if (mThread.joinable()) {
            mThread.join();
        }
        ::close(mListenFd);
    }
    int Port() const { return mPort; }
    // Waits for the one exchange to end.
    std::string TakeText() {
        // The join also makes mText readable without a lock. Call this once at most, since a
        // thread cannot be joined twice; the destructor checks for that.
        mThread.join();
        return mText;
    }

private:
    int mListenFd = -1;
    int mPort = 0;
    std::thread mThread;
    std::string mText;
};

// Looks at the raw bytes, because a parsed header map would not show how the empty value was
// written.
TEST(HttpClient, EmptyHeaderValueIsSentNotDropped) {
    RawOneShotServer server;
    MainThreadDispatcher dispatcher;
    HttpClient client(dispatcher);
    HttpRequest request = HttpRequest::Get("http://127.0.0.1:" + std::to_string(server.Port()) + "/", 2);
    request.SetRequestHeader("Ticket", "");
    // Sent without a completion, so the loop below polls IsDone while pumping.
    auto operation = client.Send(std::move(request));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!operation->IsDone() && std::chrono::steady_clock::now() < deadline) {
        dispatcher.Pump();
        std::this_thread::sleep_for(1ms);
    }
    // Fatal, because TakeText waits for the exchange and should not be reached if it never ended.
    ASSERT_TRUE(operation->IsDone());
    EXPECT_EQ(operation->Response().Result, HttpResult::Success);
    const std::string text = server.TakeText();
    // The name, a colon and the line end at once, with the preceding line break proving that the
    // header starts its own line.
    EXPECT_NE(text.find("\r\nTicket:\r\n"), std::string::npos) << text;
}

TEST(HttpRequest, RefusesHeadersThatCouldInjectOthersAndBadArguments) {
    HttpRequest request = HttpRequest::Get("http://127.0.0.1/", 1);
    // A line break ends a header, so either form in a value would begin a second one on the wire.
    // Spaces and colons are not allowed in a name, nor is an empty name.
    EXPECT_THROW(request.SetRequestHeader("Ticket", "abc\r\nX-Evil: 1"), std::invalid_argument);
    EXPECT_THROW(request.SetRequestHeader("Ticket", "abc\nX-Evil: 1"), std::invalid_argument);
    EXPECT_THROW(request.SetRequestHeader("Bad Name", "x"), std::invalid_argument);
    EXPECT_THROW(request.SetRequestHeader("Bad:Name", "x"), std::invalid_argument);
    EXPECT_THROW(request.SetRequestHeader("", "x"), std::invalid_argument);
    // A refused header leaves nothing behind, not even its name.
    EXPECT_TRUE(request.Headers().empty());
    EXPECT_THROW(HttpRequest::Get("http://127.0.0.1/", -1), std::invalid_argument);
}

}  // namespace
}  // namespace engine
