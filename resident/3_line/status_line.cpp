#include "resident/3_line/status_line.h"

#include <cstring>

#include "platform/memory.h"
#include "platform/text_screen.h"

namespace bkr {

namespace {
using platform::kTextAttrSegment;
using platform::kTextCodeSegment;
constexpr int kNameCell = 0;
constexpr int kNameCells = 12;
constexpr int kReceivedCell = 13;
constexpr int kSlashCell = 19;
constexpr int kSizeCell = 20;
constexpr int kFrameCell = 27;
constexpr int kFrameCells = 5;
}  // namespace

const char kFrameNameTable[24][6] = {
    "NoCar", "ZTOut", "Z_Err", "ZRQIn", "ZRIni", "ZSIni", "Z_ACK", "ZFile",
    "ZSkip", "Z_NAK", "ZAbrt", "Z_Fin", "ZRPos", "ZData", "Z_Eof", "ZFErr",
    "Z_CRC", "ZChlg", "ZCmpl", "Z_Can", "ZFCnt", "ZCmnd", "ZSTDE", "Z_OK ",
};

void ResetStatusLine(LineState& line) {
    std::memset(line.StatusLine, ' ', kStatusLineCells);
    line.StatusLine[kSlashCell] = '/';
}

void ShiftJisToJis(uint8_t lead, uint8_t trail, uint8_t& j1, uint8_t& j2) {
    int r;
    if (lead < 0xA0) {
        r = lead - 0x70;
    } else if (lead < 0xF0) {
        r = lead - 0xB0;
    } else {
        j1 = lead;
        j2 = trail;
        return;
    }
    int t = trail;
    if (t >= 0x80) --t;
    r *= 2;
    if (t >= 0x9E) {
        t -= 0x7D;
    } else {
        --r;
        t -= 0x1F;
    }
    j1 = static_cast<uint8_t>(r);
    j2 = static_cast<uint8_t>(t);
}

void DrawStatusLine(const LineState& line) {
    const uint8_t* s = line.StatusLine;
    auto cell = [](int column, uint16_t code) {
        const auto offset = static_cast<uint16_t>(column * 2);
        platform::PokeWord(kTextCodeSegment, offset, code);
        platform::PokeWord(kTextAttrSegment, offset, kStatusAttribute);
    };
    for (int i = 0; i < kStatusLineCells;) {
        const uint8_t b = s[i];
        // Half-width katakana (A1h-DFh) and the bytes 80h and A0h are
        // one-byte characters, as the text screen shows them.
        if (!IsShiftJisLead(b)) {
            cell(i, b);
            ++i;
            continue;
        }
        // A double-byte character takes two cells; its second byte is the
        // next template byte, whatever it is. At the last cell only the
        // left half fits.
        const uint8_t trail = i + 1 < kStatusLineCells ? s[i + 1] : ' ';
        uint8_t j1, j2;
        ShiftJisToJis(b, trail, j1, j2);
        const auto low = static_cast<uint8_t>(j1 - 0x20);
        cell(i, static_cast<uint16_t>(low | (j2 << 8)));
        if (i + 1 < kStatusLineCells) cell(i + 1, static_cast<uint16_t>(low | ((j2 + 0x80) << 8)));
        i += 2;
    }
}

void ShowFrameName(const LineEngine& e, uint16_t code) {
    int index = ((code & 0xFF) + 3) & 0xFF;
    if (index > 23) index = 23;
    std::memcpy(e.Line.StatusLine + kFrameCell, kFrameNameTable[index], kFrameCells);
    DrawStatusLine(e.Line);
}

void ShowFileName(const LineEngine& e, const PString& name) {
    for (int i = 0; i < kNameCells; ++i)
        e.Line.StatusLine[kNameCell + i] = i < name.length ? name.ch[i] : ' ';
    DrawStatusLine(e.Line);
}

void FormatBlocks(int32_t bytes, uint8_t out[6]) {
    const auto n = static_cast<uint32_t>(bytes);
    auto v = static_cast<uint16_t>(n / 128);
    if (n % 128) v = static_cast<uint16_t>(v + 1);
    uint32_t rest = v;
    for (int i = 5; i >= 0; --i) {
        out[i] = static_cast<uint8_t>('0' + rest % 10);
        rest /= 10;
    }
    for (int i = 0; i < 5 && out[i] == '0'; ++i) out[i] = ' ';
}

void ShowReceivedSize(const LineEngine& e, int32_t bytes) {
    e.Status.Received = static_cast<uint32_t>(bytes);
    FormatBlocks(bytes, e.Line.StatusLine + kReceivedCell);
    DrawStatusLine(e.Line);
}

void ShowFileSize(const LineEngine& e, int32_t bytes) {
    e.Status.Announced = static_cast<uint32_t>(bytes);
    FormatBlocks(bytes, e.Line.StatusLine + kSizeCell);
    DrawStatusLine(e.Line);
}

}  // namespace bkr
