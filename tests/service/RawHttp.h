#pragma once

// A client that writes HTTP bytes by hand, for what a well-behaved client
// library never sends: half a head, a byte a second, two lengths, raw bytes.
// The load benchmark's clients use it too, so that its figure is the service's.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace backend::testing {

struct RawResponse {
    int Status = 0;
    std::string Head;  // status line and headers
    std::string Body;
};

class RawConnection {
public:
    explicit RawConnection(int port) {
        mSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        if (::connect(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(mSocket);
            mSocket = -1;
            return;
        }
        // Small requests go out at once, not after the peer's delayed acknowledgement.
        const int yes = 1;
        ::setsockopt(mSocket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    }
    ~RawConnection() { Close(); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return mSocket >= 0; }
    void Close() {
        if (mSocket >= 0) {
            ::close(mSocket);
            mSocket = -1;
        }
    }

    bool Send(std::string_view bytes) {
        while (!bytes.empty() && mSocket >= 0) {
            const ssize_t sent = ::send(mSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return mSocket >= 0;
    }

    // One whole response (its body by Content-Length), or none when the
    // connection closed or nothing complete came within the time.
    std::optional<RawResponse> Read(std::chrono::milliseconds within = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            if (auto response = Complete()) {
                return response;
            }
            if (!Receive(deadline)) {
                return std::nullopt;
            }
        }
    }

    // Whether the server closed the connection within the time (what it sent
    // before is kept for Read).
    bool ClosedWithin(std::chrono::milliseconds within) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (Receive(deadline)) {
        }
        return mClosed;
    }

    const std::string& Received() const { return mReceived; }

private:
    // False once closed or past the deadline.
    bool Receive(std::chrono::steady_clock::time_point deadline) {
        if (mSocket < 0 || mClosed) {
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd ready{mSocket, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char chunk[65536];
        const ssize_t got = ::recv(mSocket, chunk, sizeof(chunk), 0);
        if (got <= 0) {
            mClosed = true;
            return false;
        }
        mReceived.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    std::optional<RawResponse> Complete() {
        for (;;) {
            const std::size_t end = mReceived.find("\r\n\r\n");
            if (end == std::string::npos) {
                return std::nullopt;
            }
            RawResponse response;
            response.Head = mReceived.substr(0, end);
            response.Status = std::atoi(response.Head.substr(9, 3).c_str());
            std::size_t length = 0;
            const std::size_t field = Lower(response.Head).find("\r\ncontent-length:");
            if (field != std::string::npos) {
                length = static_cast<std::size_t>(std::atoll(response.Head.c_str() + field + 17));
            }
            if (mReceived.size() < end + 4 + length) {
                return std::nullopt;
            }
            response.Body = mReceived.substr(end + 4, length);
            mReceived.erase(0, end + 4 + length);
            if (response.Status == 100) {
                mSawContinue = true;
                continue;
            }
            return response;
        }
    }

    static std::string Lower(std::string text) {
        for (char& c : text) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return text;
    }

    int mSocket = -1;
    bool mClosed = false;
    std::string mReceived;

public:
    bool mSawContinue = false;
};

// A POST of a client operation as the client library writes it.
inline std::string RawPost(std::string_view path, std::string_view body, std::string_view extraHeaders = {}) {
    return "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
           std::string(extraHeaders) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body);
}

}  // namespace backend::testing
