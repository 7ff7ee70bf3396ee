#include "pc98/cables/exec_cable.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "pc98/cables/line_settings.h"

namespace pc98::cables {

namespace {

// How long a child that ignored the hang-up has after SIGTERM.
constexpr std::chrono::milliseconds kTermGrace{500};

// Between fork and exec: only async-signal-safe calls.
[[noreturn]] void RunChild(int terminal, int output, int errors, const char* command) {
    ::setsid();
    if (terminal <= STDERR_FILENO) terminal = ::fcntl(terminal, F_DUPFD, STDERR_FILENO + 1);
    if (output <= STDERR_FILENO) output = ::fcntl(output, F_DUPFD, STDERR_FILENO + 1);
    if (errors >= 0 && errors != STDERR_FILENO) ::dup2(errors, STDERR_FILENO);
    ::ioctl(terminal, TIOCSCTTY, 0);
    ::dup2(terminal, STDIN_FILENO);  // dup2 leaves close-on-exec off
    ::dup2(output, STDOUT_FILENO);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD}) ::signal(sig, SIG_DFL);
    ::execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    ::_exit(127);
}

}  // namespace

std::unique_ptr<ExecCable> ExecCable::Start(const std::string& command, const CableOptions& options,
                                            std::string& error) {
    if (command.empty()) {
        error = "exec: needs a command";
        return nullptr;
    }
    std::unique_ptr<ExecCable> cable(new ExecCable);
    cable->grace_ = options.hangup_grace;
    const speed_t speed = NearestSpeed(options.bit_rate);
    if (!cable->terminal_.Open(speed, error) || !cable->output_.Open(speed, error)) return nullptr;
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = "cannot start " + command + ": " + std::strerror(errno);
        return nullptr;
    }
    if (pid == 0)
        RunChild(cable->terminal_.slave_fd(), cable->output_.slave_fd(), options.child_stderr, command.c_str());
    cable->pid_ = pid;
    // The child holds the slaves now: each master reads end of file once
    // the last process with its slave open has closed it.
    cable->terminal_.ReleaseSlave();
    cable->output_.ReleaseSlave();
    return cable;
}

ExecCable::~ExecCable() {
    port_ = nullptr;  // the channel may be gone by now
    Close();
}

bool ExecCable::Reap() {
    if (exited_ || pid_ < 0) return exited_;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
        exited_ = true;
        status_ = status;
    }
    return exited_;
}

bool ExecCable::WaitForExit(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!Reap()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ExecCable::Service() {
    if (closed_) return;
    // What a child writes to its stdin's terminal reaches the line too.
    const bool output = output_.Service();
    const bool terminal = terminal_.Service();
    if ((output || terminal) && port_) port_->DataAvailable();
    // Before end of file the child, or something it started, still runs:
    // no need to ask.
    if (!exited_ && output_.hung_up() && terminal_.hung_up()) Reap();
    UpdateCarrier();
}

bool ExecCable::Receive(uint8_t& byte) {
    const bool got = output_.Take(byte) || terminal_.Take(byte);
    if (got && !output_.has_input() && !terminal_.has_input()) UpdateCarrier();
    return got;
}

void ExecCable::Transmit(uint8_t byte) {
    if (!closed_) terminal_.Send(byte);
}

void ExecCable::UpdateCarrier() {
    const bool gone = exited_ && output_.hung_up() && terminal_.hung_up() && !output_.has_input() &&
                      !terminal_.has_input();
    const bool on = !closed_ && !gone;
    if (on == carrier_) return;
    carrier_ = on;
    if (port_) port_->CarrierChanged();
}

void ExecCable::Close() {
    if (closed_) return;
    closed_ = true;
    // The slaves hang up: end of file and SIGHUP for the child.
    terminal_.Close();
    output_.Close();
    if (pid_ > 0) {
        // The shell may leave before the program it started (sz), which
        // must not outlive the cable: the whole session has to go.
        const auto until = std::chrono::steady_clock::now() + grace_;
        const bool left = WaitForExit(grace_) && WaitForGroupExit(until);
        if (!left) {
            // Its own session, so its process group carries its pid.
            ::kill(-pid_, SIGTERM);
            ::kill(pid_, SIGTERM);
            if (!WaitForExit(kTermGrace) || !WaitForGroupExit(std::chrono::steady_clock::now() + kTermGrace)) {
                ::kill(-pid_, SIGKILL);
                ::kill(pid_, SIGKILL);
                int status = 0;
                while (!exited_ && ::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
                }
                if (!exited_) {
                    exited_ = true;
                    status_ = status;
                }
            }
        }
    }
    UpdateCarrier();
}

bool ExecCable::WaitForGroupExit(std::chrono::steady_clock::time_point until) {
    while (::kill(-pid_, 0) == 0) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace pc98::cables
