// What the end-to-end tests share: data to send, and `bkr98 receive` run
// the way a user runs it, with a sender command at the far end.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

// The bkr98 program of this build.
const char* Bkr98Binary();

std::string RandomBytes(std::size_t n, uint32_t seed);
long Mtime(const std::string& path);
int CountLines(const std::string& s);
// Whether every program (by its path) is installed.
bool Installed(std::initializer_list<const char*> paths);

// `bkr98 receive PROTOCOL --line exec:SENDER` in `src`, into `dst`, at
// 115200 bps and four times the wall clock, quiet.
ProgramResult Bkr98Receive(const std::string& protocol, const TempDir& src, const TempDir& dst,
                           const std::string& sender, const std::vector<std::string>& extra = {},
                           const std::function<void(int pid)>& while_running = nullptr);

}  // namespace testing_support
