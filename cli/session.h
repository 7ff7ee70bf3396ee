// The machine a command runs, set up and taken down one way for `receive`,
// `term` and `script`: what can be checked is checked before the machine
// starts (the download folder, the x86 program, the fault plan), then the
// machine with its programs, the download drive and the cable of --line;
// BKR started resident and checked to be the build asked for; at the end
// BKR removed, the line hung up and the child's last messages told.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/bkr_client.h"
#include "cli/child_messages.h"
#include "cli/machine_programs.h"
#include "cli/options.h"
#include "pc98/foreground.h"
#include "pc98/machine.h"

namespace pc98::cables {
class ExecCable;
}

namespace cli {

class Session {
public:
    struct Plan {
        const char* command;          // "receive": its lines are "bkr98 receive: ..."
        pc98::MachineConfig config;
        bool download_drive = false;  // --dir mounted as C:
        // An exec: child's stderr is taken through ChildMessages (else it
        // is ours): always shown, or with `child_only_on_failure` kept
        // back unless the child fails.
        bool child_messages = false;
        bool child_only_on_failure = false;
        // When the cable is plugged in: at once, as a sender that repeats
        // its opening until a receiver answers needs; or only when the
        // caller asks (Plug), so that nothing the far end says before a
        // program has taken the line is lost: a host's first words, for a
        // terminal.
        bool plug_when_asked = false;
    };

    // Checks, then builds the machine and plugs the cable (unless the plan
    // plugs it when asked). Null, with the one line that says why in
    // `error`, if anything named cannot be used (exit status 2).
    static std::unique_ptr<Session> Open(const Options& options, const Plan& plan, std::string& error);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const Options& options() const { return options_; }
    pc98::Machine& machine() { return *machine_; }
    pc98::Foreground& fg() { return fg_; }
    BkrClient& bkr() { return bkr_; }
    pc98::dos::Drive* drive() { return drive_; }  // C:, the download drive, or null
    pc98::Cable* cable() { return cable_.get(); }
    ChildMessages* child() { return child_ ? &*child_ : nullptr; }

    // "bkr98 receive: WHAT" on stderr.
    void Say(const std::string& what) const;

    // Runs BKR -N C:\ (N the channel), its console to `console` (null drops
    // it). False, with why, if BKR did not stay resident or is not the
    // build asked for. With --program it says which program it ran.
    bool StartBkr(std::FILE* console, std::string& error);

    // Plugs the cable into the channel, once. False, with why, if the
    // channel does not take it.
    bool Plug(std::string& error);
    bool plugged() const { return plugged_; }

    // BKR -R if BKR is resident and idle (its console to `console`), then
    // HangUp(). The destructor hangs up only.
    void Finish(std::FILE* console);

private:
    Session(const Options& options, const Plan& plan);
    // The DOS console so far to `console`, or dropped.
    void Console(std::FILE* console);
    // What the fault plan did, the line hung up, the child's last messages.
    void HangUp();

    const Options& options_;
    Plan plan_;
    std::unique_ptr<pc98::Machine> machine_;
    pc98::Foreground fg_;
    BkrClient bkr_{fg_};
    std::optional<X86BkrWatch> watch_;
    pc98::dos::Drive* drive_ = nullptr;
    std::optional<ChildMessages> child_;
    std::unique_ptr<pc98::Cable> cable_;
    pc98::cables::ExecCable* exec_ = nullptr;
    bool plugged_ = false;
    bool hung_up_ = false;
};

}  // namespace cli
