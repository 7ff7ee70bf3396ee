#include "cli/term_keys.h"

#include "pc98/cp932.h"
#include "pc98/keyboard/key_layout.h"
#include "pc98/keyboard/keyboard_bios.h"
#include "pc98/machine.h"

namespace cli {

namespace {

bool Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

void TermKeys::Feed(std::string_view typed) {
    for (char c : typed) Key(static_cast<uint8_t>(c));
}

void TermKeys::Emit(std::string_view sjis) {
    for (char c : sjis) sjis_.push_back(static_cast<uint8_t>(c));
}

void TermKeys::FlushUtf8() {
    Emit(utf8_);
    utf8_.clear();
    utf8_missing_ = 0;
}

void TermKeys::Key(uint8_t b) {
    if (utf8_missing_ > 0 && Continuation(b)) {
        utf8_ += static_cast<char>(b);
        if (--utf8_missing_ > 0) return;
        if (auto sjis = pc98::Utf8ToCp932(utf8_)) Emit(*sjis);
        utf8_.clear();
        return;
    }
    FlushUtf8();
    if (b >= 0xC2 && b <= 0xF4) {
        utf8_ = static_cast<char>(b);
        utf8_missing_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        return;
    }
    sjis_.push_back(b);
}

void TermKeys::Type(pc98::Machine& machine) {
    pc98::Memory& memory = machine.memory();
    pc98::Keyboard& keyboard = machine.keyboard();
    // Each character still on its way is at least a make and a break code.
    int room = pc98::kKeyBufferSlots - pc98::KeysWaiting(memory) -
               static_cast<int>((keyboard.codes_waiting() + 1) / 2);
    while (!sjis_.empty() && room > 0) {
        const uint8_t b = sjis_.front();
        if (pc98::IsSjisLead(b)) {
            // After every key typed before it has been taken.
            if (sjis_.size() < 2 || keyboard.codes_waiting() != 0 || room < 2) return;
            pc98::PutKeyData(memory, b);
            pc98::PutKeyData(memory, sjis_[1]);
            sjis_.pop_front();
            sjis_.pop_front();
            room -= 2;
            continue;
        }
        sjis_.pop_front();
        const std::optional<pc98::KeyStroke> s = pc98::StrokeFor(b);
        if (!s) continue;
        if (s->kana) keyboard.Press(pc98::kScanKana);
        if (s->shift) keyboard.Press(pc98::kScanShift);
        if (s->ctrl) keyboard.Press(pc98::kScanCtrl);
        keyboard.Press(s->scan);
        keyboard.Release(s->scan);
        if (s->ctrl) keyboard.Release(pc98::kScanCtrl);
        if (s->shift) keyboard.Release(pc98::kScanShift);
        if (s->kana) keyboard.Release(pc98::kScanKana);
        --room;
    }
}

}  // namespace cli
