// The cables to the outside world, driven through a paced machine: a child
// process on a pseudo-terminal, a bare pseudo-terminal, TCP both ways, a
// serial device (a pty slave stands in for one).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc98/cables/cable_factory.h"
#include "pc98/cables/exec_cable.h"
#include "pc98/cables/fd_line.h"
#include "pc98/cables/listen_cable.h"
#include "pc98/cables/pty_cable.h"
#include "pc98/cables/serial_cable.h"
#include "pc98/machine.h"
#include "tests/support/channel_driver.h"
#include "tests/support/loopback.h"

namespace {

using pc98::kMillisecond;
using pc98::kSecond;
using pc98::Machine;
using pc98::Nanos;
using testing_support::ChannelDriver;

// --- The test binary doubles as the child of an exec: cable: with
// BKR98_CABLE_HELPER set it plays a small sender on its stdout and leaves.

constexpr const char* kHelperVariable = "BKR98_CABLE_HELPER";

void WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::string CancelSequence() { return std::string(10, '\x18') + std::string(10, '\x08'); }

std::string Pattern(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>((i * 7 + 1) & 0xFF);
    return s;
}

[[noreturn]] void RunHelper(const std::string& mode) {
    if (mode == "pattern") {
        WriteAll(STDOUT_FILENO, Pattern(100));  // one write: the line paces it, not the child
    } else if (mode == "flush") {
        // A sender that is told to go back: what it queued before is void.
        WriteAll(STDOUT_FILENO, std::string(3000, 'x'));
        ::usleep(300'000);
        ::tcflush(STDOUT_FILENO, TCOFLUSH);
        WriteAll(STDOUT_FILENO, "END");
        ::usleep(50'000);
    } else if (mode == "cancel") {
        // As lrzsz ends on a signal: its cancel sequence, then the drain
        // and the flush of its terminal, and out.
        WriteAll(STDOUT_FILENO, std::string(3000, 'x') + CancelSequence());
        ::tcdrain(STDIN_FILENO);
        ::tcflush(STDIN_FILENO, TCIOFLUSH);
    }
    ::_exit(0);
}

const bool kIsHelper = [] {
    const char* mode = std::getenv(kHelperVariable);
    if (mode) RunHelper(mode);
    return false;
}();

std::string HelperCommand(const std::string& mode) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = '\0';
    return std::string(kHelperVariable) + "=" + mode + " exec '" + self + "'";
}

pc98::MachineConfig Paced(uint32_t bit_rate) {
    pc98::MachineConfig c;
    c.time_mode = pc98::TimeMode::Paced;
    c.bit_rate = bit_rate;
    return c;
}

pc98::cables::CableOptions Options(uint32_t bit_rate) {
    pc98::cables::CableOptions o;
    o.bit_rate = bit_rate;
    o.messages = nullptr;
    return o;
}

// Plugs a cable into a channel and pulls it out again at the end.
struct Plugged {
    Plugged(Machine& m, int channel, pc98::Cable& cable) : machine(m), n(channel) {
        std::string error;
        EXPECT_TRUE(m.Plug(n, &cable, error)) << error;
    }
    ~Plugged() {
        std::string error;
        machine.Plug(n, nullptr, error);
    }
    Machine& machine;
    int n;
};

bool Reaped(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

double WallSeconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// --- exec:

TEST(ExecCable, ChildsBytesArriveInOrderOnePerTenBitTimesThenTheCarrierDrops) {
    Machine m(Paced(9600));
    std::string error;
    auto cable = pc98::cables::ExecCable::Start(HelperCommand("pattern"), Options(9600), error);
    ASSERT_TRUE(cable) << error;
    Plugged plugged(m, 0, *cable);
    ChannelDriver line(m, 0);
    EXPECT_TRUE(line.carrier()) << "on while the child runs";

    std::string got;
    std::vector<Nanos> at;
    uint8_t b;
    Nanos t;
    while (got.size() < 100 && line.Read(b, m.now() + 2 * kSecond, &t)) {
        got += static_cast<char>(b);
        at.push_back(t);
    }
    ASSERT_EQ(got, Pattern(100));
    const Nanos byte_time = m.channel(0).byte_time();
    EXPECT_EQ(byte_time, 1'041'667);
    for (std::size_t i = 1; i < at.size(); ++i) {
        // Written at once, so back to back at the line's pace (as seen by a
        // loop that polls every microsecond or so).
        EXPECT_NEAR(static_cast<double>(at[i] - at[i - 1]), static_cast<double>(byte_time),
                    5.0 * pc98::kMicrosecond)
            << "byte " << i;
    }
    EXPECT_NEAR(static_cast<double>(at.back() - at.front()), 99.0 * static_cast<double>(byte_time),
                5.0 * pc98::kMicrosecond);
    EXPECT_TRUE(line.RunUntil(m.now() + 500 * kMillisecond, [&] { return !line.carrier(); }))
        << "the child has left and everything it wrote has been read";
    EXPECT_TRUE(cable->exited());
}

TEST(ExecCable, BytesGoToTheChildAndComeBackInOrderAndCloseEndsIt) {
    Machine m(Paced(38400));
    std::string error;
    auto cable = pc98::cables::ExecCable::Start("exec cat", Options(38400), error);
    ASSERT_TRUE(cable) << error;
    Plugged plugged(m, 0, *cable);
    ChannelDriver line(m, 0);

    std::string sent;
    for (int i = 0; i < 256; ++i) sent += static_cast<char>(i);  // every byte value, raw
    EXPECT_EQ(line.Exchange(sent, sent.size(), m.now() + 2 * kSecond), sent);
    EXPECT_TRUE(line.carrier());

    const auto start = std::chrono::steady_clock::now();
    cable->Close();
    EXPECT_LT(WallSeconds(start), 1.0) << "cat leaves on the hang-up, no grace needed";
    EXPECT_TRUE(Reaped(cable->pid()));
    EXPECT_FALSE(line.carrier());
}

TEST(ExecCable, ChildSeesTheLineSpeedOnItsTerminal) {
    Machine m(Paced(19200));
    std::string error;
    auto cable = pc98::cables::ExecCable::Start("stty speed", Options(19200), error);
    ASSERT_TRUE(cable) << error;
    Plugged plugged(m, 0, *cable);
    ChannelDriver line(m, 0);
    EXPECT_EQ(line.ReadUntilCarrierLost(m.now() + 2 * kSecond), "19200\n") << "raw: no CR added";
}

TEST(ExecCable, CloseEndsAChildThatIgnoresTheHangupAndReapsIt) {
    Machine m(Paced(38400));
    auto options = Options(38400);
    options.hangup_grace = std::chrono::milliseconds(200);
    std::string error;
    auto cable = pc98::cables::ExecCable::Start("trap '' HUP TERM; echo ready; exec sleep 30", options, error);
    ASSERT_TRUE(cable) << error;
    Plugged plugged(m, 0, *cable);
    ChannelDriver line(m, 0);
    ASSERT_EQ(line.Read(6, m.now() + 2 * kSecond), "ready\n");

    const auto start = std::chrono::steady_clock::now();
    cable->Close();
    const double took = WallSeconds(start);
    EXPECT_GE(took, 0.2) << "it had its grace";
    EXPECT_LT(took, 2.0);
    EXPECT_TRUE(Reaped(cable->pid())) << "no zombie left";
    EXPECT_TRUE(WIFSIGNALED(cable->exit_status()));
    EXPECT_EQ(WTERMSIG(cable->exit_status()), SIGKILL);
}

TEST(ExecCable, CloseEndsWhatTheChildLeftRunningAndSendsItsStderrWhereAsked) {
    Machine m(Paced(38400));
    auto options = Options(38400);
    options.hangup_grace = std::chrono::milliseconds(200);
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    options.child_stderr = errors[1];
    std::string error;
    // The shell leaves; what it started stays, deaf to the hang-up (once
    // it has had the time to say so).
    auto cable = pc98::cables::ExecCable::Start(
        "(trap '' HUP TERM; exec sleep 30) & sleep 0.2; echo oops >&2; echo ready", options, error);
    close(errors[1]);
    ASSERT_TRUE(cable) << error;
    Plugged plugged(m, 0, *cable);
    ChannelDriver line(m, 0);
    ASSERT_EQ(line.Read(6, m.now() + 2 * kSecond), "ready\n");
    char said[8] = {};
    EXPECT_EQ(read(errors[0], said, 5), 5);
    EXPECT_STREQ(said, "oops\n");
    close(errors[0]);
    // The cable reaps its child only at end of file, which the sleep keeps
    // off: look without reaping.
    const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    siginfo_t info{};
    while (std::chrono::steady_clock::now() < gone) {
        cable->Service();
        info.si_pid = 0;
        if (waitid(P_PID, static_cast<id_t>(cable->pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == cable->pid())
            break;
        usleep(10000);
    }
    ASSERT_EQ(info.si_pid, cable->pid()) << "the shell has left";
    EXPECT_FALSE(cable->exited()) << "not reaped before end of file";
    EXPECT_EQ(kill(-cable->pid(), 0), 0) << "what it started has not";

    cable->Close();
    EXPECT_TRUE(cable->exited());
    // What it killed is not its to reap: give init a moment.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (kill(-cable->pid(), 0) == 0 && std::chrono::steady_clock::now() < until) usleep(10000);
    EXPECT_NE(kill(-cable->pid(), 0), 0) << "nothing of the child's session is left";
}

TEST(ExecCable, SendersFlushDropsWhatTheLineHasNotCarriedYet) {
    Machine m(Paced(9600));
    std::string error;
    auto cable = pc98::cables::ExecCable::Start(HelperCommand("flush"), Options(9600), error);
    ASSERT_TRUE(cable) << error;
    Plugged plugged(m, 0, *cable);
    ChannelDriver line(m, 0);

    const std::string got = line.ReadUntilCarrierLost(m.now() + 3 * kSecond);
    // 300 ms of 9600 bps carry about 290 of the 3000 bytes; the rest would
    // take another 2.8 s if the flush did not reach them.
    const std::size_t xs = got.find_first_not_of('x');
    ASSERT_NE(xs, std::string::npos) << got.size() << " bytes, no END";
    EXPECT_GT(xs, 100u);
    EXPECT_LT(xs, 600u);
    EXPECT_EQ(got.substr(xs), "END");
    EXPECT_EQ(xs + cable->flushed_bytes(), 3000u);
}

TEST(ExecCable, ASenderThatDrainsBeforeItsFlushLosesNothing) {
    Machine m(Paced(38400));
    std::string error;
    auto cable = pc98::cables::ExecCable::Start(HelperCommand("cancel"), Options(38400), error);
    ASSERT_TRUE(cable) << error;
    Plugged plugged(m, 0, *cable);
    ChannelDriver line(m, 0);
    EXPECT_EQ(line.ReadUntilCarrierLost(m.now() + 3 * kSecond), std::string(3000, 'x') + CancelSequence());
    EXPECT_EQ(cable->flushed_bytes(), 0u);
}

// --- pty

TEST(PtyCable, CarrierIsOnWhileAProgramHasTheSlaveOpen) {
    char* told = nullptr;
    std::size_t told_size = 0;
    std::FILE* messages = ::open_memstream(&told, &told_size);
    auto options = Options(9600);
    options.messages = messages;
    std::string error;
    auto cable = pc98::cables::PtyCable::Open(options, error);
    ASSERT_TRUE(cable) << error;
    std::fclose(messages);
    EXPECT_EQ(std::string(told), "bkr98: line on " + cable->slave_path() + "\n");
    std::free(told);

    Machine m(Paced(9600));
    Plugged plugged(m, 0, *cable);
    ChannelDriver line(m, 0);
    line.RunFor(30 * kMillisecond);
    EXPECT_FALSE(line.carrier()) << "nobody has opened it yet";

    for (int round = 0; round < 2; ++round) {
        const int slave = ::open(cable->slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(slave, 0);
        EXPECT_TRUE(line.RunUntil(m.now() + 100 * kMillisecond, [&] { return line.carrier(); }));
        termios t{};
        ASSERT_EQ(::tcgetattr(slave, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw";

        WriteAll(slave, "hello");
        EXPECT_EQ(line.Read(5, m.now() + kSecond), "hello");
        line.Write("world");
        std::string back;
        line.RunUntil(m.now() + kSecond, [&] {
            char buf[16];
            const ssize_t n = ::read(slave, buf, sizeof buf);
            if (n > 0) back.append(buf, static_cast<std::size_t>(n));
            return back.size() >= 5;
        });
        EXPECT_EQ(back, "world");

        ::close(slave);
        EXPECT_TRUE(line.RunUntil(m.now() + 100 * kMillisecond, [&] { return !line.carrier(); }))
            << "round " << round;
    }
}

TEST(PtyCable, SendersFlushDropsWhatTheLineHasNotCarriedYet) {
    std::string error;
    auto cable = pc98::cables::PtyCable::Open(Options(9600), error);
    ASSERT_TRUE(cable) << error;
    Machine m(Paced(9600));
    Plugged plugged(m, 0, *cable);
    ChannelDriver line(m, 0);
    const int slave = ::open(cable->slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(slave, 0);

    ASSERT_EQ(::write(slave, std::string(3000, 'x').data(), 3000), 3000);
    std::string got = line.Read(100, m.now() + kSecond);
    ::tcflush(slave, TCOFLUSH);
    // The cable holds the sender's output back while the line is behind;
    // once the flush has emptied it, the sender may go on.
    // The line goes on carrying meanwhile, and its reader keeps up.
    bool wrote = false;
    uint8_t b;
    line.RunUntil(m.now() + kSecond, [&] {
        while (line.Read(b, m.now())) got += static_cast<char>(b);
        return wrote = ::write(slave, "END", 3) == 3;
    });
    EXPECT_TRUE(wrote);
    const Nanos deadline = m.now() + 500 * kMillisecond;
    while (got.size() < 3 || got.compare(got.size() - 3, 3, "END") != 0) {
        if (!line.Read(b, deadline)) break;
        got += static_cast<char>(b);
    }
    ::close(slave);

    const std::size_t xs = got.find_first_not_of('x');
    ASSERT_NE(xs, std::string::npos);
    EXPECT_LT(xs, 400u) << "100 read before the flush, and what was on its way";
    EXPECT_EQ(got.substr(xs), "END");
    EXPECT_EQ(xs + cable->flushed_bytes(), 3000u);
}

// --- tcp: and listen:

TEST(TcpCables, ListenAndConnectCarryBytesBothWaysAndRefuseASecondCaller) {
    Machine m(Paced(38400));
    std::string error;
    auto listen = pc98::cables::ListenCable::Listen("127.0.0.1", "0", nullptr, error);
    ASSERT_TRUE(listen) << error;
    Plugged plugged_listen(m, 0, *listen);
    ChannelDriver server(m, 0);
    server.RunFor(5 * kMillisecond);
    EXPECT_FALSE(server.carrier()) << "nobody has called yet";

    auto tcp = pc98::cables::MakeCable("tcp:127.0.0.1:" + std::to_string(listen->port()), Options(38400), error);
    ASSERT_TRUE(tcp) << error;
    Plugged plugged_tcp(m, 1, *tcp);
    ChannelDriver client(m, 1);
    EXPECT_TRUE(server.RunUntil(m.now() + kSecond, [&] { return server.carrier(); }));
    EXPECT_TRUE(client.carrier());

    const std::string there = Pattern(300);  // more than the cables' buffers hold
    // Each side holds the other back with RTS while it is not reading: the
    // cable keeps what it has read, the socket the rest.
    server.SetRts(false);
    client.Write(there);
    server.RunFor(20 * kMillisecond);
    server.SetRts(true);
    EXPECT_EQ(server.Read(there.size(), m.now() + kSecond), there);
    client.SetRts(false);
    server.Write("and back");
    client.SetRts(true);
    EXPECT_EQ(client.Read(8, m.now() + kSecond), "and back");

    // The first caller has the line; the next one is turned away.
    const int second = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(listen->port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_NE(::connect(second, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    EXPECT_EQ(errno, ECONNREFUSED);
    ::close(second);

    tcp->Close();
    EXPECT_FALSE(client.carrier());
    EXPECT_TRUE(server.RunUntil(m.now() + kSecond, [&] { return !server.carrier(); }))
        << "the caller hung up";
}

TEST(TcpCables, TcpCarrierDropsWhenThePeerClosesAfterItsLastBytes) {
    int port = 0;
    const int listener = testing_support::ListenOnLoopback(port);
    ASSERT_GE(listener, 0);

    std::string error;
    auto tcp = pc98::cables::MakeCable("tcp:127.0.0.1:" + std::to_string(port), Options(38400), error);
    ASSERT_TRUE(tcp) << error;
    const int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    WriteAll(peer, "last words");
    ::close(peer);
    ::close(listener);

    Machine m(Paced(38400));
    Plugged plugged(m, 0, *tcp);
    ChannelDriver line(m, 0);
    EXPECT_EQ(line.ReadUntilCarrierLost(m.now() + kSecond), "last words");
    EXPECT_FALSE(line.carrier());
}

// --- serial:

TEST(SerialCable, SetsTheDeviceRawAtTheSpeedAndFollowsItsHangup) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string device = ::ptsname(master);

    std::string error;
    auto cable = pc98::cables::SerialCable::Open(device, 2400, error);
    ASSERT_TRUE(cable) << error;
    const int probe = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    ASSERT_EQ(::tcgetattr(probe, &t), 0);
    ::close(probe);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CLOCAL), static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(cable->has_modem_lines()) << "a pty slave has none";

    Machine m(Paced(2400));
    Plugged plugged(m, 0, *cable);
    ChannelDriver line(m, 0);
    line.RunFor(2 * kMillisecond);
    EXPECT_TRUE(line.carrier()) << "no DCD to go by: taken as connected";
    WriteAll(master, "ping");
    EXPECT_EQ(line.Read(4, m.now() + kSecond), "ping");
    line.Write("pong");
    std::string back;
    line.RunUntil(m.now() + kSecond, [&] {
        char buf[16];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) back.append(buf, static_cast<std::size_t>(n));
        return back.size() >= 4;
    });
    EXPECT_EQ(back, "pong");

    ::close(master);  // the far end hangs up
    EXPECT_TRUE(line.RunUntil(m.now() + kSecond, [&] { return !line.carrier(); }));
    line.RunFor(600 * kMillisecond);
    EXPECT_FALSE(line.carrier()) << "the device is gone; opening it again fails";
}

// --- descriptors in general

TEST(FdLine, ReadsNoMoreThanItsBufferHoldsAndNeverLosesOutput) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    int small = 4096;
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    pc98::cables::FdLine line(/*socket=*/true);
    line.Open(pair[0]);

    WriteAll(pair[1], Pattern(1000));
    EXPECT_TRUE(line.Fill());
    std::string held;
    uint8_t b;
    while (line.Take(b)) held += static_cast<char>(b);
    EXPECT_EQ(held, Pattern(pc98::cables::FdLine::kInputCapacity)) << "the rest stays with the sender";

    // Far more than the socket takes at once: kept and sent on later.
    const std::string big = Pattern(200'000);
    for (char c : big) line.Send(static_cast<uint8_t>(c));
    EXPECT_GT(line.pending_output(), 0u);
    std::string arrived;
    for (int tries = 0; tries < 100'000 && arrived.size() < big.size(); ++tries) {
        char buf[65536];
        const ssize_t n = ::read(pair[1], buf, sizeof buf);
        if (n > 0) arrived.append(buf, static_cast<std::size_t>(n));
        line.FlushOutput();
    }
    EXPECT_TRUE(arrived == big) << arrived.size() << " of " << big.size();
    EXPECT_FALSE(line.ended());

    ::close(pair[1]);
    std::size_t rest = 0;
    while (line.Fill() || line.has_input()) {
        while (line.Take(b)) ++rest;
    }
    EXPECT_EQ(rest, 1000 - pc98::cables::FdLine::kInputCapacity) << "the far end's last bytes";
    EXPECT_TRUE(line.ended()) << "then its end of file";
}

// --- what the user may write

int ClosedPort() {
    int port = 0;
    ::close(testing_support::ListenOnLoopback(port));
    return port;
}

TEST(CableFactory, WrongSpecsAndUnopenableCablesGiveShortMessages) {
    std::string error;
    auto busy = pc98::cables::ListenCable::Listen("127.0.0.1", "0", nullptr, error);
    ASSERT_TRUE(busy) << error;
    const std::string busy_port = std::to_string(busy->port());
    const std::string closed_port = std::to_string(ClosedPort());

    const struct {
        std::string spec;
        std::string message;
    } cases[] = {
        {"modem", "unknown line 'modem' (exec:COMMAND, pty, tcp:HOST:PORT, telnet:HOST:PORT, listen:[HOST:]PORT or serial:DEVICE)"},
        {"exec:", "exec: needs a command"},
        {"tcp:localhost", "tcp: needs HOST:PORT, not 'localhost'"},
        {"tcp::23", "tcp: needs a host in ':23'"},
        {"tcp:localhost:telnet", "tcp: bad port 'telnet'"},
        {"tcp:localhost:70000", "tcp: bad port '70000'"},
        {"telnet:localhost", "telnet: needs HOST:PORT, not 'localhost'"},
        {"tcp:127.0.0.1:" + closed_port, "cannot connect to 127.0.0.1:" + closed_port + ": Connection refused"},
        {"listen:", "listen: bad port ''"},
        {"listen:127.0.0.1:" + busy_port, "cannot listen on 127.0.0.1:" + busy_port + ": Address already in use"},
        {"serial:", "serial: needs a device"},
        {"serial:/nonexistent/ttyS0", "cannot open /nonexistent/ttyS0: No such file or directory"},
        {"serial:/dev/null", "/dev/null is not a serial device"},
    };
    for (const auto& c : cases) {
        error.clear();
        EXPECT_EQ(pc98::cables::MakeCable(c.spec, Options(38400), error), nullptr) << c.spec;
        EXPECT_EQ(error, c.message) << c.spec;
    }
    error.clear();
    EXPECT_EQ(pc98::cables::MakeCable("serial:/dev/null", Options(12345), error), nullptr);
    EXPECT_EQ(error, "/dev/null cannot run at 12345 bps");
}

TEST(CableFactory, RealCablesNeedPacedTime) {
    std::string error;
    auto cable = pc98::cables::MakeCable("pty", Options(38400), error);
    ASSERT_TRUE(cable) << error;
    EXPECT_TRUE(cable->RealTime());
    Machine m;  // free time
    EXPECT_FALSE(m.Plug(0, cable.get(), error));
}

}  // namespace
