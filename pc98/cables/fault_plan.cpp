#include "pc98/cables/fault_plan.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace pc98::cables {

namespace {

bool ParseRate(const std::string& name, const std::string& value, double& rate, std::string& error) {
    char* end = nullptr;
    errno = 0;
    const double r = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(r) || r < 0 || r > 1) {
        error = "bad rate for " + name + ": '" + value + "' (a probability from 0 to 1)";
        return false;
    }
    rate = r;
    return true;
}

bool ParseCount(const std::string& name, const std::string& value, uint64_t max, uint64_t& n,
                std::string& error) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(value.c_str(), &end, 10);
    if (value.empty() || value[0] == '-' || *end != '\0' || errno != 0 || v > max) {
        error = "bad number for " + name + ": '" + value + "'";
        return false;
    }
    n = v;
    return true;
}

bool ParseItem(const std::string& item, FaultPlan& plan, std::string& error) {
    const auto eq = item.find('=');
    const std::string name = item.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    if (name == "ignore-rts" && eq == std::string::npos) {
        plan.ignore_rts = true;
        return true;
    }
    if (eq == std::string::npos) {
        error = "unknown fault '" + item + "'";
        return false;
    }
    if (name == "ber") return ParseRate(name, value, plan.bit_error_rate, error);
    if (name == "drop") return ParseRate(name, value, plan.drop_rate, error);
    if (name == "insert") return ParseRate(name, value, plan.insert_rate, error);
    if (name == "dup") return ParseRate(name, value, plan.duplicate_rate, error);
    if (name == "burst") {
        const auto slash = value.find('/');
        uint64_t length = 0;
        if (slash == std::string::npos) {
            error = "burst needs RATE/LENGTH, not '" + value + "'";
            return false;
        }
        if (!ParseRate(name, value.substr(0, slash), plan.burst_rate, error) ||
            !ParseCount("burst length", value.substr(slash + 1), 65535, length, error)) {
            return false;
        }
        if (length == 0) {
            error = "burst length must be at least 1";
            return false;
        }
        plan.burst_length = static_cast<uint32_t>(length);
        return true;
    }
    if (name == "dir") {
        if (value == "rx" || value == "tx" || value == "both") {
            plan.rx = value != "tx";
            plan.tx = value != "rx";
            return true;
        }
        error = "bad direction '" + value + "' (rx, tx or both)";
        return false;
    }
    if (name == "seed") return ParseCount(name, value, UINT64_MAX, plan.seed, error);
    if (name == "cts-off") {
        plan.cts_off = true;
        if (!ParseCount(name, value, UINT64_MAX, plan.cts_off_after, error)) return false;
        // CTS drops as the Nth byte arrives, so no byte would ever drop it at 0.
        if (plan.cts_off_after == 0) {
            error = "cts-off must be at least 1 (the bytes before CTS drops)";
            return false;
        }
        return true;
    }
    error = "unknown fault '" + name + "'";
    return false;
}

}  // namespace

std::optional<FaultPlan> ParseFaultPlan(const std::string& text, std::string& error) {
    FaultPlan plan;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        const std::string item = text.substr(start, comma - start);
        if (!item.empty() && !ParseItem(item, plan, error)) return std::nullopt;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return plan;
}

}  // namespace pc98::cables
