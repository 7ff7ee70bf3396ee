// The CRT vertical-sync interrupt. The raster runs free at 56.42 Hz (the
// 24 kHz mode); a vertical blank raises IRQ 2 only if a write to port 64h
// armed it since the last one: one interrupt per write.
#pragma once

#include <cstdint>

#include "pc98/clock.h"
#include "pc98/io_bus.h"
#include "pc98/pic8259.h"

namespace pc98 {

class CrtcVsync : public IoDevice {
public:
    static constexpr uint16_t kResetPort = 0x64;
    static constexpr int kIrq = 2;
    static constexpr Nanos kPeriod = 17'724'211;  // 1 / 56.42 Hz

    CrtcVsync(EventClock& clock, Pic8259& pic);
    void MapPorts(IoBus& bus) { bus.Map(kResetPort, this); }

    bool armed() const { return armed_; }
    void Disarm() { armed_ = false; }  // what some CRT BIOS functions do
    uint64_t blanks() const { return blanks_; }
    uint64_t interrupts() const { return interrupts_; }

    uint8_t In(uint16_t) override { return 0xFF; }
    void Out(uint16_t, uint8_t) override { armed_ = true; }

private:
    static void OnBlank(void* self, Nanos due);

    EventClock& clock_;
    Pic8259& pic_;
    EventClock::Source source_;
    bool armed_ = false;
    uint64_t blanks_ = 0;
    uint64_t interrupts_ = 0;
};

}  // namespace pc98
