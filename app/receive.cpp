#include "app/receive.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/console.h"
#include "app/programs.h"
#include "app/status_display.h"
#include "kernel/status_block.h"
#include "pc98/cables/cable_factory.h"
#include "pc98/cables/fault_cable.h"
#include "pc98/cp932.h"
#include "pc98/foreground.h"
#include "pc98/machine.h"

namespace app {

namespace {

constexpr int kExitCompleted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr pc98::Nanos kNoLimit = 365LL * 24 * 3600 * pc98::kSecond;
constexpr pc98::Nanos kChordHold = 200 * pc98::kMillisecond;

struct Protocol {
    const char* name;
    const char* letter;
    char code;
};
constexpr Protocol kProtocols[] = {
    {"zmodem", "z", 'Z'},      {"ymodem", "y", 'Y'},    {"ymodem-batch", "t", 'T'},
    {"xmodem", "x", 'X'},      {"xmodem-1k", "k", 'K'}, {"quickvan", "v", 'V'},
};

std::atomic<int> g_interrupts{0};
// Each Ctrl-C presses the abort chord; the third gives the terminal's Ctrl-C
// back, for a download that will not end.
void OnInterrupt(int) {
    if (g_interrupts.fetch_add(1) + 1 >= 3) {
        struct sigaction sa{};
        sa.sa_handler = SIG_DFL;
        sigaction(SIGINT, &sa, nullptr);
    }
}

std::string LogPath(pc98::Machine& m) {
    const std::string& root = m.dos().drives().Get(2)->root;
    auto e = m.dos().drives().Find(root, "DWLOG.BKR");
    return root + "/" + (e ? e->host_name : std::string("DWLOG.BKR"));
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The foreground's side of the wait: the status line, and Ctrl-C as the
// abort chord.
struct Waiting {
    pc98::Machine* machine;
    StatusDisplay* display;
    int chords = 0;
    pc98::Nanos release_at = 0;
};

void BetweenSlices(void* p) {
    auto* w = static_cast<Waiting*>(p);
    w->display->Refresh();
    const int pressed = g_interrupts.load();
    if (pressed > w->chords) {
        w->chords = pressed;
        w->machine->keyboard().Hold({pc98::Key::Shift, pc98::Key::Ctrl, pc98::Key::Grph});
        w->release_at = w->machine->now() + kChordHold;
    } else if (w->release_at && w->machine->now() >= w->release_at) {
        w->machine->keyboard().Hold({});
        w->release_at = 0;
    }
}

// Waits in real time until the cable has a peer, or the user gives up, or
// `limit` has passed.
bool WaitForCarrier(pc98::Machine& m, int channel, pc98::Cable& cable, double limit_seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_seconds);
    while (!m.channel(channel).carrier()) {
        if (g_interrupts.load() > 0 || std::chrono::steady_clock::now() > end) return false;
        cable.Service();
        if (m.channel(channel).carrier()) break;
        pollfd p{cable.PollFd(), POLLIN, 0};
        poll(&p, p.fd >= 0 ? 1 : 0, 100);
    }
    return true;
}

}  // namespace

int ReceiveCommand(const Options& o) {
    auto fail_usage = [](const std::string& what) {
        std::fprintf(stderr, "bkr98 receive: %s\n", what.c_str());
        return kExitUsage;
    };
    if (o.operands.size() != 1) return fail_usage("which protocol? zmodem, ymodem, ymodem-batch, xmodem, xmodem-1k or quickvan");
    const Protocol* protocol = nullptr;
    for (const Protocol& p : kProtocols) {
        if (o.operands[0] == p.name || o.operands[0] == p.letter) protocol = &p;
    }
    if (!protocol) return fail_usage("unknown protocol " + o.operands[0]);
    const bool needs_name = protocol->code == 'X' || protocol->code == 'K';
    if (needs_name && !o.name) return fail_usage(std::string(protocol->name) + " needs --name NAME");
    if (o.line.empty()) return fail_usage("--line CABLE is required");
    if (o.free_time) return fail_usage("--free: a cable to the outside world needs paced time");

    auto to_cp932 = [&](const std::string& s, std::string& out, const char* what) {
        auto c = pc98::Utf8ToCp932(s);
        if (!c) {
            std::fprintf(stderr, "bkr98 receive: %s has characters Shift-JIS does not have\n", what);
            return false;
        }
        out = *c;
        return true;
    };
    std::string host, name;
    if (o.host && !to_cp932(*o.host, host, "--host")) return kExitUsage;
    if (o.name && !to_cp932(*o.name, name, "--name")) return kExitUsage;

    pc98::MachineConfig config;
    config.time_mode = pc98::TimeMode::Paced;
    config.pace = o.pace.value_or(1.0);
    config.bit_rate = o.speed;
    config.trace = o.trace ? stderr : nullptr;
    pc98::Machine machine(config);
    RegisterPrograms(machine);
    std::string error;
    if (!o.program.empty() && !UseBkrProgram(machine, o.program, error)) return fail_usage(error);
    if (!machine.dos().drives().Mount(2, o.dir)) return fail_usage("cannot use the folder " + o.dir);
    pc98::dos::Drive* drive = machine.dos().drives().Get(2);
    drive->free_bytes = o.disk_free;
    drive->write_protected = o.write_protect;
    pc98::DiskTiming disk;
    disk.latency = static_cast<pc98::Nanos>(o.disk_latency.value_or(0) * 1e9);
    disk.bytes_per_second = o.disk_rate.value_or(0);
    machine.SetDiskTiming(disk);

    pc98::cables::CableOptions cable_options;
    cable_options.bit_rate = o.speed;
    std::unique_ptr<pc98::Cable> cable = pc98::cables::MakeCable(o.line, cable_options, error);
    if (cable && !o.faults.empty()) cable = pc98::cables::MakeFaultCable(std::move(cable), o.faults, error);
    if (!cable) return fail_usage(error);
    if (!machine.Plug(o.channel, cable.get(), error)) return fail_usage(error);
    machine.channel(o.channel).ForceCarrier(o.force_carrier);

    struct sigaction sa{};
    sa.sa_handler = &OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);

    std::FILE* console = o.quiet ? nullptr : stderr;
    auto flush_console = [&] {
        if (console) {
            FlushConsole(machine, console);
        } else {
            machine.dos().TakeConsoleOutput();
        }
    };
    pc98::Foreground fg(machine);
    fg.Run("BKR -" + std::to_string(o.channel) + " C:\\");
    flush_console();
    X86BkrWatch watch(machine);
    watch.Update();
    const bkr::StatusBlock* status = ResidentStatus(machine);
    if (!status) {
        std::fprintf(stderr, "bkr98 receive: BKR did not stay resident\n");
        return kExitFailed;
    }

    int result = kExitFailed;
    const double wall_limit = o.limit_seconds ? *o.limit_seconds / config.pace : 1e9;
    if (WaitForCarrier(machine, o.channel, *cable, wall_limit)) {
        if (o.host) fg.Request('N', host);
        if (o.van_limit) fg.Request('W', {}, static_cast<uint8_t>(*o.van_limit));
        const std::string log_path = LogPath(machine);
        const std::string log_before = ReadAll(log_path);

        fg.Request(static_cast<uint8_t>(protocol->code), needs_name ? name : std::string());
        StatusDisplay display(machine, stderr, !o.quiet);
        Waiting waiting{&machine, &display};
        const pc98::Nanos limit =
            o.limit_seconds ? static_cast<pc98::Nanos>(*o.limit_seconds * 1e9) : kNoLimit;
        const bool done = fg.IdleUntilDone(limit, &BetweenSlices, &waiting);
        display.Refresh();
        display.Finish();
        if (!done) std::fprintf(stderr, "bkr98 receive: the download did not end within the limit\n");

        // The lines the download added to the log.
        const std::string log_after = ReadAll(LogPath(machine));
        std::size_t from = 0;
        while (from < log_before.size() && from < log_after.size() && log_before[from] == log_after[from])
            ++from;
        while (from > 0 && log_after[from - 1] != '\n') --from;
        const std::string lines = pc98::Cp932ToUtf8Lossy(log_after.substr(from));
        std::fwrite(lines.data(), 1, lines.size(), stdout);
        std::fflush(stdout);
        if (done && status->Outcome == static_cast<uint8_t>(bkr::DownloadOutcome::Completed))
            result = kExitCompleted;
    } else {
        std::fprintf(stderr, "bkr98 receive: the line was not connected\n");
    }

    if (!machine.dos().residents().empty() && fg.BusyQuery() == 0) fg.Run("BKR -R");
    flush_console();
    if (auto* faults = dynamic_cast<pc98::cables::FaultCable*>(cable.get()))
        std::fprintf(stderr, "bkr98 receive: faults: %s\n", faults->Summary().c_str());
    cable->Close();
    machine.Plug(o.channel, nullptr, error);
    return result;
}

}  // namespace app
