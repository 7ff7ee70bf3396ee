#include "tests/support/bkr98_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>

#include <gtest/gtest.h>

namespace testing_support {

const char* Bkr98Binary() { return BKR98_BINARY; }
const char* BkrExePath() { return BKR_EXE_PATH; }

std::string RandomBytes(std::size_t n, uint32_t seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525 + 1013904223;
        s[i] = static_cast<char>(seed >> 24);
    }
    return s;
}

long Mtime(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_mtime) : -1;
}

int CountLines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
        const std::size_t end = at > start && text[at - 1] == '\r' ? at - 1 : at;
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

bool Installed(std::initializer_list<const char*> paths) {
    for (const char* p : paths) {
        if (access(p, X_OK) != 0) return false;
    }
    return true;
}

std::vector<std::string> ProgramOptions() {
    const char* program = std::getenv("BKR98_E2E_PROGRAM");
    if (!program || !*program) return {};
    return {"--program", program};
}

void ExpectTheBkrAskedFor(const ProgramResult& r) {
    const std::vector<std::string> program = ProgramOptions();
    const std::string said = "BKR is ";
    if (program.empty()) {
        EXPECT_EQ((r.err + r.out).find(said), std::string::npos) << "the built-in BKR ran: " << r.err;
        return;
    }
    if (r.exit_status != 0 && r.exit_status != 1) return;
    // On a terminal stderr comes with stdout.
    const std::string both = r.err + r.out;
    EXPECT_NE(both.find(said + program[1] + ", its real-mode build, on the x86 core"), std::string::npos)
        << "the BKR that ran is not " << program[1] << ": " << r.err;
}

std::vector<std::string> TermOptions() {
    const char* program = std::getenv("BKR98_E2E_TERM");
    if (!program || !*program) return {};
    return {"--term", program};
}

void ExpectTheTermAskedFor(const ProgramResult& r) {
    const std::vector<std::string> term = TermOptions();
    const std::string said = "TERM is ";
    const std::string both = r.err + r.out;
    if (term.empty()) {
        EXPECT_EQ(both.find(said), std::string::npos) << "the built-in TERM ran: " << r.err;
    } else if (r.exit_status == 0 || r.exit_status == 1) {
        EXPECT_NE(both.find(said + term[1] + ", on the x86 core"), std::string::npos)
            << "the TERM that ran is not " << term[1] << ": " << r.err;
    }
}

std::string LogLineShape(const std::string& line, bool errors) {
    static const std::regex moment(R"( [0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \[ *-?[0-9]+\] )");
    static const std::regex error_count(R"( ER\[[ 0-9]+\] )");
    std::string shape = std::regex_replace(line, moment, " YYYY/MM/DD hh:mm:ss [rate] ");
    if (!errors) shape = std::regex_replace(shape, error_count, " ER[nn] ");
    return shape;
}

std::string LogLineOf(const std::string& name, std::size_t bytes, char code, const std::string& errors) {
    char line[96];
    std::snprintf(line, sizeof line, "%-12s%8zu YYYY/MM/DD hh:mm:ss [rate] ER[%s] [%c] [Unknown]",
                  name.c_str(), bytes, errors.c_str(), code);
    return line;
}

ProgramResult Bkr98Receive(const std::string& protocol, const TempDir& src, const TempDir& dst,
                           const std::string& sender, const std::vector<std::string>& extra,
                           const std::function<void(int)>& while_running) {
    // 38400 bps: BKR.EXE on the x86 core keeps up there while the
    // foreground idles; at 115200 its idle hooks, which run with interrupts
    // off, make the 8251 overrun.
    std::vector<std::string> argv = {Bkr98Binary(), "receive", protocol, "--dir", dst.path(),
                                     "--speed", "38400", "--pace", "4", "-q",
                                     "--limit", "400s", "--line", "exec:" + sender};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const std::vector<std::string> program = ProgramOptions();
    argv.insert(argv.end(), program.begin(), program.end());
    ProgramResult r = RunProgram(argv, src.path(), 180, while_running);
    ExpectTheBkrAskedFor(r);
    return r;
}

}  // namespace testing_support
