// The command line of bkr98 itself: the script language's output, the
// trace, and the exit statuses of usage errors and of a download that
// received nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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

// Without BKR the busy query gets no answer that ever says done: the wait
// is a mistake of the script's, said at once, not a limit run out.
TEST(ScriptCommand, IdleUntilDoneWithoutBkrSaysSoAndStops) {
    TempDir dir;
    WriteFile(dir.File("t.scr"), "idle until-done 10s\nrun BKR\n");
    const ProgramResult r = RunBkr98({"script", dir.File("t.scr")});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("t.scr:1: idle until-done: BKR is not resident, so no download can end"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("BKR98"), std::string::npos) << "line 2 never ran";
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


    WriteFile(dir.File("s.scr"), "run BKR C:\\\nscreen " + dir.File("during.png") + "\nscreen " +
                                     dir.File("no/such.png") + "\nrun BKR -R\n");
    r = RunBkr98({"script", dir.File("s.scr")});
    EXPECT_EQ(r.exit_status, 2) << "the first line that fails";
    EXPECT_NE(r.err.find("s.scr:3: screen: cannot write"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir.File("during.png")).substr(0, 4), "\x89PNG");
}

// Files of the folder under `dir`, as names, without folders.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (!e.is_directory()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A communications program's script with lrzsz's sz at the far end: a
// second start request while the download runs is refused, a new folder
// asked for meanwhile waits for the next download, and everything lands in
// the folder the download started with.
TEST(ScriptCommand, ARunningDownloadKeepsItsFolderAndIsNotStartedAgain) {
    if (!Installed({"/usr/bin/sz"})) GTEST_SKIP() << "lrzsz is not installed";
    TempDir dir;
    for (const char* folder : {"c/DL", "c/DL2"}) std::filesystem::create_directories(dir.File(folder));
    const std::string first = RandomBytes(150000, 1), second = RandomBytes(3000, 2);
    WriteFile(dir.File("first.bin"), first);
    WriteFile(dir.File("second.bin"), second);
    WriteFile(dir.File("s.scr"),
              "mount C: " + dir.path() + "/c\n"
              "run BKR C:\\DL\n"
              "request Z\n"
              "idle 3s\n"
              "request Z\n"
              "request 3\n"
              "request D C:\\DL2\n"
              "idle until-done 5m\n"
              "request 3\n"
              "run BKR -R\n");
    const ProgramResult r = RunBkr98({"script", dir.File("s.scr"), "--line", "exec:sz -q -b first.bin second.bin",
                                      "--speed", "38400", "--pace", "4"},
                                     dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("AL=01\nAL=00\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Removed (^^)/~~"), std::string::npos) << "the comms program's vectors are back";
    EXPECT_EQ(ReadFile(dir.File("c/DL/FIRST.BIN")), first);
    EXPECT_EQ(ReadFile(dir.File("c/DL/SECOND.BIN")), second);
    EXPECT_EQ(CountLines(ReadFile(dir.File("c/DL/DWLOG.BKR"))), 2);
    EXPECT_TRUE(FilesIn(dir.File("c/DL2")).empty());
    EXPECT_TRUE(FilesIn(dir.File("c")).empty());
}

// A download path is a DOS path: one that ends in the kanji 表 (95h 5Ch)
// gets its own backslash, and one too long for DOS's names is refused by
// start-up and by request D alike.
TEST(ScriptCommand, DownloadPathsAreTakenAsDosTakesThem) {
    if (!Installed({"/usr/bin/sz"})) GTEST_SKIP() << "lrzsz is not installed";
    TempDir dir;
    std::filesystem::create_directories(dir.File("c/表"));
    const std::string data = RandomBytes(20000, 3);
    WriteFile(dir.File("f20k.bin"), data);
    const std::string long_path = "C:\\" + std::string(80, 'A');
    WriteFile(dir.File("s.scr"),
              "mount C: " + dir.path() + "/c\n"
              "run BKR " + long_path + "\n"
              "request 1\n"
              "run BKR C:\\表\n"
              "request D " + long_path + "\n"
              "request Z\n"
              "idle until-done 5m\n"
              "run BKR -R\n");
    const ProgramResult r = RunBkr98({"script", dir.File("s.scr"), "--line", "exec:sz -q -b f20k.bin", "--speed",
                                      "38400", "--pace", "4"},
                                     dir.path());
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find(" Error : ダウンロードパスが長すぎます."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("AX=D3A1 BX=6B52\n"), std::string::npos) << "it did not stay resident";
    EXPECT_EQ(ReadFile(dir.File("c/表/F20K.BIN")), data);
    EXPECT_EQ(CountLines(ReadFile(dir.File("c/表/DWLOG.BKR"))), 1);
    EXPECT_TRUE(FilesIn(dir.File("c")).empty()) << "nothing in the parent folder";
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

// What a command is given is checked before the machine starts: an option
// it does not take, a file it cannot read or write, a fault plan that is
// none. One line names the problem and the system's reason, exit status 2;
// no cable is opened and no BKR runs.
TEST(Commands, EverythingNamedIsCheckedBeforeTheMachineStarts) {
    TempDir dir;
    WriteFile(dir.File("text.exe"), "not a program");
    WriteFile(dir.File("s.scr"), "run BKR C:\\\n");
    const std::string cable = "exec:touch " + dir.File("ran");
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"term", "--line", cable, "--disk-free", "100"}, "bkr98: term takes no --disk-free; see bkr98 term --help"},
        {{"term", "--line", cable, "--write-protect"}, "bkr98: term takes no --write-protect; see bkr98 term --help"},
        {{"term", "--line", cable, "--limit", "1s"}, "bkr98: term takes no --limit; see bkr98 term --help"},
        {{"script", dir.File("s.scr"), "--dir", dir.path()}, "bkr98: script takes no --dir; see bkr98 script --help"},
        {{"qvsend", "--speed", "9600", dir.File("s.scr")}, "bkr98: qvsend takes no --speed; see bkr98 qvsend --help"},
        {{"help", "--line", cable}, "bkr98: help takes no --line; see bkr98 --help"},
        {{"--line", cable}, "bkr98: --line belongs to a command; see bkr98 --help"},
        {{"receive", "z", "--line", cable, "--faults", "ber=2"},
         "bkr98 receive: --faults: bad rate for ber: '2' (a probability from 0 to 1)"},
        {{"term", "--line", cable, "--faults", "seed=x"}, "bkr98 term: --faults: bad number for seed: 'x'"},
        {{"receive", "z", "--line", cable, "--screen", dir.File("no/such/x.png")},
         "bkr98 receive: cannot write " + dir.File("no/such/x.png") + ": No such file or directory"},
        {{"receive", "z", "--line", cable, "--screen", dir.path()},
         "bkr98 receive: cannot write " + dir.path() + ": Is a directory"},
        {{"receive", "z", "--line", cable, "--program", dir.File("nonexistent")},
         "bkr98 receive: cannot read " + dir.File("nonexistent") + ": No such file or directory"},
        {{"term", "--line", cable, "--program", dir.File("text.exe")},
         "bkr98 term: " + dir.File("text.exe") + " is not an MZ image: no MZ signature"},
        {{"script", dir.File("s.scr"), "--line", cable, "--program", dir.File("nonexistent")},
         "bkr98 script: cannot read " + dir.File("nonexistent") + ": No such file or directory"},
        {{"script", dir.File("nosuch.scr")},
         "bkr98 script: cannot read " + dir.File("nosuch.scr") + ": No such file or directory"},
        {{"qvsend", dir.File("nosuch")}, "bkr98 qvsend: cannot read " + dir.File("nosuch") + ": No such file or directory"},
        {{"qvsend", dir.path()}, "bkr98 qvsend: cannot read " + dir.path() + ": Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> argv = {Bkr98Binary()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        if (c.args[0] == "receive" || c.args[0] == "term") {
            argv.push_back("--dir");
            argv.push_back(dir.File("dl"));
        }
        const ProgramResult r = RunProgram(argv, dir.path(), 30);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.err, c.says + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(dir.File("ran"))) << "the cable was opened";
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

    for (const char* command : {"receive", "term", "script"}) {
        const ProgramResult help = RunBkr98({"help", command});
        EXPECT_NE(help.out.find("3 an x86 program faulted"), std::string::npos) << command << help.out;
    }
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
        const char* protocol;
        const char* sender;
        std::vector<std::string> extra;
        const char* reason;
        bool logged;  // the file that failed has its log line
    };
    const Case cases[] = {
        {"zmodem", "exec true", {}, "the far end hung up", false},
        {"zmodem", "sleep 30", {"--limit", "2s"}, "the time limit was reached before the download ended", false},
        // What only BKR knows, from its status block.
        // A full disk has no room for the log line either.
        {"zmodem", "sz -q a.bin", {"--disk-free", "10000"},
         "the disk is full: A.BIN was kept with 10000 of its 50000 bytes; the line of A.BIN is missing from "
         "DWLOG.BKR",
         false},
        // Room for the file, not for its log line.
        {"zmodem", "sz -q a.bin", {"--disk-free", "50040"},
         "the log could not be written (the disk is full): the line of A.BIN is missing from DWLOG.BKR", false},
        {"zmodem", "sz -q a.bin", {"--write-protect"},
         "the disk is write-protected; the line of A.BIN is missing from DWLOG.BKR", false},
        {"quickvan", "$BKR98 qvsend -q a.bin", {},
         "refused by the receiver: A.BIN exists and is not smaller than the file announced", true},
    };
    const std::string bkr98 = Bkr98Binary();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        TempDir src, dst;
        WriteFile(src.File("a.bin"), RandomBytes(50000, 9));
        if (std::string(c.protocol) == "quickvan") WriteFile(dst.File("A.BIN"), RandomBytes(50000, 10));
        std::string sender = c.sender;
        if (sender.rfind("$BKR98", 0) == 0) sender = bkr98 + sender.substr(6);
        const ProgramResult r = Bkr98Receive(c.protocol, src, dst, sender, c.extra);
        EXPECT_EQ(r.exit_status, 1) << r.err;
        EXPECT_EQ(CountLines(r.out), c.logged ? 1 : 0) << r.out;
        EXPECT_EQ(r.err.substr(r.err.rfind("bkr98 receive:")), "bkr98 receive: " + std::string(c.reason) + "\n")
            << r.err;
        const std::string log = ReadFile(dst.File("DWLOG.BKR"));
        EXPECT_TRUE(log.empty() || log.substr(log.size() - 2) == "\r\n") << "no part of a line: " << log;
    }
}

// A receiver without an error limit of its own (Quick Van's) would wait for
// ever on a sender of another protocol, and any receiver a long while on a
// sender that says nothing: once nothing BKR accepts has arrived for the
// --stall time, bkr98 asks BKR to stop and says why.
TEST(ReceiveCommand, NothingAcceptedForTheStallTimeStopsTheDownload) {
    if (!Installed({"/usr/bin/sz"})) GTEST_SKIP() << "lrzsz is not installed";
    struct Case {
        const char* protocol;
        const char* sender;
        std::vector<std::string> extra;
    } cases[] = {
        {"quickvan", "sz a.bin", {}},
        {"xmodem", "sleep 60", {"--name", "X.BIN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        TempDir src, dst;
        WriteFile(src.File("a.bin"), RandomBytes(5000, 11));
        std::vector<std::string> extra = {"--stall", "4s"};
        extra.insert(extra.end(), c.extra.begin(), c.extra.end());
        const ProgramResult r = Bkr98Receive(c.protocol, src, dst, c.sender, extra);
        EXPECT_EQ(r.exit_status, 1) << r.err;
        EXPECT_NE(r.err.find("bkr98 receive: nothing BKR accepts has arrived for 4s: asking it to stop\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.substr(r.err.rfind("bkr98 receive:")),
                  "bkr98 receive: nothing BKR accepts has arrived for 4s (--stall): the far end does not speak "
                  "this protocol, or has stopped\n");
    }
}

// With -q stderr holds what went wrong and little else: the sender's own
// messages (sz's progress) are kept back, and told only if it fails.
TEST(ReceiveCommand, QuietKeepsTheSendersMessagesBackUnlessItFails) {
    if (!Installed({"/usr/bin/sz"})) GTEST_SKIP() << "lrzsz is not installed";
    struct Case {
        const char* sender;
        bool told;
    } cases[] = {
        {"sz a.bin", false},
        {"sz a.bin; echo the host gives up >&2; exit 3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender);
        TempDir src, dst;
        WriteFile(src.File("a.bin"), RandomBytes(30000, 12));
        const ProgramResult r = Bkr98Receive("zmodem", src, dst, c.sender);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(ReadFile(dst.File("A.BIN")), ReadFile(src.File("a.bin")));
        EXPECT_EQ(r.err.find("Bytes Sent") != std::string::npos, c.told) << r.err;
        EXPECT_EQ(r.err.find("the host gives up\n") != std::string::npos, c.told) << r.err;
        if (!c.told) {
            for (const std::string& line : Lines(r.err))
                EXPECT_EQ(line.rfind("bkr98 receive: BKR is ", 0), 0u) << "nothing else: " << r.err;
        }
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
