#include "views/console_text.h"

#include <cstdint>

namespace views {

namespace {
constexpr uint8_t kBs = 0x08, kTab = 0x09, kLf = 0x0A, kCr = 0x0D, kEsc = 0x1B;

bool CsiFinal(uint8_t b) { return b >= 0x40 && b <= 0x7E; }
}  // namespace

std::string ConsoleText::Feed(std::string_view bytes) {
    std::string text;
    for (const char ch : bytes) {
        const auto b = static_cast<uint8_t>(ch);
        switch (state_) {
            case State::Text:
                if (b == kEsc) {
                    state_ = State::Escape;
                } else if (b >= 0x20 || b == kBs || b == kTab || b == kLf || b == kCr) {
                    text += ch;
                }
                break;
            case State::Escape:
                if (b == '[') {
                    state_ = State::Csi;
                } else if (b == '=' || b == ')') {
                    state_ = State::Skip;
                    skip_ = b == '=' ? 2 : 1;
                } else {
                    state_ = State::Text;
                }
                break;
            case State::Csi:
                // A byte that cannot be in a sequence ends it, as the
                // console takes it.
                if (CsiFinal(b) || b < 0x20) state_ = State::Text;
                break;
            case State::Skip:
                if (--skip_ == 0) state_ = State::Text;
                break;
        }
    }
    return text;
}

}  // namespace views
