#include "tests/support/bkr98_run.h"

#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

const char* Bkr98Binary() { return BKR98_BINARY; }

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

bool Installed(std::initializer_list<const char*> paths) {
    for (const char* p : paths) {
        if (access(p, X_OK) != 0) return false;
    }
    return true;
}

ProgramResult Bkr98Receive(const std::string& protocol, const TempDir& src, const TempDir& dst,
                           const std::string& sender, const std::vector<std::string>& extra,
                           const std::function<void(int)>& while_running) {
    std::vector<std::string> argv = {Bkr98Binary(), "receive", protocol, "--dir", dst.path(),
                                     "--speed", "115200", "--pace", "4", "-q",
                                     "--limit", "400s", "--line", "exec:" + sender};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return RunProgram(argv, src.path(), 180, while_running);
}

}  // namespace testing_support
