#pragma once

namespace kiln::test {

// A loopback port on which connections are refused: a socket bound but not
// listening holds it, so no other test can take it meanwhile.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int Port() const { return mPort; }

private:
    int mSocket = -1;
    int mPort = 0;
};

}  // namespace kiln::test
