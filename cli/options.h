// The command line of bkr98: a subcommand, its operands and options. Every
// option is one row of a table (OptionTable) that both the parser and the
// help read, so a new option is one new row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc98/x86/processor.h"

namespace cli {

struct Options {
    std::string command;
    std::vector<std::string> operands;
    bool help = false;     // --help, -h
    bool version = false;  // --version

    // The machine and its line.
    std::string line;              // --line CABLE
    uint32_t speed = 38400;        // --speed BPS
    int channel = 0;               // --channel 0|1|2
    std::optional<double> pace;    // --pace N: paced at N times the wall clock
    std::string faults;            // --faults LIST, a fault plan
    bool force_carrier = false;    // --carrier
    bool trace = false;            // --trace
    std::string program;           // --program FILE: an x86 BKR in place of the built-in one
    pc98::x86::Processor cpu = pc98::x86::Processor::I386;  // --cpu: the x86 core's processor
    bool quiet = false;            // -q
    bool verbose = false;          // -v

    // receive and term
    std::string dir = "./downloads";      // --dir DIR
    std::optional<std::string> host;      // --host NAME
    std::optional<std::string> name;      // --name NAME
    std::optional<int> van_limit;         // --van-limit N
    std::optional<double> limit_seconds;  // --limit DURATION
    double stall_seconds = 120;           // --stall DURATION (0: never)
    std::optional<std::string> screen;    // --screen FILE.png

    // term
    std::optional<std::string> log;       // --log FILE
    std::string term_program;             // --term FILE: an x86 TERM in place of the built-in one

    // The C: drive's disk.
    std::optional<uint64_t> disk_free;     // --disk-free BYTES
    bool write_protect = false;            // --write-protect
    std::optional<double> disk_latency;    // --disk-latency DURATION, seconds a BIOS call
    std::optional<uint64_t> disk_rate;     // --disk-rate BYTES_PER_SECOND
};

// The subcommands an option belongs to (a bit set); each command of the
// command table (commands.h) has its bit.
inline constexpr unsigned kForReceive = 1;
inline constexpr unsigned kForScript = 2;
inline constexpr unsigned kForQvSend = 4;
inline constexpr unsigned kForTerm = 8;
inline constexpr unsigned kForHelp = 16;
inline constexpr unsigned kForNoCommand = 32;  // "bkr98 --version"

struct OptionSpec {
    const char* name;         // "--speed"
    const char* alias;        // "-q", or null
    const char* value;        // what follows it ("BPS"), or null for a switch
    const char* meaning;      // for the help
    const char* fallback;     // the default, as the help shows it
    unsigned commands;
    // Stores `value`; false when it is not valid (the caller then reports
    // `problem`, which says what is valid).
    bool (*store)(Options& o, const std::string& value);
    const char* problem;
};

std::span<const OptionSpec> OptionTable();

// Parses argv; on failure returns nullopt with a one-line message in
// `error`. An option that the command does not take is such a failure.
// The command found is left in `command` either way.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error, std::string& command);

}  // namespace cli
