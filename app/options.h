// The command line of bkr98: a subcommand, its operands and options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
    std::string command;
    std::vector<std::string> operands;

    // The machine and its line.
    std::string line;              // --line CABLE
    uint32_t speed = 38400;        // --speed BPS
    int channel = 0;               // --channel 0|1|2
    std::optional<double> pace;    // --pace N: paced at N times the wall clock
    bool free_time = false;        // --free
    std::string faults;            // --faults LIST, a fault plan
    bool force_carrier = false;    // --carrier
    bool trace = false;            // --trace
    bool quiet = false;            // -q

    // receive
    std::string dir = "./downloads";      // --dir DIR
    std::optional<std::string> host;      // --host NAME
    std::optional<std::string> name;      // --name NAME
    std::optional<int> van_limit;         // --van-limit N
    std::optional<double> limit_seconds;  // --limit DURATION

    // The C: drive's disk.
    std::optional<uint64_t> disk_free;     // --disk-free BYTES
    bool write_protect = false;            // --write-protect
    std::optional<double> disk_latency;    // --disk-latency DURATION, seconds a BIOS call
    std::optional<uint64_t> disk_rate;     // --disk-rate BYTES_PER_SECOND
};

// Parses argv; on failure returns nullopt with a message in `error`.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);

}  // namespace app
