#include "pc98/keyboard/keyboard_bios.h"

#include "pc98/keyboard/key_layout.h"
#include "pc98/keyboard/keyboard.h"
#include "pc98/machine.h"
#include "pc98/x86/guest_fault.h"

namespace pc98 {

namespace {

uint16_t Word(const Memory& m, uint16_t at) { return m.Word(at); }
void SetWord(Memory& m, uint16_t at, uint16_t value) { m.SetWord(at, value); }

uint16_t Next(uint16_t slot) {
    slot = static_cast<uint16_t>(slot + 2);
    return slot >= kKeyBufferEnd ? kKeyBuffer : slot;
}

uint16_t TakeKeyData(Memory& m) {
    const uint16_t head = Word(m, kKeyHead);
    const uint16_t data = Word(m, head);
    SetWord(m, kKeyHead, Next(head));
    m.SetByte(kKeyCount, static_cast<uint8_t>(m.Byte(kKeyCount) - 1));
    return data;
}

// The bit each modifier keeps in the shift state; 0 for other keys.
uint8_t ShiftBitOf(uint8_t scan) {
    switch (scan) {
        case kScanShift: return kShiftBit;
        case kScanCaps: return kCapsBit;
        case kScanKana: return kKanaBit;
        case kScanGrph: return kGrphBit;
        case kScanCtrl: return kCtrlBit;
        default: return 0;
    }
}

}  // namespace

void ResetKeyboardData(Memory& m) {
    for (uint16_t a = kKeyBuffer; a < kKeyBufferEnd; ++a) m.SetByte(a, 0);
    SetWord(m, kKeyHead, kKeyBuffer);
    SetWord(m, kKeyTail, kKeyBuffer);
    m.SetByte(kKeyCount, 0);
    for (uint16_t a = kKeyDown; a <= kShiftStateAddress; ++a) m.SetByte(a, 0);
}

bool PutKeyData(Memory& m, uint16_t data) {
    if (m.Byte(kKeyCount) >= kKeyBufferSlots) return false;
    const uint16_t tail = Word(m, kKeyTail);
    SetWord(m, tail, data);
    SetWord(m, kKeyTail, Next(tail));
    m.SetByte(kKeyCount, static_cast<uint8_t>(m.Byte(kKeyCount) + 1));
    return true;
}

int KeysWaiting(const Memory& m) { return m.Byte(kKeyCount); }

// The STOP key is the PC-9801's Ctrl-Break, which DOS sees.
void KeyboardInterrupt(void* p, platform::Regs&) {
    auto& machine = *static_cast<Machine*>(p);
    Memory& m = machine.memory();
    const uint8_t code = machine.InPort(Keyboard::kDataPort);
    const bool released = code & Keyboard::kBreakBit;
    const auto scan = static_cast<uint8_t>(code & ~Keyboard::kBreakBit);
    const uint32_t down = kKeyDown + (scan >> 3);
    const auto bit = static_cast<uint8_t>(1u << (scan & 7));
    m.SetByte(down, static_cast<uint8_t>(released ? m.Byte(down) & ~bit : m.Byte(down) | bit));
    uint8_t state = m.Byte(kShiftStateAddress);
    if (const uint8_t shift = ShiftBitOf(scan)) {
        state = static_cast<uint8_t>(released ? state & ~shift : state | shift);
        m.SetByte(kShiftStateAddress, state);
    } else if (!released && scan == kScanStop) {
        machine.set_keyboard_break();
    } else if (!released) {
        if (const std::optional<uint16_t> data = KeyData(scan, TableFor(state))) PutKeyData(m, *data);
    }
    machine.OutPort(Pic8259::kPortA0, Pic8259::kNonSpecificEoi);
}

bool KeyboardFunction(Machine& machine, platform::Regs& r) {
    Memory& m = machine.memory();
    switch (r.ah()) {
        case 0x00:
            if (!KeysWaiting(m)) {
                // The BIOS waits with interrupts enabled until INT 09h has
                // brought a key.
                const uint16_t flags = machine.native().flags();
                machine.native().Sti();
                while (!KeysWaiting(m)) {
                    if (machine.clock().next_due() == kNever)
                        throw x86::GuestFault("INT 18h waits for a key, and nothing is left that could type one");
                    machine.IdleStep(machine.clock().next_due());
                }
                machine.native().set_flags(flags);
            }
            r.ax = TakeKeyData(m);
            return true;
        case 0x01:
        case 0x05: {
            const bool any = KeysWaiting(m) != 0;
            r.bx = static_cast<uint16_t>((r.bx & 0x00FF) | (any ? 0x0100 : 0));
            if (any) r.ax = r.ah() == 0x05 ? TakeKeyData(m) : Word(m, Word(m, kKeyHead));
            return true;
        }
        case 0x02: r.set_al(m.Byte(kShiftStateAddress)); return true;
        case 0x03: {
            const uint8_t state = m.Byte(kShiftStateAddress);
            ResetKeyboardData(m);
            m.SetByte(kShiftStateAddress, state);
            return true;
        }
        case 0x04: r.set_ah(m.Byte(kKeyDown + (r.al() & 0x0F))); return true;
        default: return false;
    }
}

}  // namespace pc98
