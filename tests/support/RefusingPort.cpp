/*
 * Reserves a loopback TCP port chosen by the kernel, by binding a socket to it and never calling
 * listen.
 */
#include "tests/support/RefusingPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace kiln::test {

RefusingPort::RefusingPort() {
    mSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (mSocket < 0) {
        throw std::runtime_error("RefusingPort: cannot create a socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname below reads back.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(mSocket);
        // The destructor does not run after a throwing constructor, hence the close above.
        throw std::runtime_error("RefusingPort: cannot bind a loopback port");
    }
    mPort = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() { ::close(mSocket); }

}  // namespace kiln::test
