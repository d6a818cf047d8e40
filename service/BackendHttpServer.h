#pragma once

// The service over plain HTTP on a loopback address: POST for the client
// operations (docs/backend-protocol.md), GET and PUT for the ghost routes.
// Loopback only, because session tickets travel in the clear.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class Server;
}

namespace backend {

class BackendService;

class BackendHttpServer {
public:
    // The service must outlive the server.
    explicit BackendHttpServer(BackendService& service);
    ~BackendHttpServer();
    BackendHttpServer(const BackendHttpServer&) = delete;
    BackendHttpServer& operator=(const BackendHttpServer&) = delete;

    // Binds and serves on threads of its own; port 0 takes a free port.
    // Throws std::invalid_argument for an address that is not loopback, and
    // std::runtime_error naming the address when it cannot be bound (the
    // port is in use, or the address is not this machine's).
    void Start(const std::string& address, int port);
    // The bound port; 0 before Start.
    int Port() const { return mPort; }
    // Stops serving; replies a fault delays are cut short. Safe to repeat.
    void Stop();

    // 127.x.x.x, ::1 and localhost.
    static bool IsLoopbackAddress(std::string_view address);

private:
    // Waits out a fault's delay, or less when the server stops.
    void Sleep(std::chrono::milliseconds delay);

    BackendService& mService;
    std::unique_ptr<httplib::Server> mServer;
    std::thread mThread;
    int mPort = 0;
    std::mutex mMutex;
    std::condition_variable mStopped;
    bool mStopping = false;
};

}  // namespace backend
