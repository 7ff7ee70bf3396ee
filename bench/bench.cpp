// bkr98_bench: the figures of `make bench`, each measured in this run.
//
//   line efficiency: file bytes a second over the line's raw bytes a second
//   wire limit:      file bytes over the bytes the sender put on the line
//   free-mode speed: virtual seconds simulated per wall second
//
// `bkr98_bench --workload BYTES` runs one free-time ZModem download and
// prints nothing else; the bench script runs it under callgrind to count
// instructions per received byte.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/programs.h"
#include "kernel/resident_image.h"
#include "pc98/cables/cable_factory.h"
#include "pc98/foreground.h"
#include "pc98/machine.h"
#include "peers/in_process_cable.h"
#include "peers/zmodem_sender.h"

namespace {

using pc98::kSecond;
using pc98::Nanos;

struct Result {
    std::string what;
    uint32_t bps = 0;
    uint64_t file_bytes = 0;
    uint64_t line_bytes = 0;
    Nanos virtual_ns = 0;
    double wall_seconds = 0;
    bool intact = false;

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

// One ZModem download with BKR resident: the machine is set up, the cable
// plugged, and the time from the start request to the end is measured.
Result Download(pc98::Machine& machine, pc98::Cable& cable, const std::string& dir,
                const std::string& expected, const char* what, uint32_t bps) {
    Result r;
    r.what = what;
    r.bps = bps;
    r.file_bytes = expected.size();
    std::string error;
    machine.Plug(0, &cable, error);
    app::RegisterPrograms(machine);
    machine.dos().drives().Mount(2, dir);
    pc98::Foreground fg(machine);
    fg.Run("BKR C:\\");
    machine.dos().TakeConsoleOutput();
    while (!machine.channel(0).carrier()) {
        cable.Service();
        machine.IdleStep(machine.now() + pc98::kMillisecond);
    }
    const auto wall0 = std::chrono::steady_clock::now();
    const Nanos t0 = machine.now();
    fg.Request('Z');
    fg.IdleUntilDone(3600 * kSecond);
    r.virtual_ns = machine.now() - t0;
    r.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    r.line_bytes = machine.channel(0).bytes_received();
    r.intact = ReadFile(dir + "/BENCH.BIN") == expected;
    fg.Run("BKR -R");
    cable.Close();
    machine.Plug(0, nullptr, error);
    return r;
}

Result FreeRun(uint32_t bps, std::size_t bytes, bool disk_model) {
    Folder dir;
    const std::string data = RandomData(bytes);
    peers::ZmodemSender sender({peers::ZFile{"bench.bin", data, 981173106}});
    peers::InProcessCable cable(sender);
    pc98::MachineConfig config;
    config.bit_rate = bps;
    pc98::Machine machine(config);
    if (disk_model) {
        pc98::DiskTiming t;
        t.latency = 15 * pc98::kMillisecond;  // seek and rotation of a 1990s hard disk
        t.bytes_per_second = 600 * 1024;
        machine.SetDiskTiming(t);
    }
    char what[64];
    std::snprintf(what, sizeof what, "in-process sender, free%s, %zu KB", disk_model ? ", disk model" : "",
                  bytes / 1024);
    return Download(machine, cable, dir.path(), data, what, bps);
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
    char what[64];
    std::snprintf(what, sizeof what, "sz -b, paced x%g, %zu KB", pace, bytes / 1024);
    return Download(machine, *cable, dir.path(), data, what, bps);
}

long PeakMemoryKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void Row(const Result& r) {
    std::printf("| %-38s | %6u | %8llu | %7.2f%% | %7.2f%% | %7.2f%% | %8.1f | %s |\n", r.what.c_str(), r.bps,
                static_cast<unsigned long long>(r.file_bytes), 100 * r.efficiency(), 100 * r.wire_limit(),
                r.wire_limit() > 0 ? 100 * r.efficiency() / r.wire_limit() : 0.0,
                static_cast<double>(r.virtual_ns) / kSecond, r.intact ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--sz") {
        Row(PacedSzRun(static_cast<uint32_t>(std::atol(argv[2])), static_cast<std::size_t>(std::atol(argv[3])),
                       std::atof(argv[4])));
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--workload") {
        const Result r = FreeRun(115200, static_cast<std::size_t>(std::atol(argv[2])), false);
        return r.intact ? 0 : 1;
    }
    const bool with_sz = access("/usr/bin/sz", X_OK) == 0;

    std::printf("| %-38s | %6s | %8s | %8s | %8s | %8s | %8s | %s |\n", "ZModem download", "bps", "bytes",
                "effic.", "wire lim", "of limit", "virt. s", "intact");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(40, '-').c_str(), std::string(8, '-').c_str(),
                std::string(10, '-').c_str(), std::string(10, '-').c_str(), std::string(10, '-').c_str(),
                std::string(10, '-').c_str(), std::string(10, '-').c_str(), std::string(8, '-').c_str());
    // A download has a fixed cost of about a second of virtual time (the
    // start delay, the first turn-around, the closing ZFIN exchange, each
    // waiting whole scheduler slices): at 115200 bps a 2 MB file keeps it
    // under 1%; the 1 MB row shows it.
    if (with_sz) {
        Row(PacedSzRun(9600, 256 * 1024, 16));
        Row(PacedSzRun(38400, 512 * 1024, 8));
        Row(PacedSzRun(115200, 2 * 1024 * 1024, 8));
    }
    for (uint32_t bps : {9600u, 38400u, 115200u}) Row(FreeRun(bps, 1024 * 1024, false));
    Row(FreeRun(115200, 2 * 1024 * 1024, false));
    Row(FreeRun(115200, 1024 * 1024, true));

    const Result speed = FreeRun(115200, 1024 * 1024, false);
    std::printf("\nfree-mode speed (1 MB ZModem at 115200 bps): %.1f virtual s in %.3f wall s = %.0fx real time\n",
                static_cast<double>(speed.virtual_ns) / kSecond, speed.wall_seconds,
                static_cast<double>(speed.virtual_ns) / kSecond / speed.wall_seconds);
    std::printf("resident image data: %zu bytes, plus the %d-byte ReceiveBuffer on its heap; task stack %zu KB reserved\n",
                sizeof(bkr::ResidentImage), bkr::kReceiveBufferSize, platform::kTaskStackBytes / 1024);
    std::printf("host process peak memory: %ld KB\n", PeakMemoryKb());
    return 0;
}
