#pragma once

// The service over plain HTTP on a loopback address: POST for the client
// operations (docs/backend-protocol.md), GET and PUT for the ghost routes.
// Loopback only, because session tickets travel in the clear.
//
// One thread reads every connection (epoll), so a slow or idle client costs
// a socket, not a thread; complete requests go to a fixed set of workers.
// Heads and bodies must arrive within their deadlines, connections are
// capped in all and per peer address, and when the workers' queue is full a
// request is answered busy (503) at once instead of waiting.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace backend {

class BackendService;

class BackendHttpServer {
public:
    // The service must outlive the server. Its settings give the limits.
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
    struct Connection;

    void RunLoop();
    void RunWorker();
    // Waits out a fault's delay, or less when the server stops.
    void Sleep(std::chrono::milliseconds delay);
    std::string Answer(Connection& connection, bool& close);
    void Wake();

    BackendService& mService;
    int mListener = -1;
    int mEpoll = -1;
    int mWake = -1;  // eventfd: workers hand connections back, Stop wakes the loop
    int mPort = 0;
    std::thread mLoop;
    std::vector<std::thread> mWorkers;

    std::mutex mMutex;
    std::condition_variable mWork;     // workers wait for jobs
    std::condition_variable mStopped;  // delays wait for Stop
    std::deque<Connection*> mQueue;    // complete requests, oldest first
    std::vector<Connection*> mReturned;
    std::atomic<bool> mStopping{false};  // workers and delays end
    bool mLoopStopping = false;          // then the loop (after the workers)
};

}  // namespace backend
