// The programs the simulated machine can run from its DOS prompt.
#pragma once

namespace pc98 {
class Machine;
}

namespace app {

void RegisterPrograms(pc98::Machine& machine);

}  // namespace app
