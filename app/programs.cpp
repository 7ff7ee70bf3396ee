#include "app/programs.h"

#include "app/hook_program.h"
#include "kernel/startup.h"
#include "pc98/machine.h"

namespace app {

void RegisterPrograms(pc98::Machine& machine) {
    machine.dos().Register(bkr::kBkrProgram);
    machine.dos().Register(kHookProgram);
}

}  // namespace app
