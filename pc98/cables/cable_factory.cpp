/*
 * Turns a user's text spec into an open cable: the known forms are tried in turn, and what follows
 * a matching prefix goes to the class that opens that kind. Network forms are first split into
 * host and port, and a failure there gets the form's name put in front of its message. A damaging
 * cable is made separately, around one that is already open.
 */
#include "pc98/cables/cable_factory.h"

#include "pc98/cables/exec_cable.h"
#include "pc98/cables/fault_cable.h"
#include "pc98/cables/listen_cable.h"
#include "pc98/cables/net_address.h"
#include "pc98/cables/pty_cable.h"
#include "pc98/cables/serial_cable.h"
#include "pc98/cables/tcp_cable.h"
#include "pc98/cables/telnet_cable.h"

namespace pc98::cables {

namespace {
// `rest` is written only on a match, so one string serves every test: "tcp:host:23" against "tcp:"
// leaves "host:23". A spec shorter than the prefix simply fails to match.
bool StartsWith(const std::string& s, const char* prefix, std::string& rest) {
    const std::string p(prefix);
    if (s.compare(0, p.size(), p) != 0) return false;
    rest = s.substr(p.size());
    return true;
}
}  // namespace

std::unique_ptr<Cable> MakeCable(const std::string& spec, const CableOptions& options,
                                 std::string& error) {
    std::string rest;
    std::string host;
    std::string port;
    if (StartsWith(spec, "exec:", rest)) return ExecCable::Start(rest, options, error);
    if (spec == "pty") return PtyCable::Open(options, error);
    if (StartsWith(spec, "tcp:", rest)) {
        if (!SplitHostPort(rest, /*host_optional=*/false, /*allow_zero=*/false, host, port, error)) {
            error = "tcp: " + error;
            return nullptr;
        }
        return TcpCable::Connect(host, port, error);
    }
    if (StartsWith(spec, "telnet:", rest)) {
        if (!SplitHostPort(rest, /*host_optional=*/false, /*allow_zero=*/false, host, port, error)) {
            error = "telnet: " + error;
            return nullptr;
        }
        return TelnetCable::Connect(host, port, error);
    }
    if (StartsWith(spec, "listen:", rest)) {
        // Unlike the two connecting forms, listening accepts a spec without a host and a port of
        // 0.
        if (!SplitHostPort(rest, /*host_optional=*/true, /*allow_zero=*/true, host, port, error)) {
            error = "listen: " + error;
            return nullptr;
        }
        return ListenCable::Listen(host, port, options.messages, error);
    }
    if (StartsWith(spec, "serial:", rest)) return SerialCable::Open(rest, options.bit_rate, error);
    error = "unknown line '" + spec +
            "' (exec:COMMAND, pty, tcp:HOST:PORT, telnet:HOST:PORT, listen:[HOST:]PORT or serial:DEVICE)";
    return nullptr;
}

std::unique_ptr<Cable> MakeFaultCable(std::unique_ptr<Cable> inner, const std::string& plan,
                                      std::string& error) {
    // FaultCable calls its inner cable without testing for null, so null has to stop here. This
    // overwrites `error`: report a MakeCable() failure before calling.
    if (!inner) {
        error = "no cable to damage";
        return nullptr;
    }
    const auto parsed = ParseFaultPlan(plan, error);
    if (!parsed) return nullptr;
    return std::make_unique<FaultCable>(std::move(inner), *parsed);
}

}  // namespace pc98::cables
