// bkr98_bench: the figures of `make bench`, each measured in this run.
//
//   line efficiency: file bytes a second over the line's raw bytes a second
//   wire limit:      file bytes over the bytes the sender put on the line
//   free-mode speed: virtual seconds simulated per wall second, from the
//                    fastest of several runs (the others lost time to
//                    whatever else the machine did)
//
// `bkr98_bench --workload BYTES` runs one free-time ZModem download and
// prints nothing else; the bench script runs it under callgrind to count
// instructions per received byte. `--program FILE` runs every download
// with that x86 BKR in place of the built-in one, and counts its x86
// instructions per received byte. `--exe FILE` adds rows for that x86 BKR
// (BKR.EXE) beside the built-in one's, with its x86 instructions per
// received byte and the processor load they mean on a 16 MHz 386.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/bkr_client.h"
#include "cli/machine_programs.h"
#include "cli/status_reader.h"
#include "cli/term_keys.h"
#include "pc98/cables/cable_factory.h"
#include "pc98/foreground.h"
#include "pc98/machine.h"
#include "pc98/ticker.h"
#include "pc98/x86/core.h"
#include "pc98/x86/engine.h"
#include "peers/in_process_cable.h"
#include "peers/quickvan_host.h"
#include "peers/xymodem_sender.h"
#include "peers/zmodem_sender.h"
#include "resident/1_image/resident_image.h"

namespace {

using pc98::kSecond;
using pc98::Nanos;

constexpr int kSpeedRuns = 5;
// The 8251A is rated to 19,200 bps asynchronous (Intel's 8251A data sheet);
// PC-98 lines run it at up to 38400. BKR.EXE's row above that is marked.
constexpr uint32_t kPc98LineBps = 38400;
constexpr uint32_t kBeyondRatingBps = 115200;
constexpr int64_t kBenchFileTime = 981173106;  // 2001-02-03 04:05:06 UTC
const char* g_program = nullptr;  // --program FILE
const char* g_exe = nullptr;      // --exe FILE

struct Result {
    std::string what;
    uint32_t bps = 0;
    uint64_t file_bytes = 0;
    uint64_t line_bytes = 0;
    Nanos virtual_ns = 0;
    double wall_seconds = 0;
    bool intact = false;
    uint64_t received_bytes = 0;  // what the file holds
    bool disk_model = false;
    uint64_t x86_instructions = 0;
    uint64_t x86_clocks = 0;
    uint64_t overruns = 0;  // from the start request on

    // A download that did not deliver the file whole has no figures.
    std::string Failure() const {
        char text[96];
        std::snprintf(text, sizeof text, "failed: %llu of %llu bytes, 8251 overruns %llu",
                      static_cast<unsigned long long>(received_bytes), static_cast<unsigned long long>(file_bytes),
                      static_cast<unsigned long long>(overruns));
        return text;
    }

    double efficiency() const {
        return virtual_ns ? static_cast<double>(file_bytes) / (static_cast<double>(virtual_ns) / kSecond) /
                                (bps / 10.0)
                          : 0;
    }
    double wire_limit() const {
        return line_bytes ? static_cast<double>(file_bytes) / static_cast<double>(line_bytes) : 0;
    }
};

std::string RandomData(std::size_t n) {
    std::string s(n, '\0');
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        s[i] = static_cast<char>(x);
    }
    return s;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Folder {
public:
    Folder() {
        char pattern[] = "/tmp/bkr98-bench-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The machine as a download needs it: the cable plugged into channel 0,
// the programs registered (BKR the x86 `program` if given; the bench ends
// if it cannot be read), `dir` mounted as C:.
void SetUp(pc98::Machine& machine, pc98::Cable& cable, const std::string& dir, const char* program) {
    std::string error;
    machine.Plug(0, &cable, error);
    cli::RegisterPrograms(machine);
    if (program) {
        auto bytes = cli::ReadX86Program(program, error);
        if (!bytes) {
            std::fprintf(stderr, "bench: %s\n", error.c_str());
            std::exit(2);
        }
        cli::UseBkrProgram(machine, std::move(*bytes));
    }
    machine.dos().drives().Mount(2, dir);
}

// One download with BKR resident: the machine is set up, the cable plugged,
// and the time from the start request (protocol `code`) to the end is
// measured.
Result Download(pc98::Machine& machine, pc98::Cable& cable, const std::string& dir,
                const std::string& expected, const char* what, uint32_t bps, char code, const char* program) {
    Result r;
    r.what = what;
    r.bps = bps;
    r.file_bytes = expected.size();
    SetUp(machine, cable, dir, program);
    pc98::Foreground fg(machine);
    fg.Run("BKR C:\\");
    machine.dos().TakeConsoleOutput();
    while (!machine.channel(0).carrier()) {
        cable.Service();
        machine.IdleStep(machine.now() + pc98::kMillisecond);
    }
    const auto wall0 = std::chrono::steady_clock::now();
    const Nanos t0 = machine.now();
    const uint64_t x0 = machine.x86().instructions();
    const uint64_t c0 = machine.x86().clocks();
    // Bytes that came before (while an x86 BKR cleared its memory at
    // start-up, say) found no line open: they are no download's.
    const uint64_t overruns0 = machine.channel(0).usart().overruns();
    cli::BkrClient bkr(fg);
    bkr.Request(static_cast<uint8_t>(code), code == 'K' ? "BENCH.BIN" : "");
    bkr.IdleUntilDone(3600 * kSecond);
    r.virtual_ns = machine.now() - t0;
    r.x86_instructions = machine.x86().instructions() - x0;
    r.x86_clocks = machine.x86().clocks() - c0;
    r.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    r.line_bytes = machine.channel(0).bytes_received();
    r.overruns = machine.channel(0).usart().overruns() - overruns0;
    const std::string received = ReadFile(dir + "/BENCH.BIN");
    r.received_bytes = received.size();
    r.intact = received == expected;
    fg.Run("BKR -R");
    cable.Close();
    std::string error;
    machine.Plug(0, nullptr, error);
    return r;
}

// The in-process sender of protocol `code` (Z, K, T or V) with one file.
std::unique_ptr<peers::Peer> Sender(char code, const std::string& data) {
    const std::vector<uint8_t> bytes(data.begin(), data.end());
    switch (code) {
        case 'K':
        case 'T': {
            peers::XySenderConfig c;
            c.variant = code == 'K' ? peers::XyVariant::Xmodem1K : peers::XyVariant::Ymodem;
            c.files = {peers::XyFile{"bench.bin", bytes, kBenchFileTime}};
            return std::make_unique<peers::XymodemSender>(c);
        }
        case 'V': {
            peers::QvHostConfig c;
            c.file = {"BENCH.BIN", bytes, "20010203", "130506"};
            return std::make_unique<peers::QuickVanHost>(c);
        }
        default:
            return std::make_unique<peers::ZmodemSender>(
                std::vector<peers::ZFile>{peers::ZFile{"bench.bin", data, kBenchFileTime}});
    }
}

const char* ProtocolName(char code) {
    switch (code) {
        case 'K': return "XMODEM-1K";
        case 'T': return "YMODEM batch";
        case 'V': return "Quick Van";
        default: return "ZModem";
    }
}

Result FreeRun(uint32_t bps, std::size_t bytes, bool disk_model, char code = 'Z', const char* program = g_program) {
    Folder dir;
    const std::string data = RandomData(bytes);
    const std::unique_ptr<peers::Peer> sender = Sender(code, data);
    peers::InProcessCable cable(*sender);
    pc98::MachineConfig config;
    config.bit_rate = bps;
    pc98::Machine machine(config);
    if (disk_model) {
        pc98::DiskTiming t;
        t.latency = 15 * pc98::kMillisecond;  // seek and rotation of a 1990s hard disk
        t.bytes_per_second = 600 * 1024;
        machine.SetDiskTiming(t);
    }
    char what[96];
    if (program && program == g_exe) {
        std::snprintf(what, sizeof what, "%s, BKR.EXE, free%s, %zu KB%s", ProtocolName(code),
                      disk_model ? ", disk model" : "", bytes / 1024, bps > kPc98LineBps ? ", beyond rating" : "");
    } else {
        std::snprintf(what, sizeof what, "%s, in-process, free%s, %zu KB", ProtocolName(code),
                      disk_model ? ", disk model" : "", bytes / 1024);
    }
    Result r = Download(machine, cable, dir.path(), data, what, bps, code, program);
    r.disk_model = disk_model;
    return r;
}

Result PacedSzRun(uint32_t bps, std::size_t bytes, double pace) {
    Folder dir, src;
    const std::string data = RandomData(bytes);
    {
        std::ofstream out(src.path() + "/bench.bin", std::ios::binary);
        out << data;
    }
    pc98::MachineConfig config;
    config.bit_rate = bps;
    config.time_mode = pc98::TimeMode::Paced;
    config.pace = pace;
    pc98::Machine machine(config);
    pc98::cables::CableOptions options;
    options.bit_rate = bps;
    std::string error;
    auto cable = pc98::cables::MakeCable("exec:cd " + src.path() + " && exec sz -q -b bench.bin", options, error);
    if (!cable) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        return Result{};
    }
    char what[96];
    std::snprintf(what, sizeof what, "ZModem, sz -b, paced x%g, %zu KB", pace, bytes / 1024);
    return Download(machine, *cable, dir.path(), data, what, bps, 'Z', g_program);
}

// A host that runs a sender, waits `pause` after it has ended, and then
// prints its menu, as a BBS does after a download.
class PausingHost : public peers::Peer {
public:
    PausingHost(peers::Peer& sender, Nanos pause) : sender_(sender), pause_(pause) {}
    void Run(peers::Link& link) override {
        sender_.Run(link);
        link.Sleep(pause_);
        static const char kMenu[] = "MENU\r\n";
        link.Write(reinterpret_cast<const uint8_t*>(kMenu), sizeof kMenu - 1);
        link.Sleep(2 * kSecond);
    }

private:
    peers::Peer& sender_;
    Nanos pause_;
};

// TERM's user, at the machine's keyboard: asks for the download at TERM's
// prompt unless the sender starts it (ZModem), aborts it after a second
// with `cancel`, and quits once the menu is on the screen or the download
// has long ended.
class WatchingUser {
public:
    WatchingUser(pc98::Machine& m, char code, bool cancel) : machine_(m), code_(code), cancel_(cancel) {}
    bool saw_menu() const { return shown_.find("MENU") != std::string::npos; }

private:
    static void OnLook(void* self) { static_cast<WatchingUser*>(self)->Look(); }
    void Look() {
        shown_ += machine_.dos().TakeConsoleOutput();
        const std::optional<bkr::StatusBlock> status = cli::ReadStatusBlock(machine_);
        const bool busy = status && status->Busy;
        const Nanos now = machine_.now();
        if (busy && !started_) {
            started_ = true;
            started_at_ = now;
        }
        if (started_ && !busy && !ended_) {
            ended_ = true;
            ended_at_ = now;
        }
        if (!asked_ && code_ != 'Z') {
            asked_ = true;
            keys_.Feed(std::string("\x1d") + static_cast<char>(std::tolower(code_)) + "\r");
        } else if (cancel_ && busy && !aborted_ && now - started_at_ > kSecond) {
            aborted_ = true;
            keys_.Feed("\x1d" "abort\r");
        } else if (!quit_ && (saw_menu() || (ended_ && now - ended_at_ > 5 * kSecond))) {
            quit_ = true;
            keys_.Feed("\x1d" "quit\r");
        }
        keys_.Type(machine_);
    }

    pc98::Machine& machine_;
    char code_;
    bool cancel_;
    bool asked_ = false, aborted_ = false, started_ = false, ended_ = false, quit_ = false;
    Nanos started_at_ = 0, ended_at_ = 0;
    std::string shown_;
    cli::TermKeys keys_;
    pc98::Ticker ticker_{machine_.clock(), 10 * pc98::kMillisecond, &WatchingUser::OnLook, this};
};

// Whether the menu a host prints `pause` after its sender ended reaches
// TERM, or goes into BKR's ring, which is given up when BKR lets the line
// go. A 2 KB download at 38400 bps, in free time.
bool MenuShown(char code, bool cancel, Nanos pause) {
    Folder dir;
    const std::unique_ptr<peers::Peer> sender = Sender(code, RandomData(cancel ? 400000 : 2048));
    PausingHost host(*sender, pause);
    peers::InProcessCable cable(host);
    pc98::MachineConfig config;
    config.bit_rate = 38400;
    pc98::Machine machine(config);
    SetUp(machine, cable, dir.path(), g_program);
    pc98::Foreground fg(machine);
    fg.Run("BKR C:\\");
    bool saw_menu;
    {
        WatchingUser user(machine, code, cancel);
        fg.Run("TERM");
        saw_menu = user.saw_menu();
    }
    fg.Run("BKR -R");
    std::string error;
    machine.Plug(0, nullptr, error);
    return saw_menu;
}

// The shortest pause, in steps of 10 ms, after which the host's menu
// reaches TERM: how long BKR keeps the line after the sender has ended.
double LineGivenBack(char code, bool cancel) {
    for (Nanos pause = 0; pause <= 5 * kSecond; pause += 10 * pc98::kMillisecond) {
        if (MenuShown(code, cancel, pause)) return static_cast<double>(pause) / kSecond;
    }
    return -1;
}

void PrintLineGivenBack() {
    const double z = LineGivenBack('Z', false);
    const double t = LineGivenBack('T', false);
    const double cancelled = LineGivenBack('Z', true);
    std::printf("text a host sends after its sender ended reaches TERM from (in-process, free, 38400 bps, virtual, "
                "10 ms steps): ZModem %.2f s, YMODEM batch %.2f s, ZModem cancelled by TERM's abort %.2f s\n",
                z, t, cancelled);
}

// What counting x86 instructions exactly costs, on a loop of four
// instructions: Unicorn without a count, the core's count at the start of
// each translated block, and a hook on every instruction (which is what
// Unicorn's own `count` argument installs).
void CountingCost() {
    constexpr uint32_t kPasses = 10'000'000;
    constexpr uint64_t kInstructions = 4ull * kPasses + 2;
    const uint8_t loop[] = {
        0x66, 0xB9, kPasses & 0xFF, (kPasses >> 8) & 0xFF, (kPasses >> 16) & 0xFF, kPasses >> 24,  // mov ecx, N
        0x01, 0xD8,        // again: add ax, bx
        0x43,              //        inc bx
        0x66, 0x49,        //        dec ecx
        0x75, 0xF9,        //        jnz again
        0xF4,              // hlt
    };
    constexpr uint32_t kAt = 0x10000;
    std::vector<uint8_t> memory(pc98::Memory::kSize);
    std::copy(std::begin(loop), std::end(loop), memory.begin() + kAt);
    auto rate = [](double seconds) { return static_cast<double>(kInstructions) / seconds / 1e6; };
    auto seconds_since = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    };

    auto raw = [&](bool hook_each) {
        uc_engine* uc = nullptr;
        uc_open(UC_ARCH_X86, UC_MODE_16, &uc);
        uc_mem_map_ptr(uc, 0, pc98::Memory::kSize, UC_PROT_ALL, memory.data());
        uint64_t counted = 0;
        uc_hook hook;
        if (hook_each) {
            uc_hook_add(uc, &hook, UC_HOOK_CODE,
                        reinterpret_cast<void*>(+[](uc_engine*, uint64_t, uint32_t, void* n) {
                            ++*static_cast<uint64_t*>(n);
                        }),
                        &counted, 1, 0);
        }
        uint16_t cs = kAt >> 4;
        uc_reg_write(uc, UC_X86_REG_CS, &cs);
        const auto t = std::chrono::steady_clock::now();
        uc_emu_start(uc, kAt, UINT64_MAX, 0, 0);
        const double s = seconds_since(t);
        uc_close(uc);
        return s;
    };
    struct NoPorts : pc98::x86::PortHandler {
        uint8_t PortIn(uint16_t) override { return 0xFF; }
        void PortOut(uint16_t, uint8_t) override {}
    } ports;
    pc98::x86::Engine engine(memory.data(), pc98::Memory::kSize, ports);
    engine.SetExecutable(kAt, kAt + pc98::x86::Engine::kPageSize, true);
    pc98::x86::Registers r;
    r.cs = kAt >> 4;
    engine.Write(r);
    const auto t = std::chrono::steady_clock::now();
    while (engine.Run(UINT64_MAX / 2, false).kind == pc98::x86::StopKind::Slice) {
    }
    const double core = seconds_since(t);
    std::printf("x86 instruction counting, %.0f M instructions of a 4-instruction loop: without a count %.0f M/s; "
                "the core's count at each block %.0f M/s (counted %s); a hook at each instruction %.0f M/s\n",
                kInstructions / 1e6, rate(raw(false)), rate(core),
                engine.executed() == kInstructions ? "exactly" : "WRONG", rate(raw(true)));
}

// What an x86 BKR's instructions cost a 16 MHz 386 at the clocks the core
// charges them (IN and OUT included): the share of the byte time it spends
// in BKR.
void X86Load(const Result& exe, const Result& builtin) {
    const char* note = exe.disk_model ? ", disk model" : exe.bps > kPc98LineBps ? " (beyond the 8251A's rating)" : "";
    if (!exe.intact) {
        std::printf("  %6u bps%s: %s\n", exe.bps, note, exe.Failure().c_str());
        return;
    }
    const auto bytes = static_cast<double>(exe.file_bytes);
    const double per_byte = static_cast<double>(exe.x86_instructions) / bytes;
    const double clocks_per_byte = static_cast<double>(exe.x86_clocks) / bytes;
    const double byte_us = 10e6 / exe.bps;
    const double busy_us = clocks_per_byte / (pc98::x86::Core::kClockHz / 1e6);
    std::printf("  %6u bps%s: efficiency %.2f%%, %+.2f points from the built-in BKR's %.2f%%; %.0f x86 instructions, "
                "%.0f clocks per received byte; load %.1f%% (%.1f of the %.1f us byte time); 8251 overruns %llu\n",
                exe.bps, note, 100 * exe.efficiency(), 100 * (exe.efficiency() - builtin.efficiency()),
                100 * builtin.efficiency(), per_byte, clocks_per_byte, 100 * busy_us / byte_us, busy_us, byte_us,
                static_cast<unsigned long long>(exe.overruns));
}

long PeakMemoryKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// One download as a user runs it: bkr98 (beside this program) receives
// `bytes` from sz -b with `program` as BKR. Its peak resident memory, or
// -1 if it did not deliver the file.
long DownloadPeakKb(const char* program, std::size_t bytes, uint32_t bps, double pace) {
    Folder src, dst;
    const std::string data = RandomData(bytes);
    {
        std::ofstream out(src.path() + "/bench.bin", std::ios::binary);
        out << data;
    }
    const std::string bkr98 = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bkr98";
    const std::string exe = std::filesystem::absolute(program);  // the child works in `src`
    const std::string speed = std::to_string(bps), paced = std::to_string(pace);
    const pid_t pid = fork();
    if (pid == 0) {
        // Its log line is no figure of the bench.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        if (chdir(src.path().c_str()) == 0) {
            execl(bkr98.c_str(), "bkr98", "receive", "zmodem", "--program", exe.c_str(), "--speed", speed.c_str(),
                  "--pace", paced.c_str(), "-q", "--dir", dst.path().c_str(), "--line", "exec:sz -q -b bench.bin",
                  static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    int status = 0;
    rusage u{};
    if (pid < 0 || wait4(pid, &status, 0, &u) != pid) return -1;
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && ReadFile(dst.path() + "/BENCH.BIN") == data;
    return ok ? u.ru_maxrss : -1;
}

void Row(const Result& r) {
    if (!r.intact) {
        std::printf("| %-46s | %6u | %8llu | %s |\n", r.what.c_str(), r.bps,
                    static_cast<unsigned long long>(r.file_bytes), r.Failure().c_str());
        return;
    }
    std::printf("| %-46s | %6u | %8llu | %7.2f%% | %7.2f%% | %7.2f%% | %8.1f | %s |\n", r.what.c_str(), r.bps,
                static_cast<unsigned long long>(r.file_bytes), 100 * r.efficiency(), 100 * r.wire_limit(),
                r.wire_limit() > 0 ? 100 * r.efficiency() / r.wire_limit() : 0.0,
                static_cast<double>(r.virtual_ns) / kSecond, r.intact ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv) {
    for (;;) {
        if (argc >= 3 && std::string(argv[1]) == "--program") {
            g_program = argv[2];
        } else if (argc >= 3 && std::string(argv[1]) == "--exe") {
            g_exe = argv[2];
        } else {
            break;
        }
        argc -= 2;
        argv += 2;
    }
    if (argc == 5 && std::string(argv[1]) == "--sz") {
        Row(PacedSzRun(static_cast<uint32_t>(std::atol(argv[2])), static_cast<std::size_t>(std::atol(argv[3])),
                       std::atof(argv[4])));
        return 0;
    }
    if ((argc == 4 || (argc == 5 && std::string(argv[4]) == "--disk-model")) && std::string(argv[1]) == "--free") {
        const uint32_t bps = static_cast<uint32_t>(std::atol(argv[2]));
        const auto bytes = static_cast<std::size_t>(std::atol(argv[3]));
        const bool disk_model = argc == 5;
        const Result r = FreeRun(bps, bytes, disk_model);
        Row(r);
        if (g_exe) X86Load(FreeRun(bps, bytes, disk_model, 'Z', g_exe), r);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--line-back") {
        PrintLineGivenBack();
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--workload") {
        const Result r = FreeRun(115200, static_cast<std::size_t>(std::atol(argv[2])), false);
        return r.intact ? 0 : 1;
    }
    const bool with_sz = access("/usr/bin/sz", X_OK) == 0;

    std::printf("| %-46s | %6s | %8s | %8s | %8s | %8s | %8s | %s |\n", "download", "bps", "bytes",
                "effic.", "wire lim", "of limit", "virt. s", "intact");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(48, '-').c_str(), std::string(8, '-').c_str(),
                std::string(10, '-').c_str(), std::string(10, '-').c_str(), std::string(10, '-').c_str(),
                std::string(10, '-').c_str(), std::string(10, '-').c_str(), std::string(8, '-').c_str());
    // A download has a fixed cost of about a second of virtual time (the
    // start delay, the first turn-around, the closing ZFIN exchange, each
    // waiting whole scheduler slices): at 115200 bps a 2 MB file keeps it
    // under 1%; the 1 MB row shows it.
    if (with_sz) {
        Row(PacedSzRun(9600, 256 * 1024, 16));
        Row(PacedSzRun(38400, 1024 * 1024, 8));
        Row(PacedSzRun(115200, 2 * 1024 * 1024, 8));
    }
    std::vector<Result> builtin_rows;
    for (uint32_t bps : {9600u, 38400u, 115200u}) {
        builtin_rows.push_back(FreeRun(bps, 1024 * 1024, false));
        Row(builtin_rows.back());
    }
    // BKR.EXE at the PC-98's line speeds, one speed beyond them, and with
    // the disk model's writes going on; each beside the built-in BKR's
    // download of the same file at the same speed.
    std::vector<std::pair<Result, Result>> exe_rows;
    if (g_exe) {
        auto builtin_at = [&](uint32_t bps, bool disk_model) {
            if (!disk_model) {
                for (const Result& r : builtin_rows)
                    if (r.bps == bps) return r;
            }
            return FreeRun(bps, 1024 * 1024, disk_model);
        };
        for (uint32_t bps : {9600u, 19200u, 38400u, kBeyondRatingBps})
            exe_rows.push_back({FreeRun(bps, 1024 * 1024, false, 'Z', g_exe), builtin_at(bps, false)});
        exe_rows.push_back({FreeRun(38400, 1024 * 1024, true, 'Z', g_exe), builtin_at(38400, true)});
    }
    for (const auto& [exe, builtin] : exe_rows) Row(exe);
    Row(FreeRun(115200, 2 * 1024 * 1024, false));
    Row(FreeRun(115200, 1024 * 1024, true));
    // The other protocols wait for an answer after every block or window,
    // and each answer waits for the task's next slice.
    for (char code : {'K', 'T', 'V'}) {
        for (uint32_t bps : {9600u, 38400u, 115200u}) Row(FreeRun(bps, 1024 * 1024, false, code));
    }

    Result speed = FreeRun(115200, 1024 * 1024, false);
    for (int run = 1; run < kSpeedRuns; ++run) {
        const Result r = FreeRun(115200, 1024 * 1024, false);
        if (r.wall_seconds < speed.wall_seconds) speed = r;
    }
    std::printf("\nfree-mode speed (1 MB ZModem at 115200 bps, the fastest of %d runs): %.1f virtual s in %.3f wall s = %.0fx real time\n",
                kSpeedRuns, static_cast<double>(speed.virtual_ns) / kSecond, speed.wall_seconds,
                static_cast<double>(speed.virtual_ns) / kSecond / speed.wall_seconds);
    if (g_program) {
        std::printf("x86 instructions per received byte (%s, 1 MB ZModem at 115200 bps, free): %.0f\n", g_program,
                    static_cast<double>(speed.x86_instructions) / static_cast<double>(speed.file_bytes));
    }
    if (!exe_rows.empty()) {
        std::printf("%s on the x86 core, 1 MB ZModem in-process, free; the load on a 16 MHz 386 by its clocks in "
                    "real mode, IN and OUT included, as the share of the byte time spent in BKR:\n",
                    g_exe);
        for (const auto& [exe, builtin] : exe_rows) X86Load(exe, builtin);
    }
    PrintLineGivenBack();
    CountingCost();
    std::printf("resident image data: %zu bytes, plus the %d-byte ReceiveBuffer on its heap; task stack %zu KB reserved\n",
                sizeof(bkr::ResidentImage), bkr::kReceiveBufferSize, platform::kTaskStackBytes / 1024);
    std::printf("host process peak memory: %ld KB\n", PeakMemoryKb());
    if (g_exe && with_sz) {
        constexpr std::size_t kBytes = 300 * 1024;
        const long peak = DownloadPeakKb(g_exe, kBytes, 38400, 8);
        std::printf("peak memory of one bkr98 receive zmodem --program %s (%zu KB at 38400 bps, sz -b, paced x8): ",
                    g_exe, kBytes / 1024);
        if (peak < 0) {
            std::printf("the download failed\n");
        } else {
            std::printf("%ld KB\n", peak);
        }
    }
    return 0;
}
