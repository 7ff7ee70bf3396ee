// The include rules of the resident program, checked on its sources.
//
// The resident program lives in numbered layer folders, `resident/N_name/`,
// bottom (1) to top. A file may include headers of its own layer and of the
// layers below it, and the seam (`platform/`); nothing else of the project
// (no layer above, no `pc98/`, `app/`, `peers/`, `tests/`), and of the
// standard library only headers a freestanding real-mode build has.
#pragma once

#include <string>
#include <vector>

namespace layers {

struct Violation {
    std::string file;  // relative to the root
    int line = 0;
    std::string what;
};

// Checks every .h and .cpp under `root`/resident. A tree without layer
// folders is a violation too, so that the check cannot pass by accident.
std::vector<Violation> CheckTree(const std::string& root);

}  // namespace layers
