#include "pc98/keyboard/keyboard.h"

#include <algorithm>
#include <cctype>

namespace pc98 {

namespace {
struct KeyName {
    const char* name;
    Key key;
};
constexpr KeyName kKeyNames[] = {
    {"SHIFT", Key::Shift}, {"CTRL", Key::Ctrl}, {"GRPH", Key::Grph},
    {"CAPS", Key::Caps},   {"KANA", Key::Kana}, {"STOP", Key::Stop},
};
}  // namespace

std::optional<std::vector<Key>> ParseChord(const std::string& text) {
    std::string up;
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    std::vector<Key> keys;
    if (up.empty() || up == "NONE") return keys;
    std::size_t start = 0;
    while (start <= up.size()) {
        const std::size_t plus = up.find('+', start);
        const std::string part = up.substr(start, plus == std::string::npos ? std::string::npos
                                                                              : plus - start);
        bool found = false;
        for (const KeyName& k : kKeyNames) {
            if (part == k.name) {
                if (std::find(keys.begin(), keys.end(), k.key) == keys.end()) keys.push_back(k.key);
                found = true;
            }
        }
        if (!found) return std::nullopt;
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    return keys;
}

Keyboard::Keyboard(EventClock& clock, Pic8259& pic) : clock_(clock), pic_(pic) {
    source_ = clock_.AddSource(&Keyboard::OnCode, this);
}

void Keyboard::MapPorts(IoBus& bus) {
    bus.Map<&Keyboard::ReadData, nullptr>(kDataPort, *this);
    bus.Map<&Keyboard::ReadStatus, nullptr>(kStatusPort, *this);
}

void Keyboard::Hold(const std::vector<Key>& chord) {
    for (Key k : held_) {
        if (std::find(chord.begin(), chord.end(), k) == chord.end())
            Send(static_cast<uint8_t>(static_cast<uint8_t>(k) | kBreakBit));
    }
    for (Key k : chord) {
        if (std::find(held_.begin(), held_.end(), k) == held_.end())
            Send(static_cast<uint8_t>(k));
    }
    held_ = chord;
}

void Keyboard::Send(uint8_t code) {
    queue_.push_back(code);
    if (queue_.size() == 1 && clock_.ScheduledAt(source_) == kNever)
        ScheduleNext(clock_.now() + kCodeInterval);
}

void Keyboard::ScheduleNext(Nanos at) { clock_.Schedule(source_, at); }

void Keyboard::OnCode(void* p, Nanos due) {
    auto* self = static_cast<Keyboard*>(p);
    if (self->queue_.empty()) return;
    self->data_ = self->queue_.front();
    self->queue_.pop_front();
    self->ready_ = true;
    self->pic_.Pulse(kIrq);
    if (!self->queue_.empty()) self->ScheduleNext(due + kCodeInterval);
}

uint8_t Keyboard::ReadData() {
    ready_ = false;
    return data_;
}

}  // namespace pc98
