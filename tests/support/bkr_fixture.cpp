#include "tests/support/bkr_fixture.h"

#include "app/programs.h"

namespace testing_support {

BkrMachine::BkrMachine(pc98::MachineConfig config)
    : machine_(std::make_unique<pc98::Machine>(config)), fg_(*machine_) {
    app::RegisterPrograms(*machine_);
    machine_->dos().drives().Mount(2, dir_.path());
}

std::string BkrMachine::Run(const std::string& command_line) {
    fg_.Run(command_line);
    return Console();
}

platform::Regs BkrMachine::Request(uint8_t code, const std::string& text, uint8_t dl) {
    return bkr_.Request(code, text, dl);
}

bkr::ResidentImage* BkrMachine::Resident() { return app::ResidentBkr(*machine_); }

}  // namespace testing_support
