// The PC-9801 keyboard: the keyboard sends one scan code per key change
// (bit 7 set on release) through its own 8251 at ports 41h (data) and 43h
// (status), raising IRQ 1 for each code. Keys are pressed and released one
// by one, or held as a chord.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "pc98/clock.h"
#include "pc98/io_bus.h"
#include "pc98/pic8259.h"

namespace pc98 {

// Scan codes of the keys a chord can name.
enum class Key : uint8_t {
    Stop = 0x60,
    Shift = 0x70,
    Caps = 0x71,
    Kana = 0x72,
    Grph = 0x73,
    Ctrl = 0x74,
};

// Parses "SHIFT+CTRL+GRPH" (any case); "" and "NONE" are the empty chord.
std::optional<std::vector<Key>> ParseChord(const std::string& text);

class Keyboard {
public:
    static constexpr uint16_t kDataPort = 0x41;
    static constexpr uint16_t kStatusPort = 0x43;
    static constexpr uint8_t kBreakBit = 0x80;
    static constexpr uint8_t kStatusRxReady = 0x02;
    static constexpr int kIrq = 1;
    // Serial keyboard link: one code about every millisecond.
    static constexpr Nanos kCodeInterval = 1 * kMillisecond;

    Keyboard(EventClock& clock, Pic8259& pic);
    void MapPorts(IoBus& bus);

    // Holds exactly the keys of `chord`: releases the others, presses the new.
    void Hold(const std::vector<Key>& chord);
    const std::vector<Key>& held() const { return held_; }
    // One key's make code, or its break code.
    void Press(uint8_t scan) { Send(scan); }
    void Release(uint8_t scan) { Send(static_cast<uint8_t>(scan | kBreakBit)); }
    // Codes not sent yet.
    std::size_t codes_waiting() const { return queue_.size(); }

    // The keyboard's 8251 as far as the BIOS reads it; what is written to
    // it goes nowhere.
    uint8_t ReadData();
    uint8_t ReadStatus() const { return ready_ ? kStatusRxReady : 0; }

private:
    static void OnCode(void* self, Nanos due);
    void Send(uint8_t code);
    void ScheduleNext(Nanos at);

    EventClock& clock_;
    Pic8259& pic_;
    EventClock::Source source_;
    std::vector<Key> held_;
    std::deque<uint8_t> queue_;
    uint8_t data_ = 0;
    bool ready_ = false;
};

}  // namespace pc98
