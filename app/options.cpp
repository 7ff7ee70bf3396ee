#include "app/options.h"

#include <cstdlib>
#include <cstring>

#include "app/parse.h"

namespace app {

namespace {

// "--name VALUE" or "--name=VALUE".
bool TakeValue(int argc, char** argv, int& i, const char* name, std::string& value) {
    const std::size_t n = std::strlen(name);
    if (std::strncmp(argv[i], name, n) != 0) return false;
    if (argv[i][n] == '=') {
        value = argv[i] + n + 1;
        return true;
    }
    if (argv[i][n] != '\0') return false;
    if (i + 1 >= argc) {
        value.clear();
        value.push_back('\0');  // marks a missing value
        return true;
    }
    value = argv[++i];
    return true;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string v;
        auto missing = [&](const char* what) {
            error = std::string(what) + " needs a value";
            return std::nullopt;
        };
        if (arg == "--trace") {
            o.trace = true;
        } else if (arg == "-q" || arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--free") {
            o.free_time = true;
        } else if (arg == "--carrier") {
            o.force_carrier = true;
        } else if (TakeValue(argc, argv, i, "--line", v)) {
            if (v == std::string(1, '\0')) return missing("--line");
            o.line = v;
        } else if (TakeValue(argc, argv, i, "--speed", v)) {
            auto n = ParseNumber(v, 50, 1'000'000);
            if (!n) {
                error = "--speed: bits per second, 50 to 1000000";
                return std::nullopt;
            }
            o.speed = static_cast<uint32_t>(*n);
        } else if (TakeValue(argc, argv, i, "--channel", v)) {
            auto n = ParseNumber(v, 0, 2);
            if (!n) {
                error = "--channel: 0, 1 or 2";
                return std::nullopt;
            }
            o.channel = static_cast<int>(*n);
        } else if (TakeValue(argc, argv, i, "--pace", v)) {
            char* end = nullptr;
            const double p = std::strtod(v.c_str(), &end);
            if (!end || *end || !(p > 0) || p > 1000) {
                error = "--pace: a multiple of the wall clock, above 0 and at most 1000";
                return std::nullopt;
            }
            o.pace = p;
        } else if (TakeValue(argc, argv, i, "--program", v)) {
            if (v == std::string(1, '\0') || v.empty()) return missing("--program");
            o.program = v;
        } else if (TakeValue(argc, argv, i, "--faults", v)) {
            if (v == std::string(1, '\0')) return missing("--faults");
            o.faults = v;
        } else if (TakeValue(argc, argv, i, "--dir", v)) {
            if (v == std::string(1, '\0') || v.empty()) return missing("--dir");
            o.dir = v;
        } else if (TakeValue(argc, argv, i, "--host", v)) {
            if (v == std::string(1, '\0')) return missing("--host");
            o.host = v;
        } else if (TakeValue(argc, argv, i, "--name", v)) {
            if (v == std::string(1, '\0')) return missing("--name");
            o.name = v;
        } else if (TakeValue(argc, argv, i, "--van-limit", v)) {
            auto n = ParseNumber(v, 0, 255);
            if (!n) {
                error = "--van-limit: 0 to 255";
                return std::nullopt;
            }
            o.van_limit = static_cast<int>(*n);
        } else if (TakeValue(argc, argv, i, "--limit", v)) {
            auto d = ParseDuration(v);
            if (!d) {
                error = "--limit: a duration such as 90s or 10m";
                return std::nullopt;
            }
            o.limit_seconds = static_cast<double>(*d) / 1e9;
        } else if (arg == "--write-protect") {
            o.write_protect = true;
        } else if (TakeValue(argc, argv, i, "--disk-free", v)) {
            auto n = ParseNumber(v, 0, 2'000'000'000);
            if (!n) {
                error = "--disk-free: bytes, 0 to 2000000000";
                return std::nullopt;
            }
            o.disk_free = static_cast<uint64_t>(*n);
        } else if (TakeValue(argc, argv, i, "--disk-latency", v)) {
            auto d = ParseDuration(v);
            if (!d) {
                error = "--disk-latency: a duration such as 15ms";
                return std::nullopt;
            }
            o.disk_latency = static_cast<double>(*d) / 1e9;
        } else if (TakeValue(argc, argv, i, "--disk-rate", v)) {
            auto n = ParseNumber(v, 1, 2'000'000'000);
            if (!n) {
                error = "--disk-rate: bytes a second";
                return std::nullopt;
            }
            o.disk_rate = static_cast<uint64_t>(*n);
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            error = "unknown option " + arg;
            return std::nullopt;
        } else if (o.command.empty()) {
            o.command = arg;
        } else {
            o.operands.push_back(arg);
        }
    }
    return o;
}

}  // namespace app
