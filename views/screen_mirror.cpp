#include "views/screen_mirror.h"

#include <algorithm>

#include "pc98/console/work_area.h"
#include "pc98/memory.h"
#include "views/text_cells.h"

namespace views {

namespace {

constexpr uint8_t kWhite = 7;
constexpr int kMinWidth = 20, kMinHeight = 5;
constexpr const char* kHint = "bkr98 term: Ctrl-] for TERM's commands";
constexpr const char* kFollowNote = "bkr98 term: the terminal is smaller than 80x24: the view follows the cursor";

std::string At(int row, int column) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H"; }

std::string Chomp(std::string_view line) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// At most `columns` characters of UTF-8 `text`, near enough its columns.
std::string Cut(const std::string& text, std::size_t columns) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<uint8_t>(text[i]) & 0xC0) != 0x80 && chars++ == columns) return text.substr(0, i);
    }
    return text;
}

uint8_t WorkByte(const pc98::Memory& m, uint16_t offset) {
    return m.Byte(pc98::Memory::Linear(pc98::console::kWorkSegment, offset));
}

}  // namespace

bool ScreenMirror::Fits(const Terminal& t) {
    return t.Width() >= static_cast<std::size_t>(kMinWidth) && t.Height() >= static_cast<std::size_t>(kMinHeight);
}

ScreenMirror::ScreenMirror(std::FILE* out, const Terminal& terminal, const pc98::Memory& memory)
    : out_(out), terminal_(terminal), memory_(memory) {}

ScreenMirror::Layout ScreenMirror::LayoutFor(int width, int height) {
    Layout l;
    l.width = width;
    l.height = height;
    l.columns = std::min(width, kColumns);
    const bool narrow = width < kColumns;
    if (!narrow && height == kRows - 1) {
        l.rows = kRows - 1;  // the function-key row gives way, and there is no bar
    } else {
        // The function-key row gives way to the bar first.
        l.rows = !narrow && height == kRows ? kRows - 1 : std::min(kRows, height - 1);
        l.bar = l.rows + 1;
        if (height >= l.rows + 2) l.messages = l.rows + 2;
    }
    l.follows = narrow || l.rows < kRows - 1;
    return l;
}

std::pair<std::string, int> ScreenMirror::Render(int row, int left, int count) const {
    std::string out;
    int shown = 0;
    const int end = left + count;
    for (int c = left; c < end;) {
        const uint8_t a = CellAttribute(memory_, row, c);
        int run = c + 1;
        while (run < end && CellAttribute(memory_, row, run) == a) ++run;
        std::string text = (a & platform::kTextShown) ? CellsText(memory_, row, c, run - c)
                                                      : std::string(static_cast<std::size_t>(run - c), ' ');
        int width = run - c;
        // Blanks at the row's end that show nothing are left to the erase
        // that follows.
        if (run == end && !(a & (platform::kTextReverse | platform::kTextUnderline))) {
            const std::size_t kept = text.find_last_not_of(' ') + 1;
            width -= static_cast<int>(text.size() - kept);
            text.erase(kept);
        }
        std::string sgr = "\x1b[0";
        if (terminal_.colour && (a >> platform::kTextColourShift) != kWhite) sgr += ";" + std::to_string(AnsiColour(a));
        if (a & platform::kTextReverse) sgr += ";7";
        if (a & platform::kTextUnderline) sgr += ";4";
        if (a & platform::kTextBlink) sgr += ";5";
        out += sgr + "m" + text;
        shown += width;
        c = run;
    }
    return {out, shown};
}

// A row as the terminal draws it from its first column: the cells, and an
// erase of the rest unless they fill it (an erase in the last column would
// take the last character with it).
std::string ScreenMirror::Line(int row, int left, int count) const {
    const auto [text, shown] = Render(row, left, count);
    return text + "\x1b[0m" + (shown < layout_.width ? "\x1b[K" : "");
}

void ScreenMirror::LineLeaving(int row) {
    const int count = started_ ? layout_.columns : kColumns;
    leaving_.push_back(Line(row, started_ ? left_ : 0, count));
}

void ScreenMirror::Region(int top, int bottom) {
    const std::string r = "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
    if (r == region_) return;
    out_text_ += r;
    region_ = r;
}

void ScreenMirror::Restart(const Layout& l) {
    if (!started_) {
        // What stood on the terminal goes into its scrollback.
        out_text_ += std::string(static_cast<std::size_t>(l.height), '\n');
    }
    if (l.follows && (!started_ || !layout_.follows)) {
        last_message_ = note_ = kFollowNote;
        note_until_ = WallClock::now() + kNoteTime;
    }
    layout_ = l;
    started_ = true;
    out_text_ += "\x1b[r\x1b[H\x1b[2J";
    region_.clear();
    for (std::string& row : drawn_) row.clear();
    bar_.clear();
    cursor_drawn_.clear();
    top_ = left_ = 0;
}

// The window over the screen moves as little as it must to hold the cursor.
void ScreenMirror::Follow(int cursor_row, int cursor_column) {
    if (cursor_row < top_) top_ = cursor_row;
    if (cursor_row >= top_ + layout_.rows) top_ = cursor_row - layout_.rows + 1;
    if (cursor_column < left_) left_ = cursor_column;
    if (cursor_column >= left_ + layout_.columns) left_ = cursor_column - layout_.columns + 1;
    top_ = std::clamp(top_, 0, kRows - layout_.rows);
    left_ = std::clamp(left_, 0, kColumns - layout_.columns);
}

// Each line that left the screen is drawn on the terminal's first row and
// scrolled off it, as the screen scrolled: the rows below move up with it.
void ScreenMirror::PushLeaving() {
    if (leaving_.empty()) return;
    const int bottom = WorkByte(memory_, pc98::console::kScrollBottom);
    const int scrolling = std::clamp(bottom - top_ + 1, 1, layout_.rows);
    for (const std::string& line : leaving_) {
        if (drawn_[0] != line) out_text_ += At(1, 1) + line;
        Region(1, scrolling);
        out_text_ += At(scrolling, 1) + "\x1b[0m\n";
        std::rotate(drawn_.begin(), drawn_.begin() + 1, drawn_.begin() + scrolling);
        drawn_[static_cast<std::size_t>(scrolling - 1)] = "\x1b[0m\x1b[K";
    }
    leaving_.clear();
}

void ScreenMirror::DrawRows(WallClock::time_point now) {
    const bool note = !note_.empty() && now < note_until_;
    for (int r = 0; r < layout_.rows; ++r) {
        std::string line = note && r == layout_.rows - 1
                               ? "\x1b[0;7m" + Cut(note_, static_cast<std::size_t>(layout_.width - 1)) + "\x1b[0m\x1b[K"
                               : Line(top_ + r, left_, layout_.columns);
        std::string& drawn = drawn_[static_cast<std::size_t>(r)];
        if (line == drawn) continue;
        out_text_ += At(r + 1, 1) + line;
        drawn = std::move(line);
    }
}

void ScreenMirror::DrawBar() {
    if (!layout_.bar) return;
    std::string text = !progress_.empty()                          ? progress_
                       : !last_message_.empty() && !layout_.messages ? last_message_
                                                                     : kHint;
    text = Cut(text, static_cast<std::size_t>(layout_.width - 1));
    if (text == bar_) return;
    out_text_ += At(layout_.bar, 1) + "\x1b[0;7m" + text + "\x1b[0m\x1b[K";
    bar_ = text;
}

void ScreenMirror::Refresh(WallClock::time_point now) {
    const Layout l = LayoutFor(static_cast<int>(terminal_.Width()), static_cast<int>(terminal_.Height()));
    if (!started_ || !(l == layout_)) Restart(l);
    const int row = std::min<int>(WorkByte(memory_, pc98::console::kCursorRow), kRows - 1);
    const int column = std::min<int>(WorkByte(memory_, pc98::console::kCursorColumn), kColumns - 1);
    PushLeaving();
    if (layout_.follows) Follow(row, column);
    DrawRows(now);
    DrawBar();
    const bool inside = row >= top_ && row < top_ + layout_.rows && column >= left_ && column < left_ + layout_.columns;
    const bool shown = inside && WorkByte(memory_, pc98::console::kCursorShown);
    const std::string cursor = At(row - top_ + 1, column - left_ + 1) + (shown ? "\x1b[?25h" : "\x1b[?25l");
    if (out_text_.empty() && cursor == cursor_drawn_) return;
    out_text_ += cursor;
    std::fwrite(out_text_.data(), 1, out_text_.size(), out_);
    std::fflush(out_);
    out_text_.clear();
    cursor_drawn_ = cursor;
}

void ScreenMirror::Message(std::FILE* stream, std::string_view line) {
    if (!started_) Refresh();
    const std::string text = Chomp(line);
    if (started_ && layout_.messages) {
        // The last row of the area: a newline there scrolls the area only.
        Region(layout_.messages, layout_.height);
        out_text_ += At(layout_.height, 1) + "\x1b[0m\n" + Cut(text, static_cast<std::size_t>(layout_.width - 1));
        cursor_drawn_.clear();
        return;
    }
    kept_.emplace_back(stream, std::string(line));
    last_message_ = text;
    note_ = text;
    note_until_ = WallClock::now() + kNoteTime;
}

void ScreenMirror::End() {
    if (started_) {
        out_text_ += "\x1b[r\x1b[0m\x1b[?25h" + At(layout_.height, 1) + "\n";
        std::fwrite(out_text_.data(), 1, out_text_.size(), out_);
        std::fflush(out_);
        out_text_.clear();
    }
    // Where the lines had no room of their own: the session's lines again.
    for (const auto& [stream, line] : kept_) {
        std::fwrite(line.data(), 1, line.size(), stream);
        std::fflush(stream);
    }
    kept_.clear();
}

}  // namespace views
