#include "cli/outcome.h"

#include <signal.h>

#include "cli/exit_status.h"
#include "cli/status_reader.h"
#include "pc98/cp932.h"
#include "platform/dos.h"

namespace cli {

namespace {

using bkr::DownloadOutcome;
using bkr::EndReason;
using bkr::RefusalKind;

std::string Cancelled(int signal) {
    switch (signal) {
        case SIGINT: return "cancelled by Ctrl-C";
        case SIGTERM: return "cancelled by SIGTERM";
        case SIGHUP: return "cancelled by SIGHUP (the terminal went away)";
        default: return "cancelled by the abort chord (SHIFT+CTRL+GRPH) or request R";
    }
}

// The DOS error codes a file operation of BKR's can end with.
std::string DosError(uint8_t code) {
    std::string text;
    switch (code) {
        case platform::kDosFileNotFound: text = "file not found"; break;
        case platform::kDosPathNotFound: text = "path not found"; break;
        case platform::kDosNoHandles: text = "too many open files"; break;
        case platform::kDosAccessDenied: text = "access denied"; break;
        case platform::kDosBadHandle: text = "invalid handle"; break;
        default: text = "error"; break;
    }
    return "DOS error " + std::to_string(code) + ", " + text;
}

std::string Refusal(const bkr::StatusBlock& s) {
    const std::string name = pc98::Cp932ToUtf8Lossy(BlockText(s.StoredName, sizeof s.StoredName));
    const std::string file = name.empty() ? "the file" : name;
    switch (static_cast<RefusalKind>(s.Detail)) {
        case RefusalKind::Exists:
            return "refused by the receiver: " + file +
                   " exists and is not smaller than the file announced";
        case RefusalKind::UnsafeName:
            return "refused by the receiver: the name " + (name.empty() ? std::string("sent") : name) +
                   " would leave the folder or overwrite the log";
        case RefusalKind::CannotCreate:
            return "refused by the receiver: " + file + " cannot be created";
        case RefusalKind::NoFreeName:
            return "refused by the receiver: no name is free for " + file + " (NAME~1 to ~9999999 are taken)";
        default:
            return "refused by the receiver";
    }
}

std::string DiskTrouble(EndReason reason, uint8_t detail) {
    switch (reason) {
        case EndReason::DiskFull: return "the disk is full";
        case EndReason::WriteProtected: return "the disk is write-protected";
        case EndReason::WriteFailed: return DosError(detail);
        default: return {};
    }
}

// BKR's own word on why, or empty.
std::string ReasonOf(const bkr::StatusBlock& s, const HostView& host) {
    switch (static_cast<EndReason>(s.Reason)) {
        case EndReason::SenderCancelled: return "the sender cancelled";
        case EndReason::Aborted: return host.stopped.empty() ? Cancelled(host.cancel_signal) : host.stopped;
        case EndReason::CarrierLost: return "the far end hung up";
        case EndReason::DiskFull:
        case EndReason::WriteProtected: return DiskTrouble(static_cast<EndReason>(s.Reason), s.Detail);
        case EndReason::WriteFailed: return "a file could not be written (" + DosError(s.Detail) + ")";
        case EndReason::Refused: return Refusal(s);
        case EndReason::TooManyErrors: return "too many errors: the line is too bad, or the sender stopped answering";
        case EndReason::ProtocolError: return "the sender broke the protocol";
        case EndReason::SendBlocked: return "the line took none of BKR's bytes (its CTS was off)";
        case EndReason::None: break;
    }
    return {};
}

std::string Files(unsigned n) { return n == 1 ? "1 file" : std::to_string(n) + " files"; }

// The file a failed write left behind, and what it holds.
std::string Kept(const bkr::StatusBlock& s, const HostView& host) {
    const std::string name = pc98::Cp932ToUtf8Lossy(BlockText(s.StoredName, sizeof s.StoredName));
    if (name.empty() || !host.kept_bytes) return {};
    std::string kept = ": " + name + " was kept with " + std::to_string(*host.kept_bytes);
    return kept + (s.Announced ? " of its " + std::to_string(s.Announced) + " bytes" : " bytes");
}

// What the download lost beside its outcome, a clause each. The cause of
// lost log lines goes without saying when it is the download's own.
std::string Losses(const bkr::StatusBlock& s) {
    const bool same_cause = s.LogReason == s.Reason && s.LogDetail == s.Detail;
    std::string out;
    auto add = [&out](const std::string& clause) { out += (out.empty() ? "" : "; ") + clause; };
    if (s.UnsafeNames)
        add(Files(s.UnsafeNames) + " of the batch not received: a name that would leave the folder or overwrite the log");
    if (s.NoFreeNames)
        add(Files(s.NoFreeNames) + " of the batch not received: every NAME~N that could store it is taken");
    if (s.LogLinesLost) {
        const std::string name = pc98::Cp932ToUtf8Lossy(BlockText(s.LogLostName, sizeof s.LogLostName));
        const std::string cause = DiskTrouble(static_cast<EndReason>(s.LogReason), s.LogDetail);
        add((same_cause ? "" : "the log could not be written" + (cause.empty() ? "" : " (" + cause + ")") + ": ") +
            (s.LogLinesLost == 1 ? "the line of " + name + " is"
                                 : "the lines of " + Files(s.LogLinesLost) + ", the last " + name + "'s, are") +
            " missing from DWLOG.BKR");
    }
    return out;
}

// The 8251 holds one byte: one that arrives before the last was read is
// lost. Its overruns are the one sure sign that BKR did not keep up.
std::string Overruns(const HostView& host) {
    return "the line is faster than this processor keeps up with: " + std::to_string(host.overruns) +
           (host.overruns == 1 ? " byte" : " bytes") + " lost";
}

Outcome Described(const bkr::StatusBlock& s, const HostView& host) {
    if (!host.ended) return {kExitFailed, "the time limit was reached before the download ended"};
    const auto outcome = static_cast<DownloadOutcome>(s.Outcome);
    const std::string losses = Losses(s);
    if (outcome == DownloadOutcome::Completed) return {losses.empty() ? kExitOk : kExitFailed, losses};
    if (std::string why = ReasonOf(s, host); !why.empty()) {
        if (!DiskTrouble(static_cast<EndReason>(s.Reason), s.Detail).empty()) why += Kept(s, host);
        return {kExitFailed, losses.empty() ? why : why + "; " + losses};
    }
    if (host.cancel_signal) return {kExitFailed, Cancelled(host.cancel_signal)};
    if (outcome == DownloadOutcome::Nothing) {
        return {kExitFailed, host.carrier ? "nothing was received: the sender sent no file"
                                          : "the far end hung up before sending a file"};
    }
    if (!host.carrier) return {kExitFailed, "the far end hung up"};
    if (outcome == DownloadOutcome::Failed) return {kExitFailed, "the download failed; BKR gave no reason"};
    return {kExitFailed, "BKR did not say how the download ended"};
}

}  // namespace

Outcome DescribeOutcome(const bkr::StatusBlock& s, const HostView& host) {
    Outcome o = Described(s, host);
    if (host.overruns) o.note = Overruns(host) + (o.exit_status == kExitOk ? ", and sent again" : "");
    return o;
}

}  // namespace cli
