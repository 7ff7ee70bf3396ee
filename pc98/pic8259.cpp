#include "pc98/pic8259.h"

namespace pc98 {

namespace {
constexpr uint8_t kIcw1 = 0x10;    // A0=0 with D4 set
constexpr uint8_t kIcw1Ic4 = 0x01;
constexpr uint8_t kIcw1Single = 0x02;
constexpr uint8_t kOcw3 = 0x08;    // A0=0, D4 clear, D3 set
constexpr uint8_t kOcw3ReadRegister = 0x02;
constexpr uint8_t kOcw3ReadIsr = 0x01;
}  // namespace

Pic8259::Pic8259(uint8_t initial_mask) : imr_(initial_mask) {}

void Pic8259::Rise(uint8_t bit) {
    lines_ |= bit;
    irr_ |= bit;  // the rising edge latches the request
    Update();
}

uint8_t Pic8259::Acknowledge() {
    const int irq = Deliverable();
    if (irq < 0) return static_cast<uint8_t>(vector_base_ + 7);  // spurious IR7
    const uint8_t bit = static_cast<uint8_t>(1u << irq);
    irr_ &= static_cast<uint8_t>(~bit);
    isr_ |= bit;
    // Now the highest level in service: only a request above it can come.
    pending_ = (irr_ & ~imr_ & (bit - 1)) != 0;
    return static_cast<uint8_t>(vector_base_ + irq);
}

void Pic8259::WriteA0(uint8_t value) {
    if (value & kIcw1) {
        init_step_ = 2;
        expect_icw3_ = !(value & kIcw1Single);
        expect_icw4_ = (value & kIcw1Ic4) != 0;
        imr_ = 0;
        isr_ = 0;
        irr_ = 0;
        read_isr_ = false;
    } else if (value & kOcw3) {
        if (value & kOcw3ReadRegister) read_isr_ = (value & kOcw3ReadIsr) != 0;
    } else if ((value & 0xE0) == kNonSpecificEoi) {
        isr_ &= static_cast<uint8_t>(isr_ - 1);  // the highest level in service
    } else if ((value & 0xE0) == kSpecificEoi) {
        isr_ &= static_cast<uint8_t>(~(1u << (value & 7)));
    }
    Update();
}

// A0 = 1: the ICWs of an initialisation, else the mask.
void Pic8259::WriteA1(uint8_t value) {
    switch (init_step_) {
        case 2:
            vector_base_ = static_cast<uint8_t>(value & 0xF8);
            init_step_ = expect_icw3_ ? 3 : (expect_icw4_ ? 4 : 0);
            break;
        case 3:
            init_step_ = expect_icw4_ ? 4 : 0;
            break;
        case 4:
            init_step_ = 0;
            break;
        default:
            imr_ = value;
            break;
    }
    Update();
}

}  // namespace pc98
