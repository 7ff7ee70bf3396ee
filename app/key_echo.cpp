#include "app/key_echo.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>

namespace app {

namespace {

// Set before the echo goes off, read by a signal handler.
termios g_saved{};
int g_fd = -1;
std::atomic<bool> g_off{false};

}  // namespace

KeyEchoOff::KeyEchoOff() {
    for (int fd : {STDIN_FILENO, STDERR_FILENO}) {
        if (!isatty(fd) || tcgetattr(fd, &g_saved) != 0) continue;
        termios quiet = g_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        g_fd = fd;
        g_off = tcsetattr(fd, TCSANOW, &quiet) == 0;
        return;
    }
}

KeyEchoOff::~KeyEchoOff() { RestoreKeyEcho(); }

void RestoreKeyEcho() {
    if (g_off.exchange(false)) tcsetattr(g_fd, TCSANOW, &g_saved);
}

}  // namespace app
