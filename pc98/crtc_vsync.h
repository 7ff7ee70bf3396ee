// The CRT's vertical sync. The raster runs free at 56.42 Hz (the 24 kHz
// mode). Each vertical sync raises IRQ 2 only if a write to port 64h armed
// it since the last one: one interrupt per write. The text GDC's status
// register (port 60h) shows the sync under way in bit 5, whatever the
// interrupt does: for 1.8% of the period at 24.83 kHz (the Undocumented
// 9801's CRT table), from the moment the interrupt would come (NP2kai sets
// its bit with IRQ 2 in pccore.c, screenvsync, and reads it in io/gdc.c,
// gdc_i60).
#pragma once

#include <cstdint>

#include "pc98/clock.h"
#include "pc98/io_bus.h"
#include "pc98/pic8259.h"

namespace pc98 {

class CrtcVsync {
public:
    static constexpr uint16_t kResetPort = 0x64;
    static constexpr uint16_t kGdcStatusPort = 0x60;
    static constexpr uint8_t kStatusFifoEmpty = 0x04;
    static constexpr uint8_t kStatusVsync = 0x20;
    static constexpr int kIrq = 2;
    static constexpr Nanos kPeriod = 17'724'211;       // 1 / 56.42 Hz
    static constexpr Nanos kSyncLength = 319'036;      // 1.8% of it

    CrtcVsync(EventClock& clock, Pic8259& pic);
    void MapPorts(IoBus& bus) {
        bus.Map<nullptr, &CrtcVsync::Arm>(kResetPort, *this);
        bus.Map<&CrtcVsync::ReadGdcStatus, nullptr>(kGdcStatusPort, *this);
    }

    bool armed() const { return armed_; }
    // A write to port 64h, whatever its value.
    void Arm(uint8_t) { armed_ = true; }
    void Disarm() { armed_ = false; }  // what some CRT BIOS functions do
    uint64_t blanks() const { return blanks_; }
    uint64_t interrupts() const { return interrupts_; }

    // Nothing is ever drawn through the GDC here: its FIFO stays empty, and
    // what is written to it (at 60h, a parameter) goes nowhere.
    uint8_t ReadGdcStatus() const;

private:
    static void OnBlank(void* self, Nanos due);

    EventClock& clock_;
    Pic8259& pic_;
    EventClock::Source source_;
    bool armed_ = false;
    Nanos sync_started_ = kNever;  // the last vertical sync's start
    uint64_t blanks_ = 0;
    uint64_t interrupts_ = 0;
};

}  // namespace pc98
