// A TCP server's socket for tests: listening on 127.0.0.1, at a port the
// system picks.
#pragma once

namespace testing_support {

// The listening socket, its port in `port`; -1 if there is none.
int ListenOnLoopback(int& port);

}  // namespace testing_support
