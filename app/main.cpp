// bkr98: runs BKR, the PC-9801's resident background file receiver, on a
// simulated PC-9801 with MS-DOS, with its serial line connected to the world.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "app/options.h"
#include "app/programs.h"
#include "app/script.h"
#include "pc98/machine.h"

namespace {

constexpr int kExitUsage = 2;

void Usage(std::FILE* out) {
    std::fputs(
        "usage: bkr98 receive PROTOCOL --line CABLE [options]   download into a folder\n"
        "       bkr98 script FILE|- [options]                   run a DOS session script\n"
        "       bkr98 help\n"
        "See the README for every option.\n",
        out);
}

int Script(const app::Options& o) {
    if (o.operands.size() != 1) {
        std::fprintf(stderr, "bkr98 script: one FILE, or - for standard input\n");
        return kExitUsage;
    }
    pc98::MachineConfig config;
    config.bit_rate = o.speed;
    config.trace = o.trace ? stderr : nullptr;
    if (o.pace) {
        config.time_mode = pc98::TimeMode::Paced;
        config.pace = *o.pace;
    }
    pc98::Machine machine(config);
    app::RegisterPrograms(machine);
    const std::string& file = o.operands[0];
    if (file == "-") return app::RunScript(std::cin, "-", machine, stdout, stderr);
    std::ifstream in(file);
    if (!in) {
        std::fprintf(stderr, "bkr98 script: cannot read %s\n", file.c_str());
        return kExitUsage;
    }
    return app::RunScript(in, file, machine, stdout, stderr);
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto options = app::ParseOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "bkr98: %s\n", error.c_str());
        Usage(stderr);
        return kExitUsage;
    }
    if (options->command == "script") return Script(*options);
    if (options->command == "help" || options->command.empty()) {
        Usage(options->command.empty() ? stderr : stdout);
        return options->command.empty() ? kExitUsage : 0;
    }
    std::fprintf(stderr, "bkr98: unknown command %s\n", options->command.c_str());
    Usage(stderr);
    return kExitUsage;
}
