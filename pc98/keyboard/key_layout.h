// What the keys of the PC-9801 keyboard give: the key data (the scan code
// in the high byte, the character in the low byte) that the keyboard
// BIOS's INT 09h converts each make code into, by the table its shift
// state selects, and the other way round, the keys to press for a
// one-byte character.
//
// The layout is the JIS keyboard's with NEC's kana; the codes are checked
// against NP2kai's keyboard BIOS (bios/keytable.res, bios/bios09.c): CAPS
// changes only the letters, CTRL gives the control character of a key
// from @ to _, keys without a character (the arrows, INS, DEL, ROLL UP
// and DOWN, HELP) give their scan code and 00h, the function keys and
// XFER, NFER and HOME CLR their code in the high byte alone.
#pragma once

#include <cstdint>
#include <optional>

namespace pc98 {

// Scan codes of the keys that take part in more than one table.
inline constexpr uint8_t kScanEsc = 0x00;
inline constexpr uint8_t kScanBackspace = 0x0E;
inline constexpr uint8_t kScanTab = 0x0F;
inline constexpr uint8_t kScanReturn = 0x1C;
inline constexpr uint8_t kScanSpace = 0x34;
inline constexpr uint8_t kScanDelete = 0x39;
inline constexpr uint8_t kScanUp = 0x3A;
inline constexpr uint8_t kScanLeft = 0x3B;
inline constexpr uint8_t kScanRight = 0x3C;
inline constexpr uint8_t kScanDown = 0x3D;
inline constexpr uint8_t kScanStop = 0x60;
inline constexpr uint8_t kScanShift = 0x70;
inline constexpr uint8_t kScanCaps = 0x71;
inline constexpr uint8_t kScanKana = 0x72;
inline constexpr uint8_t kScanGrph = 0x73;
inline constexpr uint8_t kScanCtrl = 0x74;

// Shift-state bits of the byte at 0000:053A.
inline constexpr uint8_t kShiftBit = 0x01;
inline constexpr uint8_t kCapsBit = 0x02;
inline constexpr uint8_t kKanaBit = 0x04;
inline constexpr uint8_t kGrphBit = 0x08;
inline constexpr uint8_t kCtrlBit = 0x10;

// The BIOS's conversion tables, by the shift state that selects them:
// CTRL before GRPH before the others, KANA with CAPS as KANA alone.
enum class KeyTable : uint8_t { Normal, Shift, Caps, ShiftCaps, Kana, KanaShift, Grph, Ctrl };
KeyTable TableFor(uint8_t shift_state);

// The key data of make code `scan` in `table`; none for a key that gives
// nothing there (the shift keys, STOP, COPY, an unassigned code).
std::optional<uint16_t> KeyData(uint8_t scan, KeyTable table);

// How a one-byte character is typed: its key, with SHIFT, CTRL or the
// KANA lock down. DEL (7Fh) is the DEL key, which gives no character of
// its own; the semigraphics of GRPH are not typed.
struct KeyStroke {
    uint8_t scan = 0;
    bool shift = false;
    bool ctrl = false;
    bool kana = false;
};
std::optional<KeyStroke> StrokeFor(uint8_t character);

}  // namespace pc98
