#include "resident/3_line/frames.h"

#include "resident/1_image/download_status.h"
#include "resident/1_image/line_codes.h"
#include "resident/3_line/crc16.h"
#include "resident/3_line/serial.h"

namespace bkr {

namespace {

constexpr int kDataBudget = 1024;
constexpr int kCancelCans = 8;
constexpr int kCancelBackspaces = 10;
constexpr int kFinishTries = 4;

int32_t HeaderToPosition(const uint8_t* h) {
    return static_cast<int32_t>(static_cast<uint32_t>(h[0]) | static_cast<uint32_t>(h[1]) << 8 |
                                static_cast<uint32_t>(h[2]) << 16 | static_cast<uint32_t>(h[3]) << 24);
}

}  // namespace

void SendHexByte(const LineEngine& e, uint8_t b) {
    static const char kDigits[] = "0123456789abcdef";
    SendByte(e, static_cast<uint8_t>(kDigits[b >> 4]));
    SendByte(e, static_cast<uint8_t>(kDigits[b & 15]));
}

void SendHexHeader(const LineEngine& e, uint16_t type, const uint8_t* header) {
    const auto t = static_cast<uint8_t>(type);
    SendByte(e, ZPAD);
    SendByte(e, ZPAD);
    SendByte(e, ZDLE);
    SendByte(e, ZHEX);
    SendHexByte(e, t);
    uint16_t crc = UpdateCrc16(0, t);
    for (int i = 0; i < 4; ++i) {
        SendHexByte(e, header[i]);
        crc = UpdateCrc16(crc, header[i]);
    }
    crc = UpdateCrc16(UpdateCrc16(crc, 0), 0);
    SendHexByte(e, static_cast<uint8_t>(crc >> 8));
    SendHexByte(e, static_cast<uint8_t>(crc));
    SendByte(e, CR);
    SendByte(e, LF);
    if (t != ZFIN && t != ZACK) SendByte(e, XON);
}

void SendCancel(const LineEngine& e) {
    for (int i = 0; i < kCancelCans; ++i) {
        SendByte(e, CAN);
        TaskYield(e.Task);
    }
    for (int i = 0; i < kCancelBackspaces; ++i) SendByte(e, BS);
}

bool CheckAbort(const LineEngine& e) {
    if (!AbortRequested(e)) return false;
    NoteEndReason(e.Status, EndReason::Aborted);
    SendCancel(e);
    return true;
}

uint16_t ReadHeaderByte(const LineEngine& e) {
    for (;;) {
        uint16_t c = ReadByte(e);
        if (c == kTimeout) return kTimeout;
        c &= 0x7F;
        if (c != XON && c != XOFF) return c;
    }
}

namespace {

// What follows a ZDLE. Out of line: most bytes are no ZDLE, and their
// test stays in the caller's loop.
[[gnu::noinline]] uint16_t DecodeZdle(const LineEngine& e) {
    uint16_t c = ReadByte(e);
    for (int more = 0; more < 3 && c == CAN; ++more) c = ReadByte(e);
    if (c == CAN) return kGotCan;
    if (c >= ZCRCE && c <= ZCRCW) return static_cast<uint16_t>(0x0100 + c);
    if (c == ZRUB0) return 0x7F;
    if (c == ZRUB1) return 0xFF;
    if (c == kTimeout) return kTimeout;
    if ((c & 0x60) == 0x40) return static_cast<uint16_t>(c ^ 0x40);
    return kError;
}

bool IsFlowControl(uint16_t c) {
    const uint16_t low = c & 0x7F;
    return c <= 0xFF && (low == XON || low == XOFF);
}

}  // namespace

uint16_t ReadEscapedByte(const LineEngine& e) {
    const uint16_t c = ReadByte(e);
    return c == ZDLE ? DecodeZdle(e) : c;
}

uint16_t ReadHexPair(const LineEngine& e) {
    uint16_t value = 0;
    for (int i = 0; i < 2; ++i) {
        const uint16_t c = ReadHeaderByte(e);
        if (c == kTimeout) return kTimeout;
        auto d = static_cast<uint16_t>(c - 0x30);
        if (d > 9) d = static_cast<uint16_t>(d - 0x27);
        if (d & ~0x0F) return kError;
        value = static_cast<uint16_t>(value * 16 + d);
    }
    return value;
}

uint16_t ReadBinaryHeader(const LineEngine& e, uint8_t* header) {
    const uint16_t t = ReadEscapedByte(e);
    if (IsNegative(t)) return t;
    uint16_t crc = UpdateCrc16(0, static_cast<uint8_t>(t));
    for (int i = 0; i < 4; ++i) {
        const uint16_t b = ReadEscapedByte(e);
        if (!IsByte(b)) return b;
        header[i] = static_cast<uint8_t>(b);
        crc = UpdateCrc16(crc, static_cast<uint8_t>(b));
    }
    for (int i = 0; i < 2; ++i) {
        const uint16_t b = ReadEscapedByte(e);
        if (!IsByte(b)) return b;
        crc = UpdateCrc16(crc, static_cast<uint8_t>(b));
    }
    return crc != 0 ? kError : t;
}

uint16_t ReadHexHeader(const LineEngine& e, uint8_t* header) {
    const uint16_t t = ReadHexPair(e);
    if (IsNegative(t)) return t;
    uint16_t crc = UpdateCrc16(0, static_cast<uint8_t>(t));
    for (int i = 0; i < 4; ++i) {
        const uint16_t b = ReadHexPair(e);
        if (IsNegative(b)) return b;
        header[i] = static_cast<uint8_t>(b);
        crc = UpdateCrc16(crc, static_cast<uint8_t>(b));
    }
    for (int i = 0; i < 2; ++i) {
        const uint16_t b = ReadHexPair(e);
        if (IsNegative(b)) return b;
        crc = UpdateCrc16(crc, static_cast<uint8_t>(b));
    }
    if (crc != 0) return kError;
    // CR and LF; an XON after them is left for the next hunt to skip.
    ReadByteShort(e);
    ReadByteShort(e);
    return t;
}

uint16_t ReceiveHeader(const LineEngine& e, uint8_t* header) {
    bool saw_pad = false;
    int lone_can_left = 3;
    uint16_t r;
    for (;;) {
        if (CheckAbort(e)) return kZCanResult;
        uint16_t c = ReadHeaderByte(e);
        bool examined = false;
        while (!examined) {
            examined = true;
            if (IsNegative(c)) return kError;
            if (c == ZPAD) {
                saw_pad = true;
                lone_can_left = 3;
            } else if (c == ZDLE && saw_pad) {
                c = ReadHeaderByte(e);
                if (c == ZBIN) {
                    r = ReadBinaryHeader(e, header);
                    *e.Kernel.Links.HeaderPos = HeaderToPosition(header);
                    return r;
                }
                if (c == ZHEX) {
                    r = ReadHexHeader(e, header);
                    *e.Kernel.Links.HeaderPos = HeaderToPosition(header);
                    return r;
                }
                if (c == CAN) return kZCanResult;
                saw_pad = false;
                examined = false;  // look at this byte again
            } else if (c == ZDLE) {
                if (lone_can_left == 0) return kZCanResult;
                --lone_can_left;
            } else {
                saw_pad = false;
                lone_can_left = 3;
            }
        }
    }
}

uint16_t ReceiveData(const LineEngine& e, uint8_t*) {
    const EngineLinks& l = e.Kernel.Links;
    int budget = kDataBudget;
    uint16_t count = 0;
    uint16_t crc = 0;
    auto done = [&](uint16_t result) {
        *l.DataCount = count;
        return result;
    };
    // A sender puts XON after a hex header, and some follow a hex header
    // with a subpacket (sz -e sends its ZSINIT so). Data never hold a bare
    // XON or XOFF, which ZModem always escapes: before the first byte they
    // are flow control, not data.
    uint16_t next = ReadByte(e);
    while (IsFlowControl(next)) next = ReadByte(e);
    uint8_t* const data = l.DataBuffer;
    for (;;) {
        uint16_t c = next == ZDLE ? DecodeZdle(e) : next;
        if (IsByte(c)) {
            if (budget == 0) return done(kError);  // longer than 1,024 bytes
            --budget;
            data[count++] = static_cast<uint8_t>(c);
            crc = UpdateCrc16(crc, static_cast<uint8_t>(c));
            next = ReadByte(e);
            continue;
        }
        for (;;) {  // examine the code c
            if (IsNegative(c)) return done(c);
            if (c == kGotCan) c = kZCanResult;
            if (c >= kGotCrcE && c <= kGotCrcW) {
                const uint16_t frame_end = c;
                crc = UpdateCrc16(crc, static_cast<uint8_t>(c));
                uint16_t b = 0;
                int got = 0;
                for (; got < 2; ++got) {
                    b = ReadEscapedByte(e);
                    if (!IsByte(b)) break;
                    crc = UpdateCrc16(crc, static_cast<uint8_t>(b));
                }
                if (got < 2) {
                    // A code where a CRC byte belongs is looked at afresh; a
                    // frame end there replaces the one remembered.
                    c = b;
                    continue;
                }
                return done(crc != 0 ? kError : frame_end);
            }
            PurgeLine(e);
            return done(c);
        }
    }
}

void StoreHeader(const LineEngine& e, int32_t position) {
    const auto p = static_cast<uint32_t>(position);
    uint8_t* h = e.Kernel.Links.TransmitHeader;
    h[0] = static_cast<uint8_t>(p);
    h[1] = static_cast<uint8_t>(p >> 8);
    h[2] = static_cast<uint8_t>(p >> 16);
    h[3] = static_cast<uint8_t>(p >> 24);
}

void SendFinish(const LineEngine& e) {
    const EngineLinks& l = e.Kernel.Links;
    StoreHeader(e, *l.HeaderPos);
    PurgeLine(e);
    for (int attempt = 0; attempt < kFinishTries; ++attempt) {
        SendHexHeader(e, ZFIN, l.TransmitHeader);
        const uint16_t c = ReadByteShort(e);
        if (c == kTimeout) return;
        if (c == 'O') {
            // The second "O" ends the sender's part: what follows is the
            // host's (its prompt, its menu), for the program that has the
            // line after BKR, not to be purged.
            ReadByteShort(e);
            return;
        }
        PurgeLine(e);
    }
}

}  // namespace bkr
