#include "service/BackendHttpServer.h"

#include "service/BackendService.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace backend {

namespace {

// Enough threads that every client of a busy test holds a kept-alive
// connection without starving the others.
constexpr std::size_t ServerThreads = 64;

std::vector<engine::HttpHeader> HeadersOf(const httplib::Request& request) {
    std::vector<engine::HttpHeader> headers;
    for (const auto& [name, value] : request.headers) {
        headers.push_back(engine::HttpHeader{name, value});
    }
    return headers;
}

// Sends the status line and headers, then fails the body, so the client
// sees the connection drop before a reply.
void DropReply(httplib::Response& response) {
    response.status = 200;
    response.set_content_provider(
        1, "application/octet-stream", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
}

}  // namespace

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
    mStopped.wait_for(lock, delay, [this] { return mStopping; });
}

void BackendHttpServer::Start(const std::string& address, int port) {
    if (mServer) {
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
    auto server = std::make_unique<httplib::Server>();
    server->new_task_queue = [] { return new httplib::ThreadPool(ServerThreads); };
    // Replies are small and awaited: no waiting for more bytes to fill a packet.
    server->set_tcp_nodelay(true);
    const BackendServiceSettings& settings = mService.Settings();
    // Above the service's own limits, which answer with the protocol's errors.
    server->set_payload_max_length(2 * std::max(settings.MaxRequestBytes, settings.MaxGhostBytes));

    server->Post(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        PlayFabCall call{request.path, request.body, HeadersOf(request)};
        ServiceReply reply = mService.Process(call);
        Sleep(reply.Delay);
        if (!reply.Body.has_value()) {
            DropReply(response);
            return;
        }
        response.status = reply.HttpStatus;
        response.set_content(*reply.Body, std::string(JsonContentType));
    });
    auto ghost = [this](const httplib::Request& request, httplib::Response& response) {
        GhostRequest ghostRequest{request.method, request.path, HeadersOf(request),
                                  std::vector<std::uint8_t>(request.body.begin(), request.body.end())};
        GhostServiceReply reply = mService.ProcessGhost(ghostRequest);
        Sleep(reply.Delay);
        if (!reply.Reply.has_value()) {
            DropReply(response);
            return;
        }
        response.status = reply.Reply->Status;
        response.set_content(reinterpret_cast<const char*>(reply.Reply->Body.data()), reply.Reply->Body.size(),
                             reply.Reply->ContentType);
    };
    server->Get(R"(/.*)", ghost);
    server->Put(R"(/.*)", ghost);

    // The library listens with a backlog of 5; many clients connecting at
    // once would wait for SYN retries, so the backlog is raised after bind.
    // Not the library's default options: they include SO_REUSEPORT, which
    // would let a second server share a port that is already in use.
    int listening = -1;
    server->set_socket_options([&listening](socket_t socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        listening = socket;
    });
    const int requested = port;
    errno = 0;
    if (port == 0) {
        port = server->bind_to_any_port(address);
        if (port <= 0) {
            port = -1;
        }
    } else if (!server->bind_to_port(address, port)) {
        port = -1;
    }
    if (port < 0) {
        const int error = errno;
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(requested) + ": " +
                                 (error == EADDRINUSE ? std::string("the port is in use")
                                  : error != 0        ? std::string(std::strerror(error))
                                                      : std::string("the address cannot be bound")));
    }
    if (listening >= 0) {
        ::listen(listening, SOMAXCONN);
    }
    mPort = port;
    mServer = std::move(server);
    {
        std::lock_guard lock(mMutex);
        mStopping = false;
    }
    mThread = std::thread([this] { mServer->listen_after_bind(); });
    // The library's stop() does nothing before its loop runs, so a server
    // stopped at once would serve on; Start returns only once it runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!mServer->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!mServer->is_running()) {
        Stop();
        throw std::runtime_error("the server on " + address + ":" + std::to_string(port) + " did not start");
    }
}

void BackendHttpServer::Stop() {
    if (!mServer) {
        return;
    }
    {
        std::lock_guard lock(mMutex);
        mStopping = true;
    }
    mStopped.notify_all();
    mServer->stop();
    if (mThread.joinable()) {
        mThread.join();
    }
    mServer.reset();
    mPort = 0;
}

}  // namespace backend
