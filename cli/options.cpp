#include "cli/options.h"

#include <cstdlib>

#include "cli/commands.h"
#include "cli/parse.h"

namespace cli {

namespace {

constexpr unsigned kLine = kForReceive | kForScript | kForTerm;
constexpr unsigned kSession = kForReceive | kForTerm;
constexpr unsigned kAll = kForReceive | kForScript | kForQvSend | kForTerm | kForHelp | kForNoCommand;

template <class T>
bool StoreNumber(const std::string& v, long low, long high, std::optional<T>& out) {
    auto n = ParseNumber(v, low, high);
    if (!n) return false;
    out = static_cast<T>(*n);
    return true;
}

bool StoreSeconds(const std::string& v, std::optional<double>& out) {
    auto d = ParseDuration(v);
    if (!d) return false;
    out = static_cast<double>(*d) / 1e9;
    return true;
}

bool StoreLine(Options& o, const std::string& v) {
    o.line = v;
    return !v.empty();
}

bool StoreName(Options& o, const std::string& v) {
    o.name = v;
    return true;
}

bool StoreQuiet(Options& o, const std::string&) { return o.quiet = true; }
bool StoreVerbose(Options& o, const std::string&) { return o.verbose = true; }

bool StorePace(Options& o, const std::string& v) {
    char* end = nullptr;
    const double p = std::strtod(v.c_str(), &end);
    if (!end || *end || !(p > 0) || p > 1000) return false;
    o.pace = p;
    return true;
}
constexpr const char* kPaceProblem = "a multiple of the wall clock, above 0 and at most 1000";

// A row per option and the commands it is for; an option whose help
// differs between commands has a row for each.
const OptionSpec kOptions[] = {
    {"--line", nullptr, "CABLE", "the serial line: exec:COMMAND, pty, tcp:HOST:PORT, telnet:HOST:PORT, listen:[HOST:]PORT, serial:DEVICE",
     "required", kSession, &StoreLine, "a cable such as exec:sz FILE"},
    {"--line", nullptr, "CABLE", "a serial line plugged into --channel, as for receive", "none", kForScript,
     &StoreLine, "a cable such as exec:sz FILE"},
    {"--dir", nullptr, "DIR", "host folder mounted as C:, the download directory; created if missing",
     "./downloads", kSession,
     [](Options& o, const std::string& v) { o.dir = v; return !v.empty(); }, "a folder"},
    {"--speed", nullptr, "BPS", "line speed in bits per second; one byte is ten bit times", "38400", kLine,
     [](Options& o, const std::string& v) {
         auto n = ParseNumber(v, 50, 1'000'000);
         if (n) o.speed = static_cast<uint32_t>(*n);
         return n.has_value();
     },
     "bits per second, 50 to 1000000"},
    {"--channel", nullptr, "0|1|2", "RS-232C channel: 0 internal, 1 and 2 extension boards", "0", kLine,
     [](Options& o, const std::string& v) {
         auto n = ParseNumber(v, 0, 2);
         if (n) o.channel = static_cast<int>(*n);
         return n.has_value();
     },
     "0, 1 or 2"},
    {"--host", nullptr, "NAME", "remote host name for the log (request N)", "[Unknown] and nine blanks",
     kSession, [](Options& o, const std::string& v) { o.host = v; return true; }, ""},
    {"--name", nullptr, "NAME", "the file name for xmodem and xmodem-1k (request X or K)",
     "required for x and k", kForReceive, &StoreName, ""},
    {"--name", nullptr, "NAME", "the name announced, in Shift-JIS on the line", "FILE's base name",
     kForQvSend, &StoreName, ""},
    {"--van-limit", nullptr, "N", "Quick Van parameter limit (request W)", "18", kSession,
     [](Options& o, const std::string& v) { return StoreNumber(v, 0, 255, o.van_limit); }, "0 to 255"},
    {"--pace", nullptr, "N", "paced time at N times the wall clock (N > 0)", "1", kSession, &StorePace,
     kPaceProblem},
    {"--pace", nullptr, "N", "paced time at N times the wall clock (N > 0)",
     "free time, jumping from event to event; 1 with --line", kForScript, &StorePace, kPaceProblem},
    {"--limit", nullptr, "DURATION",
     "give up after this much virtual time (also while waiting for the line to connect)", "none",
     kForReceive, [](Options& o, const std::string& v) { return StoreSeconds(v, o.limit_seconds); },
     "a duration such as 90s or 10m"},
    {"--stall", nullptr, "DURATION",
     "ask BKR to stop (request R) once nothing it accepts has arrived for this long; 0: never", "2m",
     kForReceive,
     [](Options& o, const std::string& v) {
         std::optional<double> d;
         if (!StoreSeconds(v, d)) return false;
         o.stall_seconds = *d;
         return true;
     },
     "a duration such as 30s or 5m, or 0"},
    {"--program", nullptr, "FILE", "run this MS-DOS program (an MZ .EXE such as build/dos/BKR.EXE) as BKR, on the x86 core",
     "the built-in BKR", kLine, [](Options& o, const std::string& v) { o.program = v; return !v.empty(); },
     "a file name"},
    {"--term", nullptr, "FILE", "run this MS-DOS program (an MZ .EXE such as build/dos/TERM.EXE) as TERM, on the x86 core",
     "the built-in TERM", kForTerm, [](Options& o, const std::string& v) { o.term_program = v; return !v.empty(); },
     "a file name"},
    {"--log", nullptr, "FILE", "write the session's text to FILE as it came from the line (Shift-JIS, the host's escape sequences included)",
     "none", kForTerm, [](Options& o, const std::string& v) { o.log = v; return !v.empty(); }, "a file name"},
    {"--cpu", nullptr, "8086|v30|286|386", "the processor x86 programs run on",
     "386", kLine,
     [](Options& o, const std::string& v) {
         const auto p = pc98::x86::ParseProcessor(v);
         if (p) o.cpu = *p;
         return p.has_value();
     },
     "8086, v30, 286 or 386"},
    {"--faults", nullptr, "LIST", "damage the line with a fault plan (ber=RATE,drop=RATE,...; see the README)", "none", kLine,
     [](Options& o, const std::string& v) { o.faults = v; return !v.empty(); }, "a list such as ber=1e-5,seed=7"},
    {"--carrier", nullptr, nullptr, "force carrier detect on (a serial device without DCD)", "off", kLine,
     [](Options& o, const std::string&) { return o.force_carrier = true; }, ""},
    {"--disk-free", nullptr, "BYTES", "drive C: takes at most this many more bytes", "unlimited", kForReceive,
     [](Options& o, const std::string& v) { return StoreNumber(v, 0, 2'000'000'000, o.disk_free); },
     "bytes, 0 to 2000000000"},
    {"--write-protect", nullptr, nullptr, "drive C: is write-protected", "off", kForReceive,
     [](Options& o, const std::string&) { return o.write_protect = true; }, ""},
    {"--disk-latency", nullptr, "DURATION", "each disk BIOS call takes this long", "0", kLine,
     [](Options& o, const std::string& v) { return StoreSeconds(v, o.disk_latency); },
     "a duration such as 15ms"},
    {"--disk-rate", nullptr, "BYTES", "and transfers this many bytes a second", "unlimited", kLine,
     [](Options& o, const std::string& v) { return StoreNumber(v, 1, 2'000'000'000, o.disk_rate); },
     "bytes a second"},
    {"--screen", nullptr, "FILE.png", "write the simulated text screen as the download ended to FILE.png",
     "none", kForReceive, [](Options& o, const std::string& v) { o.screen = v; return !v.empty(); },
     "a file name"},
    {"--screen", nullptr, "FILE.png", "write the simulated text screen to FILE.png at each SIGUSR1 (kill -USR1), as a screenshot key would",
     "none", kForTerm, [](Options& o, const std::string& v) { o.screen = v; return !v.empty(); },
     "a file name"},
    {"--trace", nullptr, nullptr,
     "print the scheduler's switches, the vsync ticks, any 8251 mode other than 8N1 x16 and each INT 21h "
     "function the machine's DOS does not have, with virtual times, to stderr",
     "off", kLine,
     [](Options& o, const std::string&) { return o.trace = true; }, ""},
    {"--quiet", "-q", nullptr, "keep only the log lines and errors", "off", kForReceive, &StoreQuiet, ""},
    {"--quiet", "-q", nullptr, "say nothing on stderr", "off", kForQvSend, &StoreQuiet, ""},
    {"--verbose", "-v", nullptr,
     "say why a file was skipped or renamed; progress lines when stderr is not a terminal", "off",
     kForReceive, &StoreVerbose, ""},
    {"--verbose", "-v", nullptr, "say why a file was skipped or renamed", "off", kForTerm, &StoreVerbose, ""},
    {"--help", "-h", nullptr, "this help", "", kAll,
     [](Options& o, const std::string&) { return o.help = true; }, ""},
    {"--version", nullptr, nullptr, "the version", "", kAll,
     [](Options& o, const std::string&) { return o.version = true; }, ""},
};

bool Named(const OptionSpec& s, const std::string& word) { return word == s.name || (s.alias && word == s.alias); }

// The row of `word` for the commands in `bits`; null if it has none.
const OptionSpec* Find(const std::string& word, unsigned bits) {
    for (const OptionSpec& s : kOptions) {
        if (Named(s, word) && (s.commands & bits)) return &s;
    }
    return nullptr;
}

// "--name VALUE" or "--name=VALUE": the word, and where its value starts.
std::string WordOf(const std::string& arg, std::size_t& equals) {
    equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    return arg.substr(0, equals);
}

bool IsOption(const std::string& arg) { return arg.size() >= 2 && arg[0] == '-'; }

// The command word: the first argument that is neither an option nor an
// option's value.
std::string CommandWord(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!IsOption(arg)) return arg;
        std::size_t equals;
        const OptionSpec* spec = Find(WordOf(arg, equals), ~0u);
        if (spec && spec->value && equals == std::string::npos) ++i;
    }
    return {};
}

}  // namespace

std::span<const OptionSpec> OptionTable() { return kOptions; }

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error, std::string& command) {
    Options o;
    command = CommandWord(argc, argv);
    unsigned bit = kForNoCommand;
    if (!command.empty()) {
        const CommandSpec* c = FindCommand(command);
        if (!c) {
            error = "unknown command " + command;
            return std::nullopt;
        }
        bit = c->bit;
    }
    bool command_seen = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!IsOption(arg)) {
            if (command_seen) {
                o.operands.push_back(arg);
            } else {
                o.command = arg;
                command_seen = true;
            }
            continue;
        }
        std::size_t equals;
        const std::string word = WordOf(arg, equals);
        const OptionSpec* spec = Find(word, bit);
        if (!spec) {
            if (!Find(word, ~0u)) {
                error = "unknown option " + word;
            } else if (command.empty()) {
                error = word + " belongs to a command";
            } else {
                error = command + " takes no " + word;
            }
            return std::nullopt;
        }
        std::string value;
        if (spec->value) {
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                error = word + " needs a value (" + spec->value + ")";
                return std::nullopt;
            }
        } else if (equals != std::string::npos) {
            error = word + " takes no value";
            return std::nullopt;
        }
        if (!spec->store(o, value)) {
            error = word + ": " + spec->problem;
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace cli
