#include "tests/support/sz_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "peers/wire/zmodem_frames.h"
#include "resident/1_image/line_codes.h"

namespace testing_support {

namespace {

// Reads until `quiet_ms` pass without a byte (or `max_ms` in all).
void ReadQuiet(int fd, std::string& out, int quiet_ms, int max_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, quiet_ms) <= 0) return;
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

void Send(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string CaptureSzBinary(const std::string& file, const std::string& extra_options) {
    if (access("/usr/bin/sz", X_OK) != 0) return "";
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return "";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(sv[1], 0);
        dup2(sv[1], 1);
        close(sv[0]);
        close(sv[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        const std::string cmd = "exec /usr/bin/sz -b -q " + extra_options + " '" + file + "'";
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(sv[1]);
    const int fd = sv[0];
    std::string out;
    ReadQuiet(fd, out, 300, 3000);                    // "rz\r", ZRQINIT
    using peers::wire::HexHeader;
    const uint32_t flags = static_cast<uint32_t>(bkr::CANFDX | bkr::CANOVIO | bkr::CANBRK) << 24;
    Send(fd, HexHeader(bkr::ZRINIT, flags));
    ReadQuiet(fd, out, 300, 3000);                    // ZFILE and its information
    Send(fd, HexHeader(bkr::ZRPOS, 0));
    ReadQuiet(fd, out, 500, 20000);                   // ZDATA ... ZEOF
    Send(fd, HexHeader(bkr::ZRINIT, flags));          // no more files
    ReadQuiet(fd, out, 300, 3000);                    // ZFIN
    Send(fd, HexHeader(bkr::ZFIN, 0));
    ReadQuiet(fd, out, 300, 3000);                    // "OO"
    close(fd);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return out;
}

}  // namespace testing_support
