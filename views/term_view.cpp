#include "views/term_view.h"

#include <string>

#include "pc98/cp932.h"
#include "views/console_text.h"
#include "views/screen_mirror.h"

namespace views {

namespace {

// The text as it is written, a line at a time: CR or LF ends a line (CR LF
// ends one), BS takes back what is not out yet.
class Transcript : public TermView {
public:
    explicit Transcript(std::FILE* out) : out_(out) {}

    bool full_screen() const override { return false; }

    void Written(std::string_view bytes) override {
        std::string text = std::move(lead_);
        lead_.clear();
        for (char c : filter_.Feed(bytes)) {
            const bool lf_of_crlf = after_cr_ && c == '\n';
            after_cr_ = c == '\r';
            if (lf_of_crlf) continue;
            if (c == '\r' || c == '\n') {
                text += '\n';
            } else if (c == '\b') {
                if (!text.empty() && text.back() != '\n') text.pop_back();
            } else {
                text += c;
            }
        }
        // A double-byte character's first byte waits for its second.
        std::size_t i = 0;
        while (i < text.size()) i += pc98::IsSjisLead(static_cast<uint8_t>(text[i])) ? 2 : 1;
        if (i > text.size()) {
            lead_ = text.back();
            text.pop_back();
        }
        if (text.empty()) return;
        const std::string utf8 = pc98::Cp932ToUtf8Lossy(text);
        std::fwrite(utf8.data(), 1, utf8.size(), out_);
        mid_line_ = utf8.back() != '\n';
        std::fflush(out_);
    }

    void Message(std::FILE* stream, std::string_view line) override {
        if (mid_line_) {
            std::fputc('\n', out_);
            std::fflush(out_);
            mid_line_ = false;
        }
        std::fwrite(line.data(), 1, line.size(), stream);
        std::fflush(stream);
    }

    void End() override {
        if (mid_line_) std::fputc('\n', out_);
        std::fflush(out_);
    }

private:
    std::FILE* out_;
    ConsoleText filter_;
    std::string lead_;
    bool after_cr_ = false;
    bool mid_line_ = false;
};

}  // namespace

std::unique_ptr<TermView> TermView::Make(std::FILE* out, const Terminal& terminal, const pc98::Memory& memory) {
    if (terminal.is_terminal && terminal.escapes && ScreenMirror::Fits(terminal))
        return std::make_unique<ScreenMirror>(out, terminal, memory);
    return std::make_unique<Transcript>(out);
}

}  // namespace views
