#include "cli/session.h"

#include <sys/wait.h>

#include "cli/download_folder.h"
#include "cli/machine_setup.h"
#include "cli/status_reader.h"
#include "pc98/cables/exec_cable.h"
#include "pc98/cables/fault_cable.h"
#include "pc98/cables/fault_plan.h"
#include "views/console.h"

namespace cli {

namespace {

pc98::cables::ExecCable* ExecCableOf(pc98::Cable* cable) {
    if (auto* faults = dynamic_cast<pc98::cables::FaultCable*>(cable)) return ExecCableOf(&faults->inner());
    return dynamic_cast<pc98::cables::ExecCable*>(cable);
}

bool ChildFailed(const pc98::cables::ExecCable& exec) {
    const int status = exec.exit_status();
    return !exec.exited() || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}

}  // namespace

Session::Session(const Options& options, const Plan& plan)
    : options_(options), plan_(plan), machine_(std::make_unique<pc98::Machine>(plan.config)), fg_(*machine_) {}

std::unique_ptr<Session> Session::Open(const Options& o, const Plan& plan, std::string& error) {
    // Before anything starts.
    if (plan.download_drive && !PrepareDownloadFolder(o.dir, error)) return nullptr;
    if (!o.faults.empty()) {
        std::string why;
        if (!pc98::cables::ParseFaultPlan(o.faults, why)) {
            error = "--faults: " + why;
            return nullptr;
        }
    }
    std::optional<std::vector<uint8_t>> program;
    if (!o.program.empty() && !(program = ReadX86Program(o.program, error))) return nullptr;

    std::unique_ptr<Session> s(new Session(o, plan));
    pc98::Machine& m = s->machine();
    RegisterPrograms(m);
    if (program) UseBkrProgram(m, std::move(*program));
    if (plan.download_drive) {
        s->drive_ = MountDownloadDrive(m, o);
        if (!s->drive_) {
            error = "cannot use the folder " + o.dir;
            return nullptr;
        }
    } else {
        SetDiskModel(m, o);
    }
    if (!o.line.empty()) {
        if (plan.child_messages) s->child_.emplace(plan.child_only_on_failure);
        s->cable_ = MakeLine(o, s->child(), error);
        if (!s->cable_) return nullptr;
        s->exec_ = ExecCableOf(s->cable_.get());
        if (!plan.plug_when_asked && !s->Plug(error)) return nullptr;
    }
    return s;
}

// Only what needs no machine: after an x86 fault the machine runs nothing.
Session::~Session() { HangUp(); }

void Session::Say(const std::string& what) const {
    std::fprintf(stderr, "bkr98 %s: %s\n", plan_.command, what.c_str());
}

bool Session::Plug(std::string& error) {
    if (plugged_ || !cable_) return true;
    plugged_ = PlugLine(*machine_, options_, *cable_, error);
    return plugged_;
}

void Session::Console(std::FILE* console) {
    if (console) {
        views::FlushConsole(*machine_, console);
    } else {
        machine_->dos().TakeConsoleOutput();
    }
}

bool Session::StartBkr(std::FILE* console, std::string& error) {
    fg_.Run("BKR -" + std::to_string(options_.channel) + " C:\\");
    Console(console);
    watch_.emplace(*machine_);
    watch_->Update();
    const std::optional<bkr::StatusBlock> status = ReadStatusBlock(*machine_);
    if (!status) {
        error = "BKR did not stay resident";
        return false;
    }
    // The block says which build it is; the built-in BKR has a program
    // descriptor of its own, an x86 one has none.
    const bool x86 = ResidentBkr(*machine_) == nullptr;
    const auto build = static_cast<bkr::BkrBuild>(status->Build);
    if (options_.program.empty() && (x86 || build != bkr::BkrBuild::Native)) {
        error = "the BKR that stayed resident is not the built-in one";
        return false;
    }
    if (!options_.program.empty()) {
        if (!x86 || build == bkr::BkrBuild::Native) {
            error = "the BKR that stayed resident is not " + options_.program + " but the built-in one";
            return false;
        }
        // A stand-in for BKR need not say which build it is.
        Say("BKR is " + options_.program + (build == bkr::BkrBuild::RealMode ? ", its real-mode build," : "") +
            " on the x86 core");
    }
    return true;
}

void Session::Finish(std::FILE* console) {
    // Only a BKR this session started is removed.
    if (watch_ && !machine_->dos().residents().empty() && bkr_.BusyQuery() == 0) {
        fg_.Run("BKR -R");
        Console(console);
    }
    HangUp();
}

void Session::HangUp() {
    watch_.reset();
    if (!cable_ || hung_up_) return;
    hung_up_ = true;
    if (auto* faults = dynamic_cast<pc98::cables::FaultCable*>(cable_.get())) Say("faults: " + faults->Summary());
    cable_->Close();
    std::string error;
    if (plugged_) machine_->Plug(options_.channel, nullptr, error);
    if (child_) {
        const std::vector<std::string> lines = child_->Finish();
        if (!plan_.child_only_on_failure || (exec_ && ChildFailed(*exec_))) {
            for (const std::string& line : lines) std::fputs(line.c_str(), stderr);
        }
    }
}

}  // namespace cli
