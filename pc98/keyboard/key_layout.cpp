#include "pc98/keyboard/key_layout.h"

namespace pc98 {

namespace {

constexpr uint8_t kNone = 0xFF;
constexpr uint8_t kLastCharacterKey = kScanSpace;
constexpr uint8_t kFirstKeypadKey = 0x40, kLastKeypadKey = 0x50;
constexpr uint8_t kScanUnderscore = 0x33;
constexpr uint8_t kScanXfer = 0x35, kScanHomeClr = 0x3E, kScanHelp = 0x3F, kScanNfer = 0x51, kScanHome = 0x5E;
constexpr uint8_t kScanF1 = 0x62, kScanF10 = 0x6B;

// The character keys 00h-34h, a string a table, indexed by scan code: ESC,
// the digit row up to the yen key, BS, TAB, the Q row, RETURN, the A row,
// the key right of it, the Z row with the key left of the space bar, and
// the space bar. FFh: no character.
constexpr const char kNormal[] =
    "\x1b" "1234567890-^\\" "\b\t" "qwertyuiop@[" "\r" "asdfghjkl;:" "]" "zxcvbnm,./" "\xff" " ";
constexpr const char kShifted[] =
    "\x1b" "!\"#$%&'()0=`|" "\b\t" "QWERTYUIOP~{" "\r" "ASDFGHJKL+*" "}" "ZXCVBNM<>?" "_" " ";
constexpr const char kKana[] =
    "\x1b" "\xc7\xcc\xb1\xb3\xb4\xb5\xd4\xd5\xd6\xdc\xce\xcd\xb0" "\b\t"
    "\xc0\xc3\xb2\xbd\xb6\xdd\xc5\xc6\xd7\xbe\xde\xdf" "\r" "\xc1\xc4\xbc\xca\xb7\xb8\xcf\xc9\xd8\xda\xb9"
    "\xd1" "\xc2\xbb\xbf\xcb\xba\xd0\xd3\xc8\xd9\xd2" "\xdb" " ";
constexpr const char kKanaShifted[] =
    "\x1b" "\xc7\xcc\xa7\xa9\xaa\xab\xac\xad\xae\xa6\xce\xcd\xb0" "\b\t"
    "\xc0\xc3\xa8\xbd\xb6\xdd\xc5\xc6\xd7\xbe\xde\xa2" "\r" "\xc1\xc4\xbc\xca\xb7\xb8\xcf\xc9\xd8\xda\xb9"
    "\xa3" "\xaf\xbb\xbf\xcb\xba\xd0\xd3\xa4\xa1\xa5" "\xdb" " ";
constexpr const char kGrph[] =
    "\x1b" "\xff\xff\xff\xff\xf2\xf3\xf4\xf5\xf6\xf7\x8c\x8b\xf1" "\b\t"
    "\x9c\x9d\xe4\xe5\xee\xef\xf0\xe8\xe9\x8d\x8a\xff" "\r" "\x9e\x9f\xe6\xe7\xec\xed\xea\xeb\x8e\x89\x94"
    "\xff" "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x97" "\xff" " ";
// The keypad, 40h-50h: the same characters in every table but GRPH's.
constexpr const char kKeypad[] = "-/789*456+123=0,.";
constexpr const char kKeypadGrph[] = "-/" "\x98\x91\x99\x95\xe1\xe2\xe3\xe0\x93\x8f\x92\x96\x9a\x90\x9b";

static_assert(sizeof kNormal - 1 == kLastCharacterKey + 1 && sizeof kShifted == sizeof kNormal &&
              sizeof kKana == sizeof kNormal && sizeof kKanaShifted == sizeof kNormal && sizeof kGrph == sizeof kNormal);
static_assert(sizeof kKeypad - 1 == kLastKeypadKey - kFirstKeypadKey + 1 && sizeof kKeypadGrph == sizeof kKeypad);

uint8_t At(const char* table, uint8_t index) { return static_cast<uint8_t>(table[index]); }

bool Shifted(KeyTable t) { return t == KeyTable::Shift || t == KeyTable::ShiftCaps || t == KeyTable::KanaShift; }

uint8_t SwapCase(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 'a');
    return c;
}

// The character of a character key (00h-34h) in `table`.
uint8_t Character(uint8_t scan, KeyTable table) {
    switch (table) {
        case KeyTable::Normal: return At(kNormal, scan);
        case KeyTable::Shift: return At(kShifted, scan);
        case KeyTable::Caps: return SwapCase(At(kNormal, scan));
        case KeyTable::ShiftCaps: return SwapCase(At(kShifted, scan));
        case KeyTable::Kana: return At(kKana, scan);
        case KeyTable::KanaShift: return At(kKanaShifted, scan);
        case KeyTable::Grph: return At(kGrph, scan);
        case KeyTable::Ctrl: {
            const uint8_t c = At(kNormal, scan);
            if (scan == kScanUnderscore) return 0x1F;
            if (c >= 0x40 && c < 0x80) return static_cast<uint8_t>(c & 0x1F);
            return c < 0x20 || c == ' ' ? c : kNone;
        }
    }
    return kNone;
}

uint16_t HighByte(uint8_t code) { return static_cast<uint16_t>(code << 8); }

}  // namespace

KeyTable TableFor(uint8_t shift_state) {
    if (shift_state & kCtrlBit) return KeyTable::Ctrl;
    if (shift_state & kGrphBit) return KeyTable::Grph;
    const bool shift = shift_state & kShiftBit;
    if (shift_state & kKanaBit) return shift ? KeyTable::KanaShift : KeyTable::Kana;
    if (shift_state & kCapsBit) return shift ? KeyTable::ShiftCaps : KeyTable::Caps;
    return shift ? KeyTable::Shift : KeyTable::Normal;
}

std::optional<uint16_t> KeyData(uint8_t scan, KeyTable table) {
    const bool shifted = Shifted(table);
    if (scan <= kLastCharacterKey) {
        const uint8_t c = Character(scan, table);
        if (c == kNone) return std::nullopt;
        return static_cast<uint16_t>(HighByte(scan) | c);
    }
    if (scan >= kFirstKeypadKey && scan <= kLastKeypadKey) {
        const uint8_t i = static_cast<uint8_t>(scan - kFirstKeypadKey);
        return static_cast<uint16_t>(HighByte(scan) | At(table == KeyTable::Grph ? kKeypadGrph : kKeypad, i));
    }
    if (scan == kScanXfer) return HighByte(table == KeyTable::Ctrl ? 0xB5 : shifted ? 0xA5 : kScanXfer);
    if (scan == kScanNfer) return HighByte(table == KeyTable::Ctrl ? 0xB1 : shifted ? 0xA1 : kScanNfer);
    if (scan == kScanHomeClr) {
        if (table == KeyTable::Grph || table == KeyTable::Ctrl) return std::nullopt;
        return HighByte(shifted ? 0xAE : kScanHomeClr);
    }
    if (scan > kScanXfer && scan <= kScanHelp) return HighByte(scan);  // ROLL UP to HELP, no character
    if (scan == kScanHome) return HighByte(0xAE);
    if (scan >= kScanF1 && scan <= kScanF10) {
        if (table == KeyTable::Grph) return std::nullopt;
        return HighByte(static_cast<uint8_t>(scan + (table == KeyTable::Ctrl ? 0x30 : shifted ? 0x20 : 0)));
    }
    return std::nullopt;
}

std::optional<KeyStroke> StrokeFor(uint8_t character) {
    if (character == 0x7F) return KeyStroke{kScanDelete};
    if (character == kNone) return std::nullopt;
    struct Way {
        KeyTable table;
        KeyStroke held;
    };
    // The key that has the character without a shift key first, so that
    // RETURN and not CTRL+M types CR.
    constexpr Way kWays[] = {
        {KeyTable::Normal, {}},
        {KeyTable::Shift, {0, true, false, false}},
        {KeyTable::Kana, {0, false, false, true}},
        {KeyTable::KanaShift, {0, true, false, true}},
        {KeyTable::Ctrl, {0, false, true, false}},
    };
    for (const Way& w : kWays) {
        for (uint8_t scan = 0; scan <= kLastCharacterKey; ++scan) {
            if (Character(scan, w.table) != character) continue;
            KeyStroke s = w.held;
            s.scan = scan;
            return s;
        }
    }
    return std::nullopt;
}

}  // namespace pc98
