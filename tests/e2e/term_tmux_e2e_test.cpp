// End to end: `bkr98 term` in an 80x24 tmux window, as a person runs it in
// a terminal, against a host script that draws its menu by cursor
// addressing, in kanji too. What tmux shows (capture-pane) is what the
// person sees: the menu where the host put it, BKR's status line while a
// download runs, and the lines that scrolled off in the terminal's own
// scrollback; the --log file holds the session.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bkr98_run.h"

namespace {

using namespace testing_support;

// dash's printf takes octal escapes only: 漢字 is 8A BF 8E 9A in Shift-JIS.
constexpr const char* kMenuHost = R"sh(
menu() {
  printf '\033[2J\033[1;1HMENU TOP-LEFT\033[10;30HAt row 10 col 30'
  printf '\033[12;5H\033[32m1\033[0m download  \033[33mq\033[0m quit\033[14;5H\212\277\216\232'
  printf '\033[20;1HChoice: '
}
menu
while :; do
  case "$(dd bs=1 count=1 2>/dev/null)" in
    1) sz -q a.bin; sleep 0.2; printf '\033[2J\033[1;1H'
       i=1; while [ $i -le 40 ]; do printf 'numbered line %d\r\n' $i; i=$((i+1)); done
       printf 'after the list\r\n' ;;
    q) printf 'bye\r\n'; exit 0 ;;
  esac
done
)sh";

// A tmux server of the test's own, on a socket in `dir`.
class Tmux {
public:
    explicit Tmux(const TempDir& dir) : socket_(dir.File("tmux.sock")) {}
    ~Tmux() { Run({"kill-server"}); }

    ProgramResult Run(std::vector<std::string> args) const {
        args.insert(args.begin(), {"tmux", "-u", "-f", "/dev/null", "-S", socket_});
        return RunProgram(args, "/", 10);
    }
    // The screen as it stands, or with the scrollback above it, where
    // lines that wrapped are one again.
    std::vector<std::string> Screen(bool with_scrollback = false) const {
        std::vector<std::string> args = {"capture-pane", "-p", "-t", "0"};
        if (with_scrollback) args.insert(args.end(), {"-J", "-S", "-"});
        std::vector<std::string> lines = Lines(Run(args).out);
        for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);  // -J keeps the blanks
        return lines;
    }
    // Until `holds` says yes of the screen; false after `seconds`.
    bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& holds, double seconds = 60) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (holds(Screen())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

private:
    std::string socket_;
};

std::string Row(const std::vector<std::string>& screen, std::size_t row) {
    return row < screen.size() ? screen[row] : std::string();
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

TEST(TermEndToEnd, InAn80x24TmuxWindowTheScreenScrollbackAndLogAreTheSessions) {
    if (!Installed({"/usr/bin/sz", "/usr/bin/tmux"})) GTEST_SKIP() << "lrzsz or tmux is not installed";
    TempDir src, dst;
    WriteFile(src.File("host.sh"), kMenuHost);
    const std::string a = RandomBytes(60000, 11);
    WriteFile(src.File("a.bin"), a);
    std::string command = Quoted(Bkr98Binary()) + " term --dir " + Quoted(dst.path()) +
                          " --speed 38400 --pace 8 --log " + Quoted(src.File("session.log")) +
                          " --line 'exec:sh host.sh'";
    for (const auto& options : {ProgramOptions(), TermOptions()}) {
        for (const std::string& o : options) command += " " + Quoted(o);
    }
    // Its exit status into a file, and the window stays for a look after.
    command = "cd " + Quoted(src.path()) + " && " + command + "; echo $? > status; sleep 60";
    Tmux tmux(src);
    ASSERT_EQ(tmux.Run({"new-session", "-d", "-x", "80", "-y", "24", command}).exit_status, 0);

    // The host's menu where its cursor addressing put it.
    ASSERT_TRUE(tmux.WaitFor([](const auto& s) { return Row(s, 19).rfind("Choice:", 0) == 0; }))
        << testing::PrintToString(tmux.Screen());
    std::vector<std::string> screen = tmux.Screen();
    EXPECT_EQ(Row(screen, 0), "MENU TOP-LEFT");
    EXPECT_EQ(Row(screen, 9), std::string(29, ' ') + "At row 10 col 30");
    EXPECT_EQ(Row(screen, 11), "    1 download  q quit");
    EXPECT_EQ(Row(screen, 13), "    漢字") << "kanji as the console drew them, two cells each";

    // A download: BKR's status line over the top row while it runs.
    tmux.Run({"send-keys", "-t", "0", "1"});
    EXPECT_TRUE(tmux.WaitFor([](const auto& s) { return Row(s, 0).rfind("A.BIN", 0) == 0; }))
        << testing::PrintToString(tmux.Screen());
    ASSERT_TRUE(tmux.WaitFor([](const auto& s) { return Row(s, 22) == "after the list"; }))
        << testing::PrintToString(tmux.Screen());

    // Every line that scrolled off is in tmux's scrollback, once and in order.
    const std::vector<std::string> all = tmux.Screen(true);
    std::size_t at = 0;
    for (int i = 1; i <= 40; ++i) {
        const std::string line = "numbered line " + std::to_string(i);
        const auto found = std::find(all.begin() + static_cast<long>(at), all.end(), line);
        ASSERT_NE(found, all.end()) << line << " in " << testing::PrintToString(all);
        at = static_cast<std::size_t>(found - all.begin()) + 1;
        EXPECT_EQ(std::count(all.begin(), all.end(), line), 1) << line;
    }

    tmux.Run({"send-keys", "-t", "0", "q"});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (access(src.File("status").c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ProgramResult r;
    r.exit_status = std::stoi("0" + ReadFile(src.File("status")));
    for (const std::string& line : tmux.Screen(true)) r.out += line + "\n";
    ExpectTheBkrAskedFor(r);
    ExpectTheTermAskedFor(r);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(ReadFile(dst.File("A.BIN")), a);
    // bkr98's lines, which had no row of their own at 80x24, come again at
    // the end.
    EXPECT_NE(r.out.find("bkr98 term: zmodem download: BKR has the line"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("A.BIN          60000"), std::string::npos) << r.out;

    // The log: the session's bytes as they came, escapes and Shift-JIS.
    const std::string log = ReadFile(src.File("session.log"));
    EXPECT_NE(log.find("\x1b[10;30HAt row 10 col 30"), std::string::npos) << log;
    EXPECT_NE(log.find("\x1b[14;5H\x8a\xbf\x8e\x9a"), std::string::npos) << log;
    EXPECT_NE(log.find("numbered line 40\r\nafter the list\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("bye\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("**\x18" "B00"), std::string::npos) << "the sender's opening is no text of the session";
}

}  // namespace
