// End to end: `bkr98 term` driven through its stdin as a person types, in
// paced time. A scripted host behind exec: prints a menu, waits for a key
// and runs lrzsz's sz or sb -k; a small telnet server of the test's own
// runs sz behind the telnet: cable.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/bkr98_run.h"
#include "tests/support/interactive_program.h"
#include "tests/support/loopback.h"
#include "tests/support/screen_png.h"
#include "tests/support/x86_programs.h"

namespace {

using namespace testing_support;

bool HaveLrzsz() { return Installed({"/usr/bin/sz", "/usr/bin/sb"}); }

// 38400 bps, where BKR.EXE keeps up too; with ProgramOptions() and
// TermOptions().
std::vector<std::string> TermArgs(const TempDir& dst, const std::string& line) {
    std::vector<std::string> argv = {Bkr98Binary(), "term", "--dir", dst.path(), "--speed", "38400",
                                     "--pace", "4", "--line", line};
    for (const auto& options : {ProgramOptions(), TermOptions()}) argv.insert(argv.end(), options.begin(), options.end());
    return argv;
}

void ExpectTheProgramsAskedFor(const ProgramResult& r) {
    ExpectTheBkrAskedFor(r);
    ExpectTheTermAskedFor(r);
}

// The host: its menu, one key read raw from the line, then what the key
// asks. After a transfer it waits a moment, as hosts do, before its menu:
// what it sends within a tenth of a second may still reach BKR, which
// discards it.
constexpr const char* kHostScript = R"sh(
menu() { printf 'MENU: 1 a.bin, 2 b.bin, 3 c.bin (sb -k), e echo, q quit\r\n'; }
key() { dd bs=1 count=1 2>/dev/null; }
cr=$(printf '\r')
menu
while :; do
  k=$(key)
  case "$k" in
    1) sz -q a.bin; sleep 0.2; menu ;;
    2) sz -q b.bin; sleep 0.2; menu ;;
    3) printf 'sending c.bin\r\n'; sb -q -k c.bin; sleep 0.2; menu ;;
    e) line=""; while c=$(key); [ "$c" != "$cr" ]; do line="$line$c"; done
       printf 'got: %s\r\n' "$line"; menu ;;
    c) k=$(key); printf 'code %s\r\n' "$(printf %s "$k" | od -An -to1 | tr -d ' ')"; menu ;;
    q) printf 'bye\r\n'; exit 0 ;;
  esac
done
)sh";

TEST(TermEndToEnd, AScriptedHostsTextKeysAndThreeDownloadsInOneSession) {
    if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
    TempDir src, dst;
    WriteFile(src.File("host.sh"), kHostScript);
    const std::string a = RandomBytes(30000, 1), b = RandomBytes(7000, 2), c = RandomBytes(20000, 3);
    WriteFile(src.File("a.bin"), a);
    WriteFile(src.File("b.bin"), b);
    WriteFile(src.File("c.bin"), c);
    InteractiveProgram term(TermArgs(dst, "exec:sh host.sh"), src.path());

    // Typed in one go while the terminal idles: every key reaches the host.
    std::string typed;
    for (int i = 0; i < 150; ++i) typed += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(term.WaitFor("MENU")) << term.err();
    term.Type("e" + typed + "\r");
    ASSERT_TRUE(term.WaitFor("got: " + typed + "\n")) << term.out() << term.err();

    // Two downloads that the sender starts by itself.
    term.Type("1");
    ASSERT_TRUE(term.WaitFor("A.BIN ")) << term.out() << term.err();
    ASSERT_TRUE(term.WaitFor("MENU", 3)) << term.out();
    term.Type("2");
    ASSERT_TRUE(term.WaitFor("B.BIN ")) << term.out() << term.err();
    ASSERT_TRUE(term.WaitFor("MENU", 4)) << term.out();
    // And one that waits silently for the receiver: asked for at the prompt.
    term.Type("3");
    ASSERT_TRUE(term.WaitFor("sending c.bin")) << term.out();
    term.Type("\x1dt\n");
    ASSERT_TRUE(term.WaitFor("C.BIN ")) << term.out() << term.err();
    ASSERT_TRUE(term.WaitFor("MENU", 5)) << term.out();
    term.Type("q");
    const ProgramResult r = term.Finish();
    ExpectTheProgramsAskedFor(r);

    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(ReadFile(dst.File("A.BIN")), a);
    EXPECT_EQ(ReadFile(dst.File("B.BIN")), b);
    EXPECT_EQ(ReadFile(dst.File("C.BIN")), c);
    EXPECT_NE(r.out.find("bye\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("**"), std::string::npos) << "the sender's opening is no text: " << r.out;
    EXPECT_EQ(Occurrences(r.err, "zmodem download: BKR has the line"), 2) << r.err;
    EXPECT_EQ(Occurrences(r.err, "ymodem-batch download: BKR has the line"), 1) << r.err;
    EXPECT_NE(r.err.find("bkr98 term: the far end hung up"), std::string::npos) << r.err;
}

TEST(TermEndToEnd, OnATerminalTheScreenIsDrawnAndCtrlCGoesToTheHost) {
    if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
    TempDir src, dst;
    WriteFile(src.File("host.sh"), kHostScript);
    const std::string a = RandomBytes(30000, 4);
    WriteFile(src.File("a.bin"), a);
    const InteractiveProgram::Terminal size{100, 30};
    InteractiveProgram term(TermArgs(dst, "exec:sh host.sh"), src.path(), &size);

    ASSERT_TRUE(term.WaitFor("MENU")) << term.out();
    // The host's text where the console drew it, below BKR's banner and
    // TERM's line, and the bar below the screen.
    EXPECT_NE(term.out().find("\x1b[4;1H\x1b[0mMENU: 1 a.bin"), std::string::npos) << term.out();
    EXPECT_NE(term.out().find("\x1b[26;1H\x1b[0;7mbkr98 term: Ctrl-] for TERM's commands"), std::string::npos);
    // The terminal is raw: Ctrl-C is a key for the host, not a signal.
    term.Type("c\x03");
    ASSERT_TRUE(term.WaitFor("code 003")) << term.out();
    term.Type("1");
    ASSERT_TRUE(term.WaitFor("A.BIN          30000")) << term.out();
    EXPECT_NE(term.out().find("\x1b[1;1H\x1b[0;33mA.BIN"), std::string::npos) << "BKR's status line in its yellow";
    EXPECT_NE(term.out().find("\x1b[27;30r"), std::string::npos) << "bkr98's lines scroll below the bar";
    // Rows are drawn again only where they change: the next menu is one
    // more drawing of it.
    ASSERT_TRUE(term.WaitFor("MENU", Occurrences(term.out(), "MENU") + 1)) << term.out();
    term.Type("\x1dquit\r");
    const ProgramResult r = term.Finish();
    ExpectTheProgramsAskedFor(r);
    EXPECT_EQ(r.exit_status, 0) << r.out;
    EXPECT_EQ(ReadFile(dst.File("A.BIN")), a);
    EXPECT_NE(r.out.find("\x1b[r"), std::string::npos) << "the scrolling area undone at the end";
}

TEST(TermEndToEnd, UsageErrorsThePromptsMistakesAPictureOnSigusr1AndSessionsThatNeverBegan) {
    TempDir dst, pictures;
    ProgramResult r = RunProgram({Bkr98Binary(), "term", "--dir", dst.path()}, "", 30);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "bkr98 term: --line CABLE is required; see bkr98 term --help\n");
    r = RunProgram({Bkr98Binary(), "term", "extra", "--line", "exec:true"}, "", 30);
    EXPECT_EQ(r.exit_status, 2);
    for (const char* option : {"--log", "--screen"}) {
        r = RunProgram({Bkr98Binary(), "term", option, "/nonexistent/x.png", "--line", "exec:echo RAN"}, "", 30);
        EXPECT_EQ(r.exit_status, 2) << option;
        EXPECT_EQ(r.err, "bkr98 term: cannot write /nonexistent/x.png: No such file or directory\n") << option;
        EXPECT_EQ(r.out, "") << "nothing started";
    }

    // A host that only waits: a picture when asked for, the prompt's
    // mistakes told, and quit leaves.
    std::vector<std::string> argv = TermArgs(dst, "exec:echo READY; sleep 30");
    const std::string picture = pictures.File("screen.png");
    argv.insert(argv.end(), {"--screen", picture});
    InteractiveProgram term(argv, "");
    ASSERT_TRUE(term.WaitFor("READY")) << term.err();
    term.Signal(SIGUSR1);
    for (int i = 0; i < 100 && !std::filesystem::exists(picture); ++i) usleep(50000);
    ScreenPng png;
    std::string error;
    EXPECT_TRUE(png.Read(picture, error)) << error;
    EXPECT_EQ(png.width(), 640);
    term.Type("\x1d" "folder NOPE\r" "\x1d" "x\r" "\x1d" "fly\r" "\x1d" "quit\r");
    const ProgramResult q = term.Finish();
    ExpectTheProgramsAskedFor(q);
    EXPECT_EQ(q.exit_status, 0) << q.err;
    EXPECT_NE(q.out.find("TERM: no folder NOPE on the machine"), std::string::npos) << q.out;
    EXPECT_NE(q.out.find("TERM: x needs a file name: x NAME"), std::string::npos) << q.out;
    EXPECT_NE(q.out.find("TERM: unknown command fly"), std::string::npos) << q.out;
    EXPECT_EQ(q.err.find("hung up"), std::string::npos) << "the user left: " << q.err;

    // A line that never connects: TERM waits for it until a signal quits.
    InteractiveProgram waiting(TermArgs(dst, "pty"), "");
    ASSERT_TRUE(waiting.WaitFor("Ctrl-] for commands")) << waiting.err();
    waiting.Signal(SIGTERM);
    const ProgramResult w = waiting.Finish();
    ExpectTheProgramsAskedFor(w);
    EXPECT_EQ(w.exit_status, 1) << w.err;
    EXPECT_NE(w.err.find("bkr98 term: cancelled before the line was connected\n"), std::string::npos) << w.err;

    // A TERM that ends with a code of its own had no session.
    std::vector<std::string> odd = {Bkr98Binary(), "term", "--dir", dst.path(), "--line", "exec:true",
                                    "--term", X86ProgramPath("child")};
    for (const std::string& option : ProgramOptions()) odd.push_back(option);
    r = RunProgram(odd, "", 30);
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_NE(r.err.find("bkr98 term: TERM ended with exit code 42\n"), std::string::npos) << r.err;
}

// --- telnet

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3, kTerminalType = 24;

void SendAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) _exit(4);
        done += static_cast<std::size_t>(n);
    }
}

std::string Command(uint8_t verb, uint8_t option) { return {static_cast<char>(IAC), static_cast<char>(verb), static_cast<char>(option)}; }

// A telnet server as small as a test needs, written apart from the cable's
// own protocol so that the two check each other: it offers ECHO and SGA,
// asks for a terminal type, agrees to BINARY both ways, then runs `sz` on
// `file` with its data passed both ways, FFh doubled. Its exit status: 0
// when the client negotiated as it should, 3 when not.
[[noreturn]] void RunTelnetHost(int listener, const std::string& file) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) _exit(5);
    const int s = accept(listener, nullptr, nullptr);
    if (s < 0) _exit(5);
    SendAll(s, Command(WILL, kEcho) + Command(WILL, kSga) + Command(DO, kTerminalType) + "Welcome\r\n");

    bool do_binary = false, will_binary = false, refused_type = false, took_echo = false;
    enum { kData, kIac, kVerb, kSub, kSubIac } state = kData;
    uint8_t verb = 0;
    // Decodes the client's bytes; the data go to `data`.
    auto decode = [&](const char* buf, ssize_t n, std::string& data) {
        for (ssize_t i = 0; i < n; ++i) {
            const auto b = static_cast<uint8_t>(buf[i]);
            switch (state) {
                case kData:
                    if (b == IAC) state = kIac; else data += static_cast<char>(b);
                    break;
                case kIac:
                    if (b == IAC) { data += '\xff'; state = kData; }
                    else if (b >= WILL && b <= DONT) { verb = b; state = kVerb; }
                    else state = b == SB ? kSub : kData;
                    break;
                case kVerb:
                    if (verb == DO && b == kBinary && !do_binary) { do_binary = true; SendAll(s, Command(WILL, kBinary)); }
                    if (verb == WILL && b == kBinary && !will_binary) { will_binary = true; SendAll(s, Command(DO, kBinary)); }
                    if (verb == WONT && b == kTerminalType) refused_type = true;
                    if (verb == DO && b == kEcho) took_echo = true;
                    state = kData;
                    break;
                case kSub: if (b == IAC) state = kSubIac; break;
                case kSubIac: state = b == SE ? kData : kSub; break;
            }
        }
    };
    auto read_some = [&](std::string& data) {
        char buf[4096];
        const ssize_t n = read(s, buf, sizeof buf);
        if (n <= 0) _exit(6);
        decode(buf, n, data);
    };
    std::string typed;
    while (!(do_binary && will_binary && refused_type && took_echo)) {
        pollfd q{s, POLLIN, 0};
        if (poll(&q, 1, 20000) <= 0) _exit(3);
        read_some(typed);
    }
    SendAll(s, "MENU: z sends the file\r\n");
    while (typed.find('z') == std::string::npos) read_some(typed);

    int to_sz[2], from_sz[2];
    if (pipe(to_sz) != 0 || pipe(from_sz) != 0) _exit(7);
    const pid_t sz = fork();
    if (sz == 0) {
        dup2(to_sz[0], 0);
        dup2(from_sz[1], 1);
        for (int fd : {to_sz[0], to_sz[1], from_sz[0], from_sz[1]}) close(fd);
        execlp("sz", "sz", "-q", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(to_sz[0]);
    close(from_sz[1]);
    for (;;) {
        pollfd fds[2] = {{s, POLLIN, 0}, {from_sz[0], POLLIN, 0}};
        if (poll(fds, 2, 30000) <= 0) _exit(8);
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            std::string data;
            read_some(data);
            if (!data.empty() && write(to_sz[1], data.data(), data.size()) < 0) {
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buf[4096];
            const ssize_t n = read(from_sz[0], buf, sizeof buf);
            if (n <= 0) break;  // sz has left
            std::string escaped;
            for (ssize_t i = 0; i < n; ++i) {
                escaped += buf[i];
                if (static_cast<uint8_t>(buf[i]) == IAC) escaped += buf[i];
            }
            SendAll(s, escaped);
        }
    }
    int status = 0;
    waitpid(sz, &status, 0);
    sleep(1);
    SendAll(s, "sz said " + std::to_string(WEXITSTATUS(status)) + "\r\nbye\r\n");
    close(s);
    _exit(0);
}

TEST(TermEndToEnd, AZmodemDownloadThroughTheTelnetCablePassesEveryByte) {
    if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
    TempDir src, dst;
    // Every byte value, FFh (telnet's IAC) above all, and CR NUL, which a
    // line that is not binary would turn into a bare CR.
    std::string data = RandomBytes(40000, 9);
    for (std::size_t i = 0; i < data.size(); i += 7) data[i] = '\xff';
    for (std::size_t i = 3; i + 1 < data.size(); i += 101) data.replace(i, 2, std::string("\r\0", 2));
    WriteFile(src.File("ff.bin"), data);

    int port = 0;
    const int listener = ListenOnLoopback(port);
    ASSERT_GE(listener, 0);
    const pid_t server = fork();
    if (server == 0) {
        if (chdir(src.path().c_str()) != 0) _exit(9);
        RunTelnetHost(listener, "ff.bin");
    }
    close(listener);

    ProgramResult r;
    {
        InteractiveProgram term(TermArgs(dst, "telnet:127.0.0.1:" + std::to_string(port)), "");
        EXPECT_TRUE(term.WaitFor("MENU")) << term.out() << term.err();
        term.Type("z");
        EXPECT_TRUE(term.WaitFor("bye")) << term.out() << term.err();
        r = term.Finish();
        ExpectTheProgramsAskedFor(r);
    }
    int status = -1;
    waitpid(server, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the server's negotiation: " << status;
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("Welcome\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sz said 0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FF.BIN         40000"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(dst.File("FF.BIN")), data);
}

}  // namespace
