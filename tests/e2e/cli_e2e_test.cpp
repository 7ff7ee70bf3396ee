// The command line of bkr98 itself: the script language's output, the
// trace, and the exit statuses of usage errors and of a download that
// received nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/bkr98_run.h"

namespace {

using namespace testing_support;

ProgramResult RunBkr98(const std::vector<std::string>& args, const std::string& dir = "") {
    std::vector<std::string> argv = {Bkr98Binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!args.empty() && (args[0] == "script" || args[0] == "receive")) {
        const std::vector<std::string> program = ProgramOptions();
        argv.insert(argv.end(), program.begin(), program.end());
    }
    return RunProgram(argv, dir, 60);
}

TEST(ScriptCommand, RunsADosSessionAndPrintsItsConsoleInUtf8) {
    TempDir dir;
    WriteFile(dir.File("session.scr"),
              "# install, refuse a second copy, remove, and the refusal after a hook\n"
              "mount C: " + dir.path() + "/c\n"
              "run BKR C:\\DL\n"
              "run BKR C:\\DL\n"
              "request 1\n"
              "request 3\n"
              "run BKR -R\n"
              "request 1\n"
              "run BKR C:\\DL\n"
              "hook 09\n"
              "run BKR -R\n"
              "request 1\n");
    const ProgramResult r = RunBkr98({"script", dir.File("session.scr")});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string& out = r.out;
    auto count = [&](const std::string& what) {
        int n = 0;
        for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("BKR98 version"), 5) << out;
    EXPECT_EQ(count(" Error : 既に常駐しています."), 1) << out;
    EXPECT_EQ(count("\x07Removed (^^)/~~"), 1) << "BEL passes through";
    EXPECT_EQ(count("\x07常駐の解除が出来ません."), 1) << out;
    EXPECT_EQ(count("AX=4A4A BX=2A31\n"), 2) << out;
    EXPECT_EQ(count("AX=D3A1 BX=6B52\n"), 1) << "nobody answered after the removal";
    EXPECT_EQ(count("AL=00\n"), 1);
}

TEST(ScriptCommand, StopsAtTheFirstLineItDoesNotUnderstand) {
    TempDir dir;
    WriteFile(dir.File("bad.scr"), "idle 1s\nfrobnicate now\nrun BKR\n");
    const ProgramResult r = RunBkr98({"script", dir.File("bad.scr")});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("bad.scr:2: unknown command 'frobnicate'"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("BKR98"), std::string::npos) << "line 3 never ran";
}

TEST(ScriptCommand, TraceShowsTheTaskGettingTheProcessor) {
    TempDir dir;
    WriteFile(dir.File("t.scr"), "mount C: " + dir.path() + "/c\nrun BKR C:\\\nrequest Z\nidle until-done 1m\n");
    const ProgramResult r = RunBkr98({"script", dir.File("t.scr"), "--trace"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.err.find("] the task gets the processor"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("] the task gives the processor back"), std::string::npos);
    EXPECT_NE(r.err.find("] vsync"), std::string::npos);
}

TEST(ScreenPicture, ReceiveAndTheScriptWriteThePngOrSayWhyNot) {
    TempDir dir;
    const std::string png = dir.File("end.png");
    ProgramResult r = RunBkr98({"receive", "z", "--line", "exec:exec true", "--dir", dir.File("dl"), "--pace", "4",
                                "-q", "--screen", png});
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_EQ(ReadFile(png).substr(0, 4), "\x89PNG") << r.err;

    r = RunBkr98({"receive", "z", "--line", "exec:exec true", "--dir", dir.File("dl"), "--pace", "4", "-q",
                  "--screen", dir.File("no/such/folder.png")});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.err.find("cannot write " + dir.File("no/such/folder.png")), std::string::npos) << r.err;

    WriteFile(dir.File("s.scr"), "run BKR C:\\\nscreen " + dir.File("during.png") + "\nscreen " +
                                     dir.File("no/such.png") + "\nrun BKR -R\n");
    r = RunBkr98({"script", dir.File("s.scr")});
    EXPECT_EQ(r.exit_status, 2) << "the first line that fails";
    EXPECT_NE(r.err.find("s.scr:3: screen: cannot write"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir.File("during.png")).substr(0, 4), "\x89PNG");
}

TEST(ReceiveCommand, UsageErrorsAndUnopenableCablesExitWithTwo) {
    TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {"receive"},
        {"receive", "kermit", "--line", "exec:true"},
        {"receive", "zmodem"},
        {"receive", "xmodem", "--line", "exec:true"},
        {"receive", "k", "--line", "exec:true"},
        {"receive", "z", "--line", "nonsense:1"},
        {"receive", "z", "--line", "tcp:127.0.0.1:1"},
        {"receive", "z", "--line", "exec:true", "--speed", "12"},
        {"receive", "z", "--line", "exec:true", "--faults", "ber=lots"},
        {"frobnicate"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> a = args;
        a.push_back("--dir");
        a.push_back(dir.path() + "/dl");
        const ProgramResult r = RunBkr98(a);
        std::string line;
        for (const std::string& s : args) line += s + " ";
        EXPECT_EQ(r.exit_status, 2) << line << r.err;
        EXPECT_EQ(CountLines(r.err), 1) << line << "one line, not the usage: " << r.err;
    }
}

TEST(Help, ListsEveryOptionWithItsDefaultForEachCommand) {
    const ProgramResult all = RunBkr98({"--help"});
    ASSERT_EQ(all.exit_status, 0) << all.err;
    for (const char* part : {"bkr98 receive PROTOCOL", "bkr98 script FILE", "bkr98 qvsend", "screen FILE.png"})
        EXPECT_NE(all.out.find(part), std::string::npos) << part;

    const ProgramResult receive = RunBkr98({"help", "receive"});
    ASSERT_EQ(receive.exit_status, 0);
    EXPECT_EQ(RunBkr98({"receive", "--help"}).out, receive.out) << "either way";
    for (const char* option : {"--line CABLE", "--dir DIR", "--speed BPS", "--channel 0|1|2", "--host NAME",
                               "--name NAME", "--van-limit N", "--pace N", "--limit DURATION",
                               "--faults LIST", "--carrier", "--disk-free BYTES", "--write-protect",
                               "--disk-latency DURATION", "--disk-rate BYTES", "--screen FILE.png",
                               "--trace", "-q, --quiet", "-v, --verbose"})
        EXPECT_NE(receive.out.find("\n  " + std::string(option)), std::string::npos) << option;
    for (const char* fallback : {"[default: ./downloads]", "[default: 38400]", "[default: 18]"})
        EXPECT_NE(receive.out.find(fallback), std::string::npos) << fallback;
    EXPECT_EQ(receive.out.find("qvsend"), std::string::npos) << "receive's help only";

    const ProgramResult qvsend = RunBkr98({"qvsend", "-h"});
    EXPECT_NE(qvsend.out.find("FILE's base"), std::string::npos) << qvsend.out;
    EXPECT_EQ(qvsend.out.find("--speed"), std::string::npos);

    EXPECT_EQ(RunBkr98({"help", "kermit"}).exit_status, 2);
    const ProgramResult version = RunBkr98({"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out.rfind("bkr98 1.", 0), 0u) << version.out;
}

TEST(Help, AnOptionErrorIsOneLineWithAHint) {
    const ProgramResult r = RunBkr98({"receive", "z", "--line", "exec:true", "--speed", "12"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "bkr98: --speed: bits per second, 50 to 1000000; see bkr98 receive --help\n");
    EXPECT_TRUE(r.out.empty());
}

TEST(ReceiveCommand, AFailureEndsWithOneAndTheLastLineSaysWhy) {
    struct Case {
        const char* sender;
        std::vector<std::string> extra;
        const char* reason;
    };
    const Case cases[] = {
        {"exec true", {}, "bkr98 receive: the far end hung up"},
        {"sleep 30", {"--limit", "2s"}, "bkr98 receive: the time limit was reached before the download ended"},
    };
    for (const Case& c : cases) {
        TempDir src, dst;
        const ProgramResult r = Bkr98Receive("zmodem", src, dst, c.sender, c.extra);
        EXPECT_EQ(r.exit_status, 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << "no log line";
        EXPECT_EQ(r.err.substr(r.err.rfind("bkr98 receive:")), std::string(c.reason) + "\n") << r.err;
    }
}

TEST(ReceiveCommand, AFolderThatCannotBeWrittenIsToldBeforeAnythingStarts) {
    TempDir dir;
    WriteFile(dir.File("file"), "");
    std::vector<std::pair<std::string, std::string>> cases = {
        {dir.File("file"), "Not a directory"},
        {dir.File("file") + "/below", "Not a directory"},
    };
    if (geteuid() != 0) {
        // Root writes anywhere: the permission case needs a user.
        mkdir(dir.File("locked").c_str(), 0555);
        cases.push_back({dir.File("locked"), "Permission denied"});
    }
    for (const auto& [folder, why] : cases) {
        const ProgramResult r = RunBkr98({"receive", "z", "--line", "exec:sz -q nothing", "--dir", folder});
        EXPECT_EQ(r.exit_status, 2) << folder;
        EXPECT_EQ(CountLines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(folder + ": " + why), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("BKR98"), std::string::npos) << "the machine never started";
    }
}

}  // namespace
