#include "tests/support/interactive_program.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace testing_support {

namespace {
using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}
}  // namespace

int Occurrences(const std::string& s, const std::string& text) {
    int n = 0;
    for (std::size_t at = 0; (at = s.find(text, at)) != std::string::npos; at += text.size()) ++n;
    return n;
}

InteractiveProgram::InteractiveProgram(const std::vector<std::string>& argv, const std::string& dir,
                                       const Terminal* terminal) {
    signal(SIGPIPE, SIG_IGN);
    if (terminal) {
        winsize size{};
        size.ws_col = terminal->columns;
        size.ws_row = terminal->rows;
        int master = -1;
        pid_ = forkpty(&master, nullptr, nullptr, &size);
        if (pid_ == 0) {
            setenv("TERM", "xterm", 1);
            unsetenv("NO_COLOR");
            ExecInChild(argv, dir);
        }
        in_ = master;
        out_ = master >= 0 ? dup(master) : -1;
        return;
    }
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        ExecInChild(argv, dir);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
}

InteractiveProgram::~InteractiveProgram() {
    if (pid_ > 0) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, out_, err_}) {
        if (fd >= 0) close(fd);
    }
}

void InteractiveProgram::Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

void InteractiveProgram::Type(const std::string& bytes) {
    if (in_ >= 0 && write(in_, bytes.data(), bytes.size()) < 0) {
        close(in_);
        in_ = -1;
    }
}

bool InteractiveProgram::Pump(int ms) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (out_ < 0 && err_ < 0) return false;
    if (poll(fds, 2, ms) <= 0) return true;
    for (int i = 0; i < 2; ++i) {
        int& fd = i == 0 ? out_ : err_;
        if (fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) {
            close(fd);
            fd = -1;
        } else {
            (i == 0 ? result_.out : result_.err).append(buf, static_cast<std::size_t>(n));
        }
    }
    return out_ >= 0 || err_ >= 0;
}

bool InteractiveProgram::WaitFor(const std::string& text, int times, double seconds) {
    const auto end = After(seconds);
    while (Occurrences(result_.out, text) < times) {
        if (Clock::now() > end || !Pump(50)) return false;
    }
    return true;
}

ProgramResult InteractiveProgram::Finish(double seconds) {
    const auto end = After(seconds);
    bool killed = false;
    while (Pump(50)) {
        if (!killed && Clock::now() > end) {
            kill(-pid_, SIGKILL);
            killed = true;
        }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    result_.exit_status = (!killed && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return result_;
}

}  // namespace testing_support
