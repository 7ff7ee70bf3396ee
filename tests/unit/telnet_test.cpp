// The telnet: cable: its protocol alone (what a server's bytes give as data
// and as answers), and the cable against a server played by the test on a
// real socket, read through a channel of a paced machine.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "pc98/cables/cable_factory.h"
#include "pc98/cables/telnet_cable.h"
#include "pc98/cables/telnet_protocol.h"
#include "pc98/machine.h"
#include "tests/support/channel_driver.h"
#include "tests/support/loopback.h"

namespace {

using pc98::cables::TelnetProtocol;
using pc98::kSecond;

// Telnet's bytes by name, to keep the cases readable.
const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe";
const std::string SB = "\xfa", SE = "\xf0", NOP = "\xf1", GA = "\xf9";
const std::string BINARY(1, '\0'), ECHO_ = "\x01", SGA = "\x03", TTYPE = "\x18", NAWS = "\x1f";
const std::string kAgreed = IAC + WILL + BINARY + IAC + DO + BINARY;

std::string Feed(TelnetProtocol& t, const std::string& from_server, std::string* reply = nullptr) {
    std::string data, answer;
    for (char c : from_server) t.FromNetwork(static_cast<uint8_t>(c), data, answer);
    if (reply) *reply = answer;
    return data;
}

std::string Out(const TelnetProtocol& t, const std::string& bytes) {
    std::string out;
    for (char c : bytes) t.ToNetwork(static_cast<uint8_t>(c), out);
    return out;
}

TEST(TelnetProtocol, OpensAskingForBinaryAndSuppressGoAheadBothWays) {
    TelnetProtocol t;
    EXPECT_EQ(t.Opening(), IAC + DO + BINARY + IAC + WILL + BINARY + IAC + DO + SGA + IAC + WILL + SGA);
    EXPECT_FALSE(t.binary_in());
    EXPECT_FALSE(t.binary_out());
}

TEST(TelnetProtocol, ServersBytesGiveDataAndAnswersOnlyWhereTheStateChanges) {
    const struct {
        const char* what;
        std::string from_server;
        std::string data;
        std::string reply;
        bool binary_in, binary_out;
    } cases[] = {
        {"agreement to our requests is not answered", kAgreed + "ok", "ok", "", true, true},
        {"a doubled IAC is one FF byte", kAgreed + "a" + IAC + IAC + "b" + IAC + IAC + IAC + IAC, "a\xff" "b\xff\xff",
         "", true, true},
        {"refusals are not answered", IAC + WONT + BINARY + IAC + DONT + BINARY, "", "", false, false},
        {"an offered echo is taken once", IAC + WILL + ECHO_ + "x" + IAC + WILL + ECHO_, "x", IAC + DO + ECHO_,
         false, false},
        {"options we do not do are refused", IAC + DO + TTYPE + IAC + WILL + NAWS + IAC + DO + ECHO_, "",
         IAC + WONT + TTYPE + IAC + DONT + NAWS + IAC + WONT + ECHO_, false, false},
        {"binary turned off later is confirmed", kAgreed + IAC + DONT + BINARY + IAC + WONT + BINARY, "",
         IAC + WONT + BINARY + IAC + DONT + BINARY, false, false},
        {"a subnegotiation is skipped, IACs and all", IAC + SB + TTYPE + "\x01" + IAC + IAC + "xy" + IAC + SE + "z",
         "z", "", false, false},
        {"other commands carry nothing", "a" + IAC + NOP + IAC + GA + "b", "ab", "", false, false},
        {"without binary CR NUL is a bare CR, CR LF stays", "a\r" + std::string(1, '\0') + "b\r\n", "a\rb\r\n", "",
         false, false},
        {"with binary a NUL after CR is data", kAgreed + "\r" + std::string(1, '\0'), std::string("\r\0", 2), "",
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TelnetProtocol t;
        t.Opening();
        std::string reply;
        EXPECT_EQ(Feed(t, c.from_server, &reply), c.data);
        EXPECT_EQ(reply, c.reply);
        EXPECT_EQ(t.binary_in(), c.binary_in);
        EXPECT_EQ(t.binary_out(), c.binary_out);
    }
}

TEST(TelnetProtocol, DataForTheServerDoublesIacAndPadsCrUntilBinary) {
    TelnetProtocol t;
    t.Opening();
    EXPECT_EQ(Out(t, "a\xff\r\n"), "a\xff\xff\r" + std::string(1, '\0') + "\n");
    Feed(t, kAgreed);
    EXPECT_EQ(Out(t, "a\xff\r\n"), "a\xff\xff\r\n");
}

// --- the cable

std::string ReadSome(int fd, std::size_t want) {
    std::string got;
    char buf[512];
    while (got.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

void WriteAll(int fd, const std::string& bytes) { ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

TEST(TelnetCable, CarriesEightBitDataBothWaysAndKeepsTheProtocolOffTheLine) {
    int port = 0;
    const int listener = testing_support::ListenOnLoopback(port);
    ASSERT_GE(listener, 0);

    pc98::cables::CableOptions options;
    options.messages = nullptr;
    std::string error;
    auto cable = pc98::cables::MakeCable("telnet:127.0.0.1:" + std::to_string(port), options, error);
    ASSERT_TRUE(cable) << error;
    const int server = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(server, 0);
    ::close(listener);
    TelnetProtocol expected;
    EXPECT_EQ(ReadSome(server, 12), expected.Opening());

    pc98::MachineConfig config;
    config.time_mode = pc98::TimeMode::Paced;
    pc98::Machine m(config);
    ASSERT_TRUE(m.Plug(0, cable.get(), error)) << error;
    testing_support::ChannelDriver line(m, 0);

    // The server agrees and asks for a terminal type in the middle of data
    // that hold every byte value.
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    std::string escaped;
    for (char c : all) escaped += c == '\xff' ? IAC + IAC : std::string(1, c);
    WriteAll(server, kAgreed + escaped.substr(0, 100) + IAC + DO + TTYPE + escaped.substr(100));
    EXPECT_EQ(line.Read(all.size(), m.now() + 2 * kSecond), all);
    EXPECT_EQ(ReadSome(server, 3), IAC + WONT + TTYPE);

    line.Write(std::string("\xff\r\0z", 4));
    line.RunFor(50 * pc98::kMillisecond);
    EXPECT_EQ(ReadSome(server, 5), std::string("\xff\xff\r\0z", 5)) << "binary: CR goes alone";

    WriteAll(server, "bye");
    ::close(server);
    EXPECT_EQ(line.ReadUntilCarrierLost(m.now() + 2 * kSecond), "bye");
    EXPECT_FALSE(line.carrier());
    m.Plug(0, nullptr, error);
}

}  // namespace
