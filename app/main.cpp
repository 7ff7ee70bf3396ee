// bkr98: runs BKR, the PC-9801's resident background file receiver, on a
// simulated PC-9801 with MS-DOS, with its serial line connected to the world.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "app/exit_status.h"
#include "app/help.h"
#include "app/machine_setup.h"
#include "app/options.h"
#include "app/programs.h"
#include "app/qvsend.h"
#include "app/receive.h"
#include "app/script.h"
#include "app/term.h"
#include "pc98/machine.h"
#include "pc98/x86/core.h"

namespace {

using app::kExitUsage;

int Script(const app::Options& o) {
    if (o.operands.size() != 1) {
        std::fprintf(stderr, "bkr98 script: one FILE, or - for standard input\n");
        return kExitUsage;
    }
    pc98::MachineConfig config = app::PacedConfig(o);
    // Only a cable to the outside world needs paced time.
    if (!o.pace && o.line.empty()) config.time_mode = pc98::TimeMode::Free;
    pc98::Machine machine(config);
    app::RegisterPrograms(machine);
    std::string error;
    if (!o.program.empty() && !app::UseBkrProgram(machine, o.program, error)) {
        std::fprintf(stderr, "bkr98 script: %s\n", error.c_str());
        return kExitUsage;
    }
    app::SetDiskModel(machine, o);

    std::unique_ptr<pc98::Cable> cable;
    if (!o.line.empty()) {
        cable = app::PlugLine(machine, o, nullptr, error);
        if (!cable) {
            std::fprintf(stderr, "bkr98 script: %s\n", error.c_str());
            return kExitUsage;
        }
    }
    int status;
    const std::string& file = o.operands[0];
    if (file == "-") {
        status = app::RunScript(std::cin, "-", machine, stdout, stderr);
    } else {
        std::ifstream in(file);
        if (!in) {
            std::fprintf(stderr, "bkr98 script: cannot read %s\n", file.c_str());
            return kExitUsage;
        }
        status = app::RunScript(in, file, machine, stdout, stderr);
    }
    if (cable) {
        cable->Close();
        machine.Plug(o.channel, nullptr, error);
    }
    return status;
}

int Command(const app::Options& o) {
    if (o.version) {
        app::PrintVersion(stdout);
        return 0;
    }
    // "bkr98 help receive" and "bkr98 receive --help" alike.
    const bool help = o.help || o.command == "help";
    const std::string topic = o.command == "help" ? (o.operands.empty() ? "" : o.operands[0]) : o.command;
    if (help) {
        if (app::PrintHelp(topic, stdout)) return 0;
        std::fprintf(stderr, "bkr98: no help on %s; see bkr98 --help\n", topic.c_str());
        return kExitUsage;
    }
    if (o.command == "script") return Script(o);
    if (o.command == "receive") return app::ReceiveCommand(o);
    if (o.command == "term") return app::TermSession(o);
    if (o.command == "qvsend") return app::QvSendCommand(o);
    if (o.command.empty()) {
        app::PrintSynopsis(stderr);
        return kExitUsage;
    }
    std::fprintf(stderr, "bkr98: unknown command %s; see bkr98 --help\n", o.command.c_str());
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error, command;
    auto options = app::ParseOptions(argc, argv, error, command);
    if (!options) {
        std::fprintf(stderr, "bkr98: %s; see %s\n", error.c_str(), app::HelpHint(command).c_str());
        return kExitUsage;
    }
    try {
        return Command(*options);
    } catch (const pc98::x86::GuestFault& fault) {
        // The x86 program did what would stop a real machine.
        std::fprintf(stderr, "bkr98: %s\n", fault.what());
        return app::kExitFault;
    }
}
