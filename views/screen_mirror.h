// The machine's text screen on the host's terminal, as `bkr98 term` shows
// it: the cells of text VRAM in the colours of their attributes, kanji as
// wide characters, redrawn where they changed, and the terminal's cursor
// where the console has its own.
//
//   80x27 and more: the 25 rows, a bar on row 26 (the download's progress,
//       or the hint), bkr98's lines scrolling below it.
//   80x26: the 25 rows and the bar, which shows bkr98's last line.
//   80x25: the function-key row gives way to the bar.
//   80x24: rows 1-24; a line of bkr98's covers the last row for a few
//       seconds.
//   smaller: a window over the screen that follows the cursor, the bar
//       below it, where a line says so at first.
//
// A line that scrolls off the top of the screen goes into the terminal's
// own scrollback: it is drawn on the terminal's first row and scrolled off
// it, in a scrolling region that starts there, from which xterm and tmux
// keep the lines. Where no area for bkr98's lines is left, its lines are
// printed again when the view ends.
#pragma once

#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "pc98/console/console.h"
#include "platform/text_screen.h"
#include "views/term_view.h"

namespace views {

class ScreenMirror : public TermView, public pc98::console::ScrollWatcher {
public:
    using WallClock = std::chrono::steady_clock;
    // How long a line of bkr98's covers the screen's last row at 80x24.
    static constexpr auto kNoteTime = std::chrono::seconds(3);

    // Whether the terminal is large enough for a window at all.
    static bool Fits(const Terminal& terminal);

    ScreenMirror(std::FILE* out, const Terminal& terminal, const pc98::Memory& memory);

    bool full_screen() const override { return true; }
    pc98::console::ScrollWatcher* scroll_watcher() override { return this; }
    void LineLeaving(int row) override;
    void Refresh() override { Refresh(WallClock::now()); }
    void Refresh(WallClock::time_point now);
    void Message(std::FILE* stream, std::string_view line) override;
    void Progress(std::string_view text) override { progress_ = std::string(text); }
    void End() override;

private:
    static constexpr int kRows = platform::kTextRows;
    static constexpr int kColumns = platform::kTextColumns;

    struct Layout {
        int width = 0, height = 0;  // the terminal's
        int rows = 0, columns = 0;  // the window over the screen
        int bar = 0;                // the bar's row (1-based), 0: none
        int messages = 0;           // the first row of bkr98's lines, 0: none
        bool follows = false;       // the window follows the cursor
        friend bool operator==(const Layout&, const Layout&) = default;
    };
    static Layout LayoutFor(int width, int height);

    // Cells [left, left + count) of screen row `row` in runs of one
    // attribute each, and the columns that takes on the terminal.
    std::pair<std::string, int> Render(int row, int left, int count) const;
    std::string Line(int row, int left, int count) const;
    void Restart(const Layout& layout);
    void Follow(int cursor_row, int cursor_column);
    void PushLeaving();
    void DrawRows(WallClock::time_point now);
    void DrawBar();
    void Region(int top, int bottom);

    std::FILE* out_;
    Terminal terminal_;
    const pc98::Memory& memory_;
    Layout layout_;
    bool started_ = false;
    int top_ = 0, left_ = 0;                    // the window's first row and column on the screen
    std::array<std::string, kRows + 1> drawn_;  // each window row as it stands on the terminal
    std::deque<std::string> leaving_;           // lines scrolled off, not yet in the scrollback
    std::string region_;                        // the scrolling region set last
    std::string bar_;
    std::string progress_;
    std::string last_message_;
    std::string note_;
    WallClock::time_point note_until_{};
    std::vector<std::pair<std::FILE*, std::string>> kept_;  // lines to print again at the end
    std::string cursor_drawn_;
    std::string out_text_;  // drawing not written yet
};

}  // namespace views
