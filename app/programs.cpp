#include "app/programs.h"

#include "app/hook_program.h"
#include "app/term_program.h"
#include "kernel/resident_image.h"
#include "kernel/startup.h"
#include "pc98/machine.h"

namespace app {

void RegisterPrograms(pc98::Machine& machine) {
    machine.dos().Register(bkr::kBkrProgram);
    machine.dos().Register(kHookProgram);
    machine.dos().Register(kTermProgram);
}

bkr::ResidentImage* ResidentBkr(pc98::Machine& machine) {
    for (const auto& r : machine.dos().residents()) {
        if (r.descriptor == &bkr::kBkrProgram && !r.freed) return static_cast<bkr::ResidentImage*>(r.image);
    }
    return nullptr;
}

}  // namespace app
