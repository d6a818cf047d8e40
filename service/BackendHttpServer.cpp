#include "service/BackendHttpServer.h"

#include "service/BackendService.h"
#include "service/HttpWire.h"
#include "engine/log/Log.h"
#include "engine/text/Utf8.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <unordered_map>

namespace backend {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

enum class Phase {
    ReadingHead,  // waiting for (the rest of) a request's head, or idle between requests
    ReadingBody,
    Working,      // queued for or held by a worker; not watched by the loop
    Draining,     // answered for the last time: reading and dropping what the client still sends
};

// After a last answer the connection is read a little longer, so that a
// client still sending its body gets the answer instead of a reset.
constexpr auto DrainTime = 2s;
constexpr std::size_t DrainBytes = 1 << 20;
constexpr std::size_t ReadChunk = 64 << 10;
constexpr auto TimeoutScan = 100ms;

constexpr std::string_view BusyMessage = "The service is busy; try again shortly.";
constexpr std::string_view FailedMessage = "The service could not complete the call.";

// Sends all of `data`, waiting while the socket is full until the deadline
// (none: one try). False when it could not.
bool SendAll(int socket, std::string_view data, Clock::time_point deadline, const std::atomic<bool>* stopping) {
    while (!data.empty()) {
        const ssize_t sent = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            data.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || (stopping != nullptr && stopping->load())) {
                return false;
            }
            pollfd ready{socket, POLLOUT, 0};
            ::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 100)));
            continue;
        }
        return false;
    }
    return true;
}

std::string PeerAddress(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof(text));
    } else if (address.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof(text));
    }
    return text;
}

std::string ErrorResponse(int status, PlayFabErrorCode code, std::string_view message,
                          const std::vector<engine::HttpHeader>& headers = {}) {
    return FormatHttpResponse(status, JsonContentType, EncodeErrorReply(status, code, message), true, headers);
}

std::string BusyResponse() {
    return ErrorResponse(503, PlayFabErrorCode::ServiceUnavailable, BusyMessage, {{"Retry-After", "1"}});
}

// The status line and headers of a reply whose body never comes, so that
// the client sees the connection drop mid-reply.
std::string DroppedResponse() { return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 1\r\n\r\n"; }

}  // namespace

struct BackendHttpServer::Connection {
    int Socket = -1;
    std::string Peer;
    bool Counted = false;  // toward the caps (a connection refused at once is not)
    Phase State = Phase::ReadingHead;
    bool Started = false;  // a byte of the current request has come
    Clock::time_point Deadline;
    std::string Buffer;  // received, not yet used
    HttpRequestHead Head;
    std::size_t HeadBytes = 0;
    std::size_t Scanned = 0;  // of the head, bytes searched for its end
    std::string Body;
    bool Close = false;  // the worker's verdict: close after its reply
    std::size_t Drained = 0;
};

BackendHttpServer::BackendHttpServer(BackendService& service) : mService(service) {}

BackendHttpServer::~BackendHttpServer() { Stop(); }

bool BackendHttpServer::IsLoopbackAddress(std::string_view address) {
    if (address == "localhost" || address == "::1") {
        return true;
    }
    in_addr ipv4{};
    const std::string text(address);
    return inet_pton(AF_INET, text.c_str(), &ipv4) == 1 && (ntohl(ipv4.s_addr) >> 24) == 127;
}

void BackendHttpServer::Sleep(std::chrono::milliseconds delay) {
    if (delay.count() <= 0) {
        return;
    }
    std::unique_lock lock(mMutex);
    mStopped.wait_for(lock, delay, [this] { return mStopping.load(); });
}

void BackendHttpServer::Start(const std::string& address, int port) {
    if (mListener >= 0) {
        throw std::logic_error("BackendHttpServer: already started");
    }
    if (!IsLoopbackAddress(address)) {
        throw std::invalid_argument("the address " + address +
                                    " is not a loopback address; the service serves plain HTTP, which would carry "
                                    "session tickets in the clear");
    }
    if (port < 0 || port > 65535) {
        throw std::invalid_argument("the port " + std::to_string(port) + " is not from 0 to 65535");
    }
    const bool ipv6 = address == "::1";
    sockaddr_storage bound{};
    socklen_t boundSize = 0;
    if (ipv6) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(bound);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(static_cast<std::uint16_t>(port));
        in6.sin6_addr = in6addr_loopback;
        boundSize = sizeof(sockaddr_in6);
    } else {
        auto& in4 = reinterpret_cast<sockaddr_in&>(bound);
        in4.sin_family = AF_INET;
        in4.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, address == "localhost" ? "127.0.0.1" : address.c_str(), &in4.sin_addr);
        boundSize = sizeof(sockaddr_in);
    }
    const int listener = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " +
                                 std::strerror(errno));
    }
    // Not SO_REUSEPORT, which would let a second server share a port in use.
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    if (::bind(listener, reinterpret_cast<sockaddr*>(&bound), boundSize) != 0 || ::listen(listener, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(listener);
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " +
                                 (error == EADDRINUSE ? std::string("the port is in use") : std::strerror(error)));
    }
    sockaddr_storage actual{};
    socklen_t actualSize = sizeof(actual);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&actual), &actualSize);
    mPort = ntohs(actual.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(actual).sin6_port
                                               : reinterpret_cast<sockaddr_in&>(actual).sin_port);
    mListener = listener;
    mEpoll = ::epoll_create1(EPOLL_CLOEXEC);
    mWake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event listen{};
    listen.events = EPOLLIN;
    listen.data.fd = mListener;
    ::epoll_ctl(mEpoll, EPOLL_CTL_ADD, mListener, &listen);
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.fd = mWake;
    ::epoll_ctl(mEpoll, EPOLL_CTL_ADD, mWake, &wake);

    {
        std::lock_guard lock(mMutex);
        mStopping = false;
        mLoopStopping = false;
    }
    const int workers = std::max(1, mService.Settings().HttpWorkers);
    for (int i = 0; i < workers; ++i) {
        mWorkers.emplace_back([this] { RunWorker(); });
    }
    mLoop = std::thread([this] { RunLoop(); });
}

void BackendHttpServer::Stop() {
    if (mListener < 0) {
        return;
    }
    {
        std::lock_guard lock(mMutex);
        mStopping = true;
    }
    mWork.notify_all();
    mStopped.notify_all();
    for (std::thread& worker : mWorkers) {
        worker.join();
    }
    mWorkers.clear();
    {
        std::lock_guard lock(mMutex);
        mLoopStopping = true;
    }
    Wake();
    mLoop.join();
    ::close(mListener);
    ::close(mEpoll);
    ::close(mWake);
    mListener = mEpoll = mWake = -1;
    mQueue.clear();
    mReturned.clear();
    mPort = 0;
}

void BackendHttpServer::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(mWake, &one, sizeof(one));
}

void BackendHttpServer::RunWorker() {
    const auto writeTimeout = mService.Settings().HttpWriteTimeout;
    for (;;) {
        Connection* connection = nullptr;
        {
            std::unique_lock lock(mMutex);
            mWork.wait(lock, [this] { return mStopping.load() || !mQueue.empty(); });
            if (mStopping) {
                return;
            }
            connection = mQueue.front();
            mQueue.pop_front();
        }
        bool close = !connection->Head.KeepAlive;
        const std::string response = Answer(*connection, close);
        if (!SendAll(connection->Socket, response, Clock::now() + writeTimeout, &mStopping)) {
            close = true;
        }
        connection->Close = close;
        {
            std::lock_guard lock(mMutex);
            mReturned.push_back(connection);
        }
        Wake();
    }
}

std::string BackendHttpServer::Answer(Connection& connection, bool& close) {
    const HttpRequestHead& head = connection.Head;
    try {
        if (head.Method == "POST") {
            PlayFabCall call{head.Path, std::move(connection.Body), head.Headers};
            ServiceReply reply = mService.Process(call, connection.Peer);
            Sleep(reply.Delay);
            if (!reply.Body.has_value()) {
                close = true;
                return DroppedResponse();
            }
            return FormatHttpResponse(reply.HttpStatus, JsonContentType, *reply.Body, close);
        }
        if (head.Method == "GET" || head.Method == "PUT") {
            GhostRequest request{head.Method, head.Path, head.Headers,
                                 std::vector<std::uint8_t>(connection.Body.begin(), connection.Body.end())};
            connection.Body.clear();
            GhostServiceReply reply = mService.ProcessGhost(request);
            Sleep(reply.Delay);
            if (!reply.Reply.has_value()) {
                close = true;
                return DroppedResponse();
            }
            const std::string_view body(reinterpret_cast<const char*>(reply.Reply->Body.data()),
                                        reply.Reply->Body.size());
            return FormatHttpResponse(reply.Reply->Status, reply.Reply->ContentType, body, close);
        }
        return FormatHttpResponse(405, "text/plain; charset=utf-8", "only GET, PUT and POST are served", close,
                                  {{"Allow", "GET, PUT, POST"}});
    } catch (const std::exception& error) {
        // The text may quote anything; it goes to the log, never to the client.
        engine::Log::Error("Back-end HTTP " + head.Method + " " + engine::ToValidUtf8(head.Path) +
                           " failed: " + engine::ToValidUtf8(error.what()));
        close = true;
        return ErrorResponse(500, PlayFabErrorCode::ServiceUnavailable, FailedMessage);
    }
}

void BackendHttpServer::RunLoop() {
    const BackendServiceSettings& settings = mService.Settings();
    std::unordered_map<int, std::unique_ptr<Connection>> connections;
    std::map<std::string, std::size_t> perPeer;
    std::size_t counted = 0;

    auto watch = [this](Connection& connection) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = connection.Socket;
        ::epoll_ctl(mEpoll, EPOLL_CTL_ADD, connection.Socket, &event);
    };
    auto unwatch = [this](Connection& connection) { ::epoll_ctl(mEpoll, EPOLL_CTL_DEL, connection.Socket, nullptr); };
    auto drop = [&](Connection& connection) {
        unwatch(connection);
        ::close(connection.Socket);
        if (connection.Counted) {
            --counted;
            if (--perPeer[connection.Peer] == 0) {
                perPeer.erase(connection.Peer);
            }
        }
        connections.erase(connection.Socket);
    };
    // A last answer, then the connection drains and closes.
    auto refuse = [&](Connection& connection, const std::string& response) {
        SendAll(connection.Socket, response, Clock::now(), nullptr);
        ::shutdown(connection.Socket, SHUT_WR);
        connection.State = Phase::Draining;
        connection.Deadline = Clock::now() + DrainTime;
        connection.Buffer.clear();
    };
    auto refuseHead = [&](Connection& connection, const HttpHeadError& error) {
        refuse(connection, ErrorResponse(error.Status, PlayFabErrorCode::InvalidParams, error.Message));
    };
    auto dispatch = [&](Connection& connection) {
        {
            std::lock_guard lock(mMutex);
            if (mQueue.size() < settings.HttpMaxQueuedRequests) {
                mQueue.push_back(&connection);
                connection.State = Phase::Working;
            }
        }
        if (connection.State != Phase::Working) {
            refuse(connection, BusyResponse());
            return;
        }
        unwatch(connection);
        mWork.notify_one();
    };
    // Moves the connection on as far as the bytes received allow.
    auto advance = [&](Connection& connection) {
        if (connection.State == Phase::ReadingHead) {
            if (connection.Buffer.empty()) {
                return;
            }
            if (!connection.Started) {
                connection.Started = true;
                connection.Scanned = 0;
                connection.Deadline = Clock::now() + settings.HttpHeadTimeout;
            }
            // Only the new bytes can end the head: a head sent a byte at a
            // time is not searched again from its start each time.
            const std::size_t from = connection.Scanned > 2 ? connection.Scanned - 2 : 0;
            if (connection.Buffer.size() <= settings.HttpMaxHeadBytes &&
                connection.Buffer.find("\n\r\n", from) == std::string::npos &&
                connection.Buffer.find("\n\n", from) == std::string::npos) {
                connection.Scanned = connection.Buffer.size();
                return;
            }
            HttpHeadResult read = ReadRequestHead(connection.Buffer, settings.HttpMaxHeadBytes);
            if (read.Error.has_value()) {
                refuseHead(connection, *read.Error);
                return;
            }
            if (!read.Head.has_value()) {
                return;
            }
            connection.Head = std::move(*read.Head);
            connection.HeadBytes = read.HeadBytes;
            // Refused before any of it is read, and before a 100 Continue.
            const bool ghost = connection.Head.Method == "PUT";
            const std::size_t limit = ghost ? settings.MaxGhostBytes : settings.MaxRequestBytes;
            if (connection.Head.ContentLength > limit) {
                const std::string size = std::to_string(limit);
                refuse(connection,
                       ghost ? FormatHttpResponse(400, "text/plain; charset=utf-8",
                                                  "the ghost is larger than " + size + " bytes", true)
                             : ErrorResponse(400, PlayFabErrorCode::InvalidParams,
                                             "The request is larger than " + size + " bytes."));
                return;
            }
            if (connection.Head.ExpectsContinue) {
                SendAll(connection.Socket, "HTTP/1.1 100 Continue\r\n\r\n", Clock::now(), nullptr);
            }
            connection.State = Phase::ReadingBody;
            connection.Deadline = Clock::now() + settings.HttpBodyTimeout;
        }
        if (connection.State == Phase::ReadingBody) {
            const std::size_t length = connection.Head.ContentLength;
            if (connection.Buffer.size() - connection.HeadBytes < length) {
                return;
            }
            connection.Body = connection.Buffer.substr(connection.HeadBytes, length);
            connection.Buffer.erase(0, connection.HeadBytes + length);
            dispatch(connection);
        }
    };
    auto receive = [&](Connection& connection) {
        char chunk[ReadChunk];
        const ssize_t got = ::recv(connection.Socket, chunk, sizeof(chunk), 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return;
        }
        if (got <= 0) {
            drop(connection);  // closed by the client, or failed
            return;
        }
        if (connection.State == Phase::Draining) {
            connection.Drained += static_cast<std::size_t>(got);
            if (connection.Drained > DrainBytes) {
                drop(connection);
            }
            return;
        }
        connection.Buffer.append(chunk, static_cast<std::size_t>(got));
        advance(connection);
    };
    auto accept = [&]() {
        for (;;) {
            sockaddr_storage peer{};
            socklen_t peerSize = sizeof(peer);
            const int socket = ::accept4(mListener, reinterpret_cast<sockaddr*>(&peer), &peerSize,
                                         SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (socket < 0) {
                return;  // none left (or out of descriptors: the backlog waits)
            }
            if (connections.size() >= 2 * settings.HttpMaxConnections) {
                ::close(socket);  // beyond even the ones being refused
                continue;
            }
            const int yes = 1;
            ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
            auto connection = std::make_unique<Connection>();
            connection->Socket = socket;
            connection->Peer = PeerAddress(peer);
            connection->Deadline = Clock::now() + settings.HttpHeadTimeout;
            Connection& added = *connection;
            connections.emplace(socket, std::move(connection));
            watch(added);
            const auto others = perPeer.find(added.Peer);
            if (counted >= settings.HttpMaxConnections ||
                (others != perPeer.end() && others->second >= settings.HttpMaxConnectionsPerAddress)) {
                refuse(added, BusyResponse());
                continue;
            }
            added.Counted = true;
            ++counted;
            ++perPeer[added.Peer];
        }
    };
    auto takeReturned = [&]() {
        std::vector<Connection*> returned;
        {
            std::lock_guard lock(mMutex);
            returned.swap(mReturned);
        }
        for (Connection* connection : returned) {
            if (connection->Close) {
                drop(*connection);
                continue;
            }
            connection->State = Phase::ReadingHead;
            connection->Started = false;
            connection->Head = HttpRequestHead();
            connection->HeadBytes = 0;
            connection->Deadline = Clock::now() + settings.HttpIdleTimeout;
            watch(*connection);
            advance(*connection);  // a request sent right behind the last one
        }
    };
    auto expire = [&]() {
        const auto now = Clock::now();
        std::vector<Connection*> due;
        for (auto& [socket, connection] : connections) {
            if (connection->State != Phase::Working && now >= connection->Deadline) {
                due.push_back(connection.get());
            }
        }
        for (Connection* connection : due) {
            if (connection->State == Phase::Draining ||
                (connection->State == Phase::ReadingHead && !connection->Started)) {
                drop(*connection);
            } else {
                refuse(*connection, ErrorResponse(408, PlayFabErrorCode::InvalidParams,
                                                  "The request did not arrive in time."));
            }
        }
    };

    auto lastScan = Clock::now();
    epoll_event events[64];
    for (;;) {
        const int ready = ::epoll_wait(mEpoll, events, 64, static_cast<int>(TimeoutScan.count()));
        for (int i = 0; i < ready; ++i) {
            const int fd = events[i].data.fd;
            if (fd == mListener) {
                accept();
            } else if (fd == mWake) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t read = ::read(mWake, &count, sizeof(count));
            } else if (auto found = connections.find(fd); found != connections.end()) {
                receive(*found->second);
            }
        }
        takeReturned();
        {
            std::lock_guard lock(mMutex);
            if (mLoopStopping) {
                break;
            }
        }
        if (Clock::now() - lastScan >= TimeoutScan) {
            expire();
            lastScan = Clock::now();
        }
    }
    for (auto& [socket, connection] : connections) {
        ::close(socket);
    }
}

}  // namespace backend
