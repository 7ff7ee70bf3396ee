// What the person at the host sees of a `bkr98 term` session. On a terminal
// that takes escape sequences, the machine's text screen itself (see
// screen_mirror.h). Anywhere else (a pipe, a file, TERM=dumb): a
// transcript, the text as programs write it to the console, a line at a
// time, with bkr98's lines among it.
#pragma once

#include <cstdio>
#include <memory>
#include <string_view>

#include "views/status_display.h"

namespace pc98 {
class Memory;
}
namespace pc98::console {
class ScrollWatcher;
}

namespace views {

class TermView {
public:
    virtual ~TermView() = default;

    // The view for `out` as `terminal` describes it, of the screen in `memory`.
    static std::unique_ptr<TermView> Make(std::FILE* out, const Terminal& terminal, const pc98::Memory& memory);

    virtual bool full_screen() const = 0;
    // Who keeps the lines that scroll off the screen, if this view does.
    virtual pc98::console::ScrollWatcher* scroll_watcher() { return nullptr; }
    // What programs wrote to the console (Shift-JIS), as it came.
    virtual void Written(std::string_view) {}
    // The screen as it is now.
    virtual void Refresh() {}
    // A line of bkr98's (UTF-8, ended by a newline): a log line for
    // stdout, a reason or a message for stderr.
    virtual void Message(std::FILE* stream, std::string_view line) = 0;
    // The download's progress; empty while none runs.
    virtual void Progress(std::string_view) {}
    // Leaves the terminal as a shell wants it.
    virtual void End() = 0;
};

}  // namespace views
