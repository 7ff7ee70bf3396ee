// Runs a program (bkr98, a sender) the way a user would, with its output
// captured, for the end-to-end tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
    int exit_status = -1;  // -1: killed at the time limit
    std::string out;
    std::string err;
};

// In a child after fork(), its descriptors set: goes to `dir` and runs
// argv[0] with the arguments; exits 126 or 127 if it cannot.
[[noreturn]] void ExecInChild(const std::vector<std::string>& argv, const std::string& dir);

// Runs argv[0] with the arguments in `dir`. `while_running`, if given, is
// called about every 50 ms with the child's pid; it may signal it.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                         int timeout_seconds,
                         const std::function<void(int pid)>& while_running = nullptr);

}  // namespace testing_support
