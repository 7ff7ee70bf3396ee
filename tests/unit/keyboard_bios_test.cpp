// The keyboard and its BIOS: scan codes from the keyboard through INT 09h
// into the key buffer in the BIOS data area, and out again through INT 18h;
// and the keys to press for each character a terminal types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc98/keyboard/key_layout.h"
#include "pc98/keyboard/keyboard_bios.h"
#include "pc98/machine.h"
#include "platform/cpu.h"
#include "platform/memory.h"

namespace {

using pc98::kMillisecond;
using pc98::Machine;

// Lets the keyboard send what it has queued and INT 09h take it.
void Deliver(Machine& m) {
    const pc98::Nanos until = m.now() + static_cast<pc98::Nanos>(m.keyboard().codes_waiting() + 1) * kMillisecond;
    while (m.now() < until) m.IdleStep(until);
}

void Type(Machine& m, const std::vector<uint8_t>& held, uint8_t scan) {
    for (uint8_t k : held) m.keyboard().Press(k);
    m.keyboard().Press(scan);
    m.keyboard().Release(scan);
    for (uint8_t k : held) m.keyboard().Release(k);
    Deliver(m);
}

platform::Regs Bios(uint8_t ah, uint8_t al = 0) {
    platform::Regs r{};
    r.set_ah(ah);
    r.set_al(al);
    platform::SoftwareInterrupt(0x18, r);
    return r;
}

TEST(KeyboardBios, EachKeyGivesTheKeyDataOfItsShiftState) {
    using namespace pc98;
    struct Case {
        std::vector<uint8_t> held;
        uint8_t scan;
        uint16_t data;
    };
    const Case cases[] = {
        {{}, 0x1D, 0x1D61},                     // a
        {{kScanShift}, 0x1D, 0x1D41},           // A
        {{kScanCaps}, 0x1D, 0x1D41},            // CAPS locked: A
        {{kScanCaps, kScanShift}, 0x1D, 0x1D61},
        {{kScanCaps}, 0x01, 0x0131},            // CAPS leaves the digits
        {{kScanShift}, 0x02, 0x0222},           // "
        {{kScanCtrl}, 0x2B, 0x2B03},            // CTRL+C
        {{kScanCtrl}, 0x28, 0x281D},            // CTRL+]
        {{kScanCtrl}, 0x1A, 0x1A00},            // CTRL+@ is NUL with its scan code
        {{kScanCtrl, kScanShift}, 0x1D, 0x1D01},  // CTRL comes before SHIFT
        {{kScanKana}, 0x1D, 0x1DC1},            // ﾁ
        {{kScanKana, kScanShift}, 0x03, 0x03A7},  // ｧ
        {{kScanGrph}, 0x29, 0x2980},
        {{}, kScanReturn, 0x1C0D},
        {{}, kScanUp, 0x3A00},                  // no character: the scan code alone
        {{}, kScanDelete, 0x3900},
        {{}, 0x62, 0x6200},                     // f·1
        {{kScanShift}, 0x62, 0x8200},
        {{}, 0x46, 0x4634},                     // the keypad's 4
    };
    for (const Case& c : cases) {
        Machine m;
        Type(m, c.held, c.scan);
        platform::Regs sense = Bios(0x01);
        EXPECT_EQ(sense.bh(), 1) << std::hex << int(c.scan);
        EXPECT_EQ(sense.ax, c.data) << std::hex << int(c.scan);
        EXPECT_EQ(Bios(0x00).ax, c.data) << "the read takes what the sense showed";
        EXPECT_EQ(Bios(0x01).bh(), 0) << "and the buffer is empty";
        EXPECT_EQ(Bios(0x02).al(), 0) << "every key is up again";
    }
}

TEST(KeyboardBios, TheBufferHoldsSixteenKeysAndWrapsAround) {
    Machine m;
    // Two rounds: the head and the tail pass the end of the buffer.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 17; ++i) Type(m, {}, static_cast<uint8_t>(0x10 + i % 12));
        EXPECT_EQ(platform::PeekByte(0, pc98::kKeyCount), 16) << "the seventeenth key is lost";
        for (int i = 0; i < 16; ++i) {
            const platform::Regs r = Bios(0x05);
            ASSERT_EQ(r.bh(), 1);
            EXPECT_EQ(r.ax >> 8, 0x10 + i % 12) << "in the order typed";
        }
        EXPECT_EQ(Bios(0x05).bh(), 0);
        Type(m, {}, 0x34);
        EXPECT_EQ(Bios(0x00).ax, 0x3420);
    }
    EXPECT_EQ(platform::PeekWord(0, pc98::kKeyHead), platform::PeekWord(0, pc98::kKeyTail));
}

TEST(KeyboardBios, ReadWaitsForAKeyWithInterruptsEnabled) {
    Machine m;
    struct Later {
        Machine* m;
        static void Press(void* p) {
            static_cast<Later*>(p)->m->keyboard().Press(0x14);  // T
        }
    } later{&m};
    platform::DisableInterrupts();
    m.test().AtBoundary(5, &Later::Press, &later);
    EXPECT_EQ(Bios(0x00).ax, 0x1474);
    EXPECT_FALSE(platform::InterruptsEnabled()) << "the caller's flags come back";
}

TEST(KeyboardBios, KeysDownTheShiftStateAndAnEmptiedBuffer) {
    using namespace pc98;
    Machine m;
    m.keyboard().Press(kScanShift);
    m.keyboard().Press(0x1D);
    m.keyboard().Press(kScanKana);
    Deliver(m);
    EXPECT_EQ(Bios(0x04, 0x1D >> 3).ah(), 1 << (0x1D & 7));
    EXPECT_EQ(Bios(0x04, kScanShift >> 3).ah(), (1 << (kScanShift & 7)) | (1 << (kScanKana & 7)));
    EXPECT_EQ(Bios(0x02).al(), kShiftBit | kKanaBit);
    Bios(0x03);
    EXPECT_EQ(Bios(0x01).bh(), 0) << "03h empties the buffer";
    EXPECT_EQ(Bios(0x02).al(), kShiftBit | kKanaBit) << "and leaves the shift state";
    m.keyboard().Release(kScanKana);
    Deliver(m);
    EXPECT_EQ(Bios(0x02).al(), kShiftBit) << "KANA unlocked";
}

// What a terminal types: every character it can, typed with the keys
// StrokeFor names, comes out of the BIOS as that character.
TEST(KeyLayout, EveryTypableCharacterComesBackFromItsKeys) {
    using namespace pc98;
    std::vector<uint8_t> characters = {0x1B, 0x08, 0x09, 0x0D, 0x7F};
    for (int c = 0x00; c < 0x20; ++c) characters.push_back(static_cast<uint8_t>(c));
    for (int c = 0x20; c < 0x7F; ++c) characters.push_back(static_cast<uint8_t>(c));
    for (int c = 0xA1; c <= 0xDF; ++c) characters.push_back(static_cast<uint8_t>(c));
    for (uint8_t c : characters) {
        const std::optional<KeyStroke> s = StrokeFor(c);
        ASSERT_TRUE(s) << std::hex << int(c);
        uint8_t state = 0;
        if (s->shift) state |= kShiftBit;
        if (s->ctrl) state |= kCtrlBit;
        if (s->kana) state |= kKanaBit;
        const std::optional<uint16_t> data = KeyData(s->scan, TableFor(state));
        ASSERT_TRUE(data) << std::hex << int(c);
        EXPECT_EQ(*data >> 8, s->scan);
        if (c == 0x7F) {
            EXPECT_EQ(*data, 0x3900) << "DEL is its key, without a character";
        } else {
            EXPECT_EQ(*data & 0xFF, c) << std::hex << int(c);
        }
    }
    EXPECT_EQ(StrokeFor('\r')->scan, kScanReturn) << "RETURN, not CTRL+M";
    EXPECT_FALSE(StrokeFor(0x80)) << "the semigraphics are not typed";
    EXPECT_FALSE(StrokeFor(0xFF));
}

}  // namespace
