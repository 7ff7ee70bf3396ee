// The master 8259A programmable interrupt controller of the PC-9801 (ports
// 00h and 02h). Edge triggered, fully nested priority (IR0 highest), as the
// BIOS programs it: IR0-IR7 -> INT 08h-0Fh.
#pragma once

#include <bit>
#include <cstdint>

#include "pc98/io_bus.h"

namespace pc98 {

class Pic8259 {
public:
    static constexpr uint16_t kPortA0 = 0x00;  // ICW1, OCW2, OCW3; IRR/ISR read
    static constexpr uint16_t kPortA1 = 0x02;  // ICW2-4, OCW1 (mask); IMR read

    // OCW2 commands.
    static constexpr uint8_t kNonSpecificEoi = 0x20;
    static constexpr uint8_t kSpecificEoi = 0x60;

    explicit Pic8259(uint8_t initial_mask);

    // The level of interrupt request line `irq`. A rising edge latches the
    // request.
    void SetLine(int irq, bool level) {
        const uint8_t bit = static_cast<uint8_t>(1u << irq);
        if (!level) {
            lines_ &= static_cast<uint8_t>(~bit);
        } else if (!(lines_ & bit)) {
            Rise(bit);
        }
    }
    void Pulse(int irq) {
        SetLine(irq, true);
        SetLine(irq, false);
    }

    // True when a request can be acknowledged now.
    bool pending() const { return pending_; }
    // INTA: moves the highest request into service; returns its vector.
    uint8_t Acknowledge();

    uint8_t irr() const { return irr_; }
    uint8_t isr() const { return isr_; }
    uint8_t imr() const { return imr_; }

    // The registers, as the board decodes A0 (port 00h: 0, 02h: 1).
    uint8_t ReadA0() const { return read_isr_ ? isr_ : irr_; }
    uint8_t ReadA1() const { return imr_; }
    void WriteA0(uint8_t value);  // ICW1, OCW2, OCW3
    void WriteA1(uint8_t value);  // ICW2-4, OCW1
    void MapPorts(IoBus& bus) {
        bus.Map<&Pic8259::ReadA0, &Pic8259::WriteA0>(kPortA0, *this);
        bus.Map<&Pic8259::ReadA1, &Pic8259::WriteA1>(kPortA1, *this);
    }

private:
    void Rise(uint8_t bit);
    // IR0 has the highest priority: the lowest set bit of a register is its
    // highest level.
    int Deliverable() const {
        const unsigned req = static_cast<uint8_t>(irr_ & ~imr_);
        if (!req) return -1;
        const int highest_request = std::countr_zero(req);
        // A level of equal or higher priority in service holds it back.
        return highest_request < std::countr_zero(static_cast<unsigned>(isr_) | 0x100u) ? highest_request : -1;
    }
    void Update() { pending_ = Deliverable() >= 0; }

    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    uint8_t imr_;
    uint8_t lines_ = 0;
    uint8_t vector_base_ = 0x08;
    bool read_isr_ = false;
    int init_step_ = 0;  // ICWs still expected after ICW1
    bool expect_icw3_ = false;
    bool expect_icw4_ = false;
    bool pending_ = false;
};

}  // namespace pc98
