// While a download runs, keys typed at the terminal are not echoed: they
// would land in the middle of the status line.
#pragma once

namespace app {

class KeyEchoOff {
public:
    KeyEchoOff();   // on the terminal of stdin, or else of stderr
    ~KeyEchoOff();  // as it was
    KeyEchoOff(const KeyEchoOff&) = delete;
    KeyEchoOff& operator=(const KeyEchoOff&) = delete;
};

// Puts the echo back now; safe in a signal handler.
void RestoreKeyEcho();

}  // namespace app
