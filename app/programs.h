// The programs the simulated machine can run from its DOS prompt.
#pragma once

namespace bkr {
struct ResidentImage;
}
namespace pc98 {
class Machine;
}

namespace app {

void RegisterPrograms(pc98::Machine& machine);

// The image of the resident copy of BKR, read as a debugger would; null if
// none is resident.
bkr::ResidentImage* ResidentBkr(pc98::Machine& machine);

}  // namespace app
