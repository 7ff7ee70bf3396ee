#include "tests/support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace testing_support {

void ExecInChild(const std::vector<std::string>& argv, const std::string& dir) {
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                         int timeout_seconds, const std::function<void(int)>& while_running) {
    ProgramResult result;
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // Only 1 and 2 may hold the pipes: a grandchild left behind must
        // not keep them open past the program's end.
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        ExecInChild(argv, dir);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    bool killed = false;
    while (open_fds > 0) {
        if (std::chrono::steady_clock::now() > end && !killed) {
            kill(-pid, SIGKILL);
            killed = true;
        }
        if (poll(fds, 2, 50) > 0) {
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
                char buf[4096];
                const ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open_fds;
                } else {
                    (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
                }
            }
        }
        if (while_running && !killed) while_running(pid);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_status = (!killed && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace testing_support
