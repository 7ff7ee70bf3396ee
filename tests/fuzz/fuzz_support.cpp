#include "tests/fuzz/fuzz_support.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>

#include "kernel/resident_image.h"
#include "pc98/dos/dos_names.h"
#include "tests/support/bkr_fixture.h"
#include "tests/support/scripted_cable.h"

namespace fuzzing {

void Broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

DownloadCheck RunDownload(const uint8_t* input, std::size_t size, char request, const std::string& name) {
    DownloadCheck check;
    testing_support::BkrMachine m;
    testing_support::ScriptedCable cable;
    std::string error;
    m.machine().Plug(0, &cable, error);
    m.Run("BKR C:\\");
    cable.Queue(std::vector<uint8_t>(input, input + size));
    m.Request(static_cast<uint8_t>(request), name);
    // Once the input is used up and a minute has passed, the user gives up:
    // the download must then end, whatever state the input left it in.
    // (Giving up on a silent line by itself is the unit tests' business.)
    pc98::Machine& mm = m.machine();
    pc98::Nanos quiet_since = -1;
    while (m.fg().BusyQuery() != 0 && mm.now() < 60 * 60 * pc98::kSecond) {
        if (cable.queued() == 0 && quiet_since < 0) quiet_since = mm.now();
        if (quiet_since >= 0 && mm.now() - quiet_since > 60 * pc98::kSecond) break;
        m.fg().Idle(pc98::kSecond);
    }
    if (m.fg().BusyQuery() != 0) m.Request('R');
    check.ended = m.fg().IdleUntilDone(15 * 60 * pc98::kSecond);
    bkr::ResidentImage* im = m.Resident();
    check.outcome_recorded = im && im->Transfer.Outcome != bkr::DownloadOutcome::None;
    if (DIR* d = opendir(m.drive_c().c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            if (!pc98::dos::DosNameOf(n)) check.names_safe = false;
        }
        closedir(d);
    }
    m.machine().Plug(0, nullptr, error);
    return check;
}

}  // namespace fuzzing
