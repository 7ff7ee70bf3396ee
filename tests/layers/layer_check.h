// The include rules of the tree, checked on its sources.
//
// The top folders include one another in one direction only, as the
// folder rules (kFolderRules) write it down: the command line over the
// host's views, over the programs of the machine, over the resident
// program, over the seam (platform/); the seam's implementations (host/,
// realmode/) over what they implement it on. No folder reaches back up,
// so the folders form no cycle.
//
// Inside the resident program, its numbered layer folders,
// `resident/N_name/`, bottom (1) to top: a file may include headers of its
// own layer and of the layers below it, and the seam; nothing else of the
// project, and of the standard library only headers a freestanding
// real-mode build has.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace layers {

struct Violation {
    std::string file;  // relative to the root
    int line = 0;
    std::string what;
};

// A top folder and the other top folders its files may include; the code
// of a freestanding folder runs on the machine, built for real mode too,
// and takes of the standard library only what such a build has.
struct FolderRule {
    const char* folder;
    std::vector<const char*> may_include;
    bool freestanding = false;
};
extern const std::vector<FolderRule> kFolderRules;

// A cycle among folders that include one another through `edges` (each a
// folder and one it includes): the folders along it from the first by
// name, that one again at the end; empty if there is none.
std::vector<std::string> FindCycle(const std::vector<std::pair<std::string, std::string>>& edges);

// Checks every .h and .cpp under `root`/resident. A tree without layer
// folders is a violation too, so that the check cannot pass by accident.
std::vector<Violation> CheckTree(const std::string& root);

// Checks the includes of every .h and .cpp in the top folders of `root`
// (build trees and hidden folders aside) against kFolderRules, and that
// they form no cycle. A folder with sources and no rule is a violation.
std::vector<Violation> CheckFolders(const std::string& root);

}  // namespace layers
