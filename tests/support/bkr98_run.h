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

// The bkr98 program of this build, and its BKR.EXE.
const char* Bkr98Binary();
const char* BkrExePath();

std::string RandomBytes(std::size_t n, uint32_t seed);
long Mtime(const std::string& path);
int CountLines(const std::string& s);
// The lines of `text`, without their line ends (LF or CR LF).
std::vector<std::string> Lines(const std::string& text);
// Whether every program (by its path) is installed.
bool Installed(std::initializer_list<const char*> paths);

// The options that make bkr98 run the x86 program the suite runs as BKR,
// from BKR98_E2E_PROGRAM (ctest sets it for the suite's run against
// BKR.EXE); none for the built-in BKR.
std::vector<std::string> ProgramOptions();
// Fails the test if a run of `bkr98 receive` or `bkr98 term` that got as
// far as starting BKR (exit status 0 or 1) did not say that it ran the x86
// program of ProgramOptions(), as its real-mode build, or said so for the
// built-in BKR.
void ExpectTheBkrAskedFor(const ProgramResult& r);

// The options that make `bkr98 term` run the x86 program the suite runs
// as TERM, from BKR98_E2E_TERM; none for the built-in TERM. And the check
// that such a run said that it ran that program, or said nothing of the
// kind for the built-in TERM.
std::vector<std::string> TermOptions();
void ExpectTheTermAskedFor(const ProgramResult& r);

// A log line with what depends on the moment and on the line's timing (the
// date and time, the rate) written as "YYYY/MM/DD hh:mm:ss [rate]", and
// with `errors` false the error count as "ER[nn]" too.
std::string LogLineShape(const std::string& line, bool errors = true);

// The shape of the line stdout tells for a file stored as `name` with
// `bytes` bytes, received by protocol `code` from the default host, with
// `errors` in its error field ("nn" to match a shape without the count):
// the log line without the blanks at its end.
std::string LogLineOf(const std::string& name, std::size_t bytes, char code, const std::string& errors = " 0");

// `bkr98 receive PROTOCOL --line exec:SENDER` in `src`, into `dst`, at
// 38400 bps and four times the wall clock, quiet, with ProgramOptions().
ProgramResult Bkr98Receive(const std::string& protocol, const TempDir& src, const TempDir& dst,
                           const std::string& sender, const std::vector<std::string>& extra = {},
                           const std::function<void(int pid)>& while_running = nullptr);

}  // namespace testing_support
