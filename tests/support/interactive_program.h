// A program run the way a person at a keyboard runs it: its stdin is a pipe
// the test types into, its stdout and stderr are captured as they come, and
// the test waits for what it expects to see before it types on.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace testing_support {

class InteractiveProgram {
public:
    // The size of a pseudo-terminal to run on.
    struct Terminal {
        unsigned short columns, rows;
    };

    // Starts argv[0] in `dir`, in a process group of its own; with a
    // `terminal`, in a session of its own on a pseudo-terminal of that size
    // (TERM=xterm), which is its stdin, stdout and stderr alike.
    InteractiveProgram(const std::vector<std::string>& argv, const std::string& dir,
                       const Terminal* terminal = nullptr);
    ~InteractiveProgram();  // kills what is still running
    InteractiveProgram(const InteractiveProgram&) = delete;
    InteractiveProgram& operator=(const InteractiveProgram&) = delete;

    void Type(const std::string& bytes);
    void Signal(int signal);
    // Until stdout holds `text` `times` times in all; false when `seconds`
    // pass first or the program ends.
    bool WaitFor(const std::string& text, int times = 1, double seconds = 60);
    // Until the program ends, at most `seconds` (then it is killed and the
    // exit status is -1).
    ProgramResult Finish(double seconds = 60);

    const std::string& out() const { return result_.out; }
    const std::string& err() const { return result_.err; }

private:
    // Reads what came, waiting at most `ms`; false once both pipes closed.
    bool Pump(int ms);

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    ProgramResult result_;
};

// How often `text` stands in `s`.
int Occurrences(const std::string& s, const std::string& text);

}  // namespace testing_support
