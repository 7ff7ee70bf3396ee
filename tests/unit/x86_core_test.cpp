// The x86 core, with small hand-made programs: INT n through the vector
// table, interrupts between instructions, HLT, native handlers called from
// x86 code and x86 handlers called from native code, time, and the faults
// that end a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "app/bkr_client.h"
#include "app/hook_program.h"
#include "app/programs.h"
#include "app/status_reader.h"
#include "pc98/foreground.h"
#include "pc98/machine.h"
#include "resident/1_image/status_block.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x86_programs.h"

namespace {

using pc98::Machine;
using pc98::x86::GuestFault;
using testing_support::ReadFile;
using testing_support::WriteFile;
using testing_support::X86Program;

// What `run` throws, or "" when it runs through.
template <typename Fn>
std::string FaultOf(Fn&& fn) {
    try {
        fn();
    } catch (const GuestFault& f) {
        return f.what();
    }
    return "";
}

bool Matches(const std::string& text, const char* pattern) { return std::regex_search(text, std::regex(pattern)); }

struct X86Machine {
    X86Machine() { machine.dos().drives().Mount(2, c.path()); }
    pc98::dos::RunResult Run(const std::string& name, const std::string& tail = "") {
        machine.dos().RegisterImage(name, X86Program(name));
        return fg.Run(name + tail);
    }
    testing_support::TempDir c;
    Machine machine;
    pc98::Foreground fg{machine};
    app::BkrClient bkr{fg};
};

TEST(X86Core, InterruptsGoThroughTheVectorTable) {
    X86Machine m;
    const auto r = m.Run("vectors");
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.exit_code, 42) << m.machine.dos().TakeConsoleOutput();
}

TEST(X86Core, HaltWaitsForTheNextInterrupt) {
    X86Machine m;
    const pc98::Nanos before = m.machine.now();
    const auto r = m.Run("vsync_hlt");
    EXPECT_EQ(r.exit_code, 3);
    // Three vertical syncs: time moved on to each while the program halted.
    const pc98::Nanos took = m.machine.now() - before;
    EXPECT_GT(took, 2 * pc98::CrtcVsync::kPeriod);
    EXPECT_LE(took, 4 * pc98::CrtcVsync::kPeriod);
}

TEST(X86Core, NoInterruptInTheInstructionAfterSti) {
    X86Machine m;
    EXPECT_EQ(m.Run("shadow").exit_code, 7);
}

TEST(X86Core, NativeCodeCallsX86CodeThroughTheVectorTable) {
    X86Machine m;
    const auto r = m.Run("disk_hook");
    EXPECT_GT(r.exit_code, 0);
    EXPECT_LT(r.exit_code, 0xFF);
    EXPECT_EQ(r.exit_code, m.machine.dos().disk_calls());
    EXPECT_EQ(testing_support::ReadFile(m.c.File("HOOKED.TXT")), "written through the hook");
}

TEST(X86Core, CountsEveryInstructionAndChargesItsTime) {
    X86Machine m;
    const pc98::Nanos before = m.machine.now();
    EXPECT_EQ(m.Run("count").exit_code, 0);
    EXPECT_EQ(m.machine.x86().instructions(), 2111u) << "REP counts itself and every iteration";
    // The instructions at the 386's rate, the I/O delay and one port access.
    const pc98::Nanos expected = 2111 * pc98::x86::Core::kPicosPerInstruction / 1000 + Machine::kIoDelayCost +
                                 Machine::kPortAccessCost;
    EXPECT_EQ(m.machine.now() - before, expected);
}

TEST(X86Loader, GivesTheProgramItsPathAndCommandTail) {
    X86Machine m;
    const auto r = m.Run("environment", " -R C:\\DL");
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_EQ(m.machine.dos().TakeConsoleOutput(), "C:\\ENVIRONMENT.EXE| -R C:\\DL");
}

TEST(X86Loader, RunsAnExeFileFromAMountedDrive) {
    X86Machine m;
    const std::vector<uint8_t> exe = X86Program("environment");
    std::filesystem::create_directory(m.c.File("tools"));
    WriteFile(m.c.File("tools/show.exe"), std::string(exe.begin(), exe.end()));
    EXPECT_EQ(m.fg.Run("c:\\tools\\show x").exit_code, 7);
    EXPECT_EQ(m.machine.dos().TakeConsoleOutput(), "C:\\TOOLS\\SHOW.EXE| x");
    EXPECT_FALSE(m.fg.Run("C:\\TOOLS\\NONE").found);
}

TEST(X86Loader, RefusesAFileThatIsNotAnMzImage) {
    const std::vector<uint8_t> good = X86Program("vectors");
    auto with = [&](uint32_t at, uint16_t word) {
        std::vector<uint8_t> f = good;
        f[at] = static_cast<uint8_t>(word);
        f[at + 1] = static_cast<uint8_t>(word >> 8);
        return f;
    };
    const struct {
        std::vector<uint8_t> file;
        const char* why;
    } cases[] = {
        {{'h', 'e', 'l', 'l', 'o'}, "no MZ signature"},
        {with(0x00, 0x4550), "no MZ signature"},
        {std::vector<uint8_t>(good.begin(), good.begin() + 0x1C), "a bad header size"},
        {with(0x02, 600), "a bad image size in the header"},
        {with(0x06, 0x100), "a fixup table beyond the end of the file"},
        {with(0x1C, 0xFFF0), "a fixup outside the load module"},
    };
    for (const auto& c : cases) {
        X86Machine m;
        m.machine.dos().RegisterImage("BAD", c.file);
        EXPECT_EQ(FaultOf([&] { m.fg.Run("BAD"); }), std::string("C:\\BAD.EXE is not an MZ image: ") + c.why);
    }
    X86Machine m;
    WriteFile(m.c.File("TEXT.EXE"), "just text, no header at all");
    EXPECT_EQ(FaultOf([&] { m.fg.Run("C:\\TEXT.EXE"); }), "C:\\TEXT.EXE is not an MZ image: no MZ signature");
}

TEST(X86Core, GuestFaultsEndTheRunNamingCsIpAndTheCause) {
    const struct {
        const char* tail;
        const char* fault;
    } cases[] = {
        {" I", "^the processor stopped at [0-9A-F]{4}:000F: an invalid opcode \\(0F FF"},
        {" J", "^the processor stopped at A000:0000: a jump to memory that holds no code$"},
        {" H", "^the processor stopped at [0-9A-F]{4}:00[0-9A-F]{2}: HLT with interrupts disabled$"},
        {" M", "^the processor stopped at [0-9A-F]{4}:00[0-9A-F]{2}: a memory access beyond the first megabyte$"},
    };
    for (const auto& c : cases) {
        X86Machine m;
        const std::string fault = FaultOf([&] { m.Run("faults", c.tail); });
        EXPECT_TRUE(Matches(fault, c.fault)) << c.tail << ": " << fault;
    }
}

TEST(X86Core, ResidentCodeServesTheForegroundUntilItFreesItsMemory) {
    X86Machine m;
    const auto r = m.Run("resident");
    ASSERT_TRUE(r.resident);
    EXPECT_EQ(m.machine.dos().TakeConsoleOutput(), "resident\r\n");
    const platform::Regs installed = m.bkr.Request(1);
    EXPECT_EQ(installed.ax, 0x4A4A);
    EXPECT_EQ(installed.bx, 0x2A31);
    EXPECT_EQ(m.bkr.BusyQuery(), 0);
    platform::Regs other{};
    other.ax = 0x1234;
    EXPECT_EQ(m.fg.Interrupt(0x2F, other).ax, 0x1234) << "passed on to DOS";
    const std::optional<bkr::StatusBlock> status = app::ReadStatusBlock(m.machine);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->Outcome, 1);

    const platform::FarPtr entry = m.machine.memory().Vector(0x2F);
    EXPECT_TRUE(m.machine.x86().IsCode(entry));
    m.bkr.Request(2);
    EXPECT_NE(m.machine.memory().Vector(0x2F), entry);
    EXPECT_TRUE(m.machine.dos().residents().empty());
    EXPECT_FALSE(m.machine.x86().IsCode(entry)) << "its memory is free";
    EXPECT_EQ(m.bkr.Request(1).ax, 0xD3A1) << "nobody answers";
}

TEST(X86Core, ANativeHookJumpsOnToX86Code) {
    X86Machine m;
    m.Run("resident");
    m.machine.dos().Register(app::kHookProgram);
    m.fg.Run("HOOK 2F");
    EXPECT_TRUE(m.machine.cpu().HasEntry(m.machine.memory().Vector(0x2F))) << "the hook is native";
    const platform::Regs r = m.bkr.Request(1);
    EXPECT_EQ(r.ax, 0x4A4A);
    EXPECT_EQ(r.bx, 0x2A31);
}

TEST(X86Core, AProgramsStacksAreCheckedWhereControlLeavesOrEntersItsCode) {
    const struct {
        uint8_t request;
        const char* fault;  // "" when none
    } cases[] = {
        {'G', ""},
        {'H', "the high word of ESP is not zero at a call out of its code \\(ESP=0001"},
        {'P', "stopped at ([0-9A-F]{4}):[0-9A-F]{4}: SS:SP=\\1:010A is outside its stacks at a call out of its code$"},
        {'E', "the high words of ESP and EBP are not zero at its return \\(ESP=0000[0-9A-F]{4} EBP=0001"},
        {'I', ""},  // compiled code keeps values in EBP
        {'S', "the high word of ESP is not zero at an interrupt \\(ESP=0001"},
    };
    for (const auto& c : cases) {
        X86Machine m;
        m.Run("resident");
        const auto rule = app::ResidentStackRule(m.machine);
        ASSERT_TRUE(rule);
        ASSERT_EQ(rule->stacks.size(), 1u);
        m.machine.x86().SetStackRule(rule);
        const std::string fault = FaultOf([&] { m.bkr.Request(c.request); });
        if (*c.fault) {
            EXPECT_TRUE(Matches(fault, c.fault)) << c.request << ": " << fault;
        } else {
            EXPECT_EQ(fault, "");
        }
    }
    X86Machine unwatched;
    unwatched.Run("resident");
    EXPECT_EQ(FaultOf([&] { unwatched.bkr.Request('H'); }), "") << "only a program with a rule is checked";
}

}  // namespace
