// End to end: a far end that goes away, with lrzsz at the far end of an
// exec: cable in paced time: a sender that cannot open its file and leaves
// before it sends anything, and sz stopped in the middle of a file, killed
// outright or by a signal it answers with its cancel sequence. Each
// download ends well within its limit of virtual time, as a failure, with
// the bytes on disk in its log line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bkr98_run.h"

namespace {

using namespace testing_support;

constexpr const char* kLimitMessage = "did not end within the limit";

bool HaveLrzsz() { return Installed({"/usr/bin/sz", "/usr/bin/sx", "/usr/bin/sb"}); }

TEST(FarEndEndToEnd, ASenderGoneBeforeItStartsEndsTheDownloadAtOnce) {
    if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
    struct Case {
        const char* protocol;
        const char* sender;
        std::vector<std::string> extra;
    } cases[] = {
        {"zmodem", "sz -q /no/such/file", {}},
        {"ymodem", "sb -q /no/such/file", {}},
        {"ymodem-batch", "sb -q /no/such/file", {}},
        {"xmodem", "sx -q /no/such/file", {"--name", "X.BIN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        TempDir src, dst;
        std::vector<std::string> extra = c.extra;
        extra.insert(extra.end(), {"--limit", "60s"});
        const ProgramResult r = Bkr98Receive(c.protocol, src, dst, c.sender, extra);
        EXPECT_EQ(r.exit_status, 1) << r.err;
        EXPECT_EQ(r.err.find(kLimitMessage), std::string::npos) << r.err;
    }
}

TEST(FarEndEndToEnd, SzStoppedInTheMiddleOfAFileEndsTheDownloadAtOnce) {
    if (!HaveLrzsz()) GTEST_SKIP() << "lrzsz is not installed";
    // SIGTERM: sz sends its cancel sequence, drains and flushes its
    // terminal; SIGKILL: it is gone without a word.
    const struct {
        const char* signal;
        const char* reason;
    } cases[] = {{"TERM", "the sender cancelled"}, {"KILL", "the far end hung up"}};
    for (const auto& [signal, reason] : cases) {
        SCOPED_TRACE(signal);
        TempDir src, dst;
        const std::string content = RandomBytes(2000000, 5);
        WriteFile(src.File("big.bin"), content);
        // A shell puts a job of its own on /dev/null unless told otherwise.
        const std::string sender = std::string("exec 3<&0; sz -q -b big.bin <&3 & p=$!; sleep 2; kill -") +
                                   signal + " $p; wait $p";
        const ProgramResult r = Bkr98Receive("zmodem", src, dst, sender, {"--limit", "120s"});
        EXPECT_EQ(r.exit_status, 1) << r.err;
        EXPECT_EQ(r.err.find(kLimitMessage), std::string::npos) << r.err;
        const std::string got = ReadFile(dst.File("BIG.BIN"));
        EXPECT_GT(got.size(), 0u);
        EXPECT_LT(got.size(), content.size());
        EXPECT_EQ(got, content.substr(0, got.size())) << "what arrived is right";
        ASSERT_EQ(CountLines(r.out), 1) << r.out;
        EXPECT_EQ(std::stoul(r.out.substr(12, 8)), got.size()) << r.out;
        EXPECT_EQ(r.err.substr(r.err.rfind("bkr98 receive:")), "bkr98 receive: " + std::string(reason) + "\n")
            << r.err;
    }
}

}  // namespace
