// The status line of the simulated text screen (row 0, columns 0-31) on the
// host's terminal: the JIS cells decoded to UTF-8, in the colour their
// attribute gives, redrawn in place whenever they change.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace pc98 {
class Machine;
}

namespace app {

// The 32 cells as text, and the attribute of the first.
std::string StatusLineText(pc98::Machine& machine, uint8_t* attribute = nullptr);

class StatusDisplay {
public:
    // Draws only when `out` is a terminal and `enabled`.
    StatusDisplay(pc98::Machine& machine, std::FILE* out, bool enabled);
    void Refresh();
    // Leaves the last drawing on its own line.
    void Finish();

private:
    pc98::Machine& machine_;
    std::FILE* out_;
    bool enabled_;
    bool drawn_ = false;
    std::string last_;
};

}  // namespace app
