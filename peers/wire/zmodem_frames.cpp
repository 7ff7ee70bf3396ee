/*
 * Turns ZModem headers and subpackets into line bytes, and picks the receiver's headers out of a
 * byte stream. The builders append to the caller's string, so one buffer can serve many frames.
 * Binary headers and subpackets go through a ZdleEscaping table, while hex headers consist of
 * digits and fixed bytes and bypass it. ZHeaderReader is the reverse path: a state machine that
 * keeps its place between calls, undoes hex or escaping, and reports a header once its CRC agrees.
 */
#include "peers/wire/zmodem_frames.h"

#include "peers/wire/crc16.h"
#include "resident/1_image/line_codes.h"

namespace peers::wire {

namespace {

using namespace bkr;  // the ZModem characters and frame types

constexpr uint8_t kEscapeFlip = 0x40;
constexpr int kCancelCans = 8;
constexpr int kCancelBackspaces = 10;

void AppendHexByte(std::string& out, uint8_t b) {
    static const char kDigits[] = "0123456789abcdef";
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
}

// Only lowercase digits count, as AppendHexByte writes them; -1 for anything else makes the reader
// drop the header.
int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

uint16_t HeaderCrc(uint8_t type, const HeaderBytes& bytes, bool bad_crc) {
    uint16_t crc = UpdateCrc16(0, type);
    for (uint8_t b : bytes) crc = UpdateCrc16(crc, b);
    // Flipping one bit guarantees a mismatch, whatever the right CRC is.
    return bad_crc ? static_cast<uint16_t>(crc ^ 1) : crc;
}

}  // namespace

ZdleEscaping::ZdleEscaping(bool controls) {
    for (int b = 0; b < 256; ++b) {
        switch (b) {
            case ZDLE: case 0x10: case 0x90: case XON: case XON | 0x80: case XOFF: case XOFF | 0x80:
                escape_[b] = true;
                break;
            default:
                // Clear bits 6 and 5 mean 0x00 to 0x1F and 0x80 to 0x9F, so CR is escaped both as
                // 0x0D and as 0x8D.
                escape_[b] = controls && (b & 0x60) == 0;
        }
    }
}

void ZdleEscaping::Append(std::string& out, uint8_t b) const {
    if (Escapes(b)) {
        out += static_cast<char>(ZDLE);
        // XON, 0x11, goes out as ZDLE 0x51; flipping the same bit again restores it.
        out += static_cast<char>(b ^ kEscapeFlip);
    } else {
        out += static_cast<char>(b);
    }
}

HeaderBytes PositionBytes(uint32_t position) {
    HeaderBytes bytes;
    // Position 0x00012345 becomes 45 23 01 00.
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<uint8_t>(position >> (8 * i));
    return bytes;
}

void AppendHexHeader(std::string& out, uint8_t type, const HeaderBytes& bytes, bool bad_crc) {
    out += {static_cast<char>(ZPAD), static_cast<char>(ZPAD), static_cast<char>(ZDLE), static_cast<char>(ZHEX)};
    AppendHexByte(out, type);
    for (uint8_t b : bytes) AppendHexByte(out, b);
    const uint16_t crc = HeaderCrc(type, bytes, bad_crc);
    AppendHexByte(out, static_cast<uint8_t>(crc >> 8));
    AppendHexByte(out, static_cast<uint8_t>(crc));
    out += static_cast<char>(CR);
    out += static_cast<char>(LF | 0x80);
    if (type != ZFIN && type != ZACK) out += static_cast<char>(XON);
}

void AppendBinaryHeader(std::string& out, const ZdleEscaping& escaping, uint8_t type,
                        const HeaderBytes& bytes, bool bad_crc) {
    out += {static_cast<char>(ZPAD), static_cast<char>(ZDLE), static_cast<char>(ZBIN)};
    escaping.Append(out, type);
    for (uint8_t b : bytes) escaping.Append(out, b);
    const uint16_t crc = HeaderCrc(type, bytes, bad_crc);
    escaping.Append(out, static_cast<uint8_t>(crc >> 8));
    escaping.Append(out, static_cast<uint8_t>(crc));
}

void AppendSubpacket(std::string& out, const ZdleEscaping& escaping, std::string_view data,
                     uint8_t frame_end, bool bad_crc) {
    // Written through a pointer into room for the worst case (every byte
    // escaped): this is the in-process sender's busiest loop.
    const std::size_t start = out.size();
    // Twice the data, two bytes for ZDLE and the frame end, four for a CRC with both bytes
    // escaped, and one for XON. Writing through `p` is unchecked, so this sum must grow with
    // anything added below.
    out.resize(start + 2 * data.size() + 7);
    char* p = out.data() + start;
    auto put = [&](uint8_t b) {
        if (escaping.Escapes(b)) {
            *p++ = static_cast<char>(ZDLE);
            // `b` is the lambda's own copy, so the CRC below still sees the unescaped byte.
            b ^= kEscapeFlip;
        }
        *p++ = static_cast<char>(b);
    };
    uint16_t crc = 0;
    for (char c : data) {
        put(static_cast<uint8_t>(c));
        crc = UpdateCrc16(crc, static_cast<uint8_t>(c));
    }
    *p++ = static_cast<char>(ZDLE);
    *p++ = static_cast<char>(frame_end);
    // The frame end counts towards the CRC, but the ZDLE before it does not. Both are written
    // without `put`, which would escape that ZDLE and hide the end of the data.
    crc = UpdateCrc16(crc, frame_end);
    if (bad_crc) crc ^= 1;
    put(static_cast<uint8_t>(crc >> 8));
    put(static_cast<uint8_t>(crc));
    if (frame_end == ZCRCW) *p++ = static_cast<char>(XON);
    // Cuts off the room that was not needed.
    out.resize(static_cast<std::size_t>(p - out.data()));
}

std::string HexHeader(uint8_t type, uint32_t position) {
    std::string out;
    AppendHexHeader(out, type, PositionBytes(position));
    return out;
}

std::string BinaryHeader(uint8_t type, uint32_t position) {
    std::string out;
    AppendBinaryHeader(out, ZdleEscaping(), type, PositionBytes(position));
    return out;
}

std::string Subpacket(std::string_view data, char frame_end) {
    std::string out;
    AppendSubpacket(out, ZdleEscaping(), data, static_cast<uint8_t>(frame_end));
    return out;
}

std::string CancelSequence() {
    return std::string(kCancelCans, static_cast<char>(CAN)) + std::string(kCancelBackspaces, static_cast<char>(BS));
}

// `out` is written only when the CRC agrees, so after false it holds what it held before.
bool ZHeaderReader::Feed(uint8_t b, ZHeader& out) {
    // Bit 7 is ignored while hunting and in hex digits. The binary branch uses `b` itself, since
    // there all eight bits are data.
    const auto c = static_cast<uint8_t>(b & 0x7F);
    switch (in_) {
        case In::Hunt:
            if (c == ZPAD) in_ = In::Pad;
            return false;
        case In::Pad:
            if (c == ZDLE) in_ = In::PadZdle;
            else if (c != ZPAD) in_ = In::Hunt;
            return false;
        case In::PadZdle:
            // A hex header broken off by a bad digit leaves `got_` part way, so the count starts
            // afresh here.
            got_ = 0;
            escaped_ = false;
            // A ZPAD at this point may open the next header, so it counts as one instead of
            // sending the reader back to the hunt.
            in_ = c == ZHEX ? In::Hex : c == ZBIN ? In::Binary : c == ZPAD ? In::Pad : In::Hunt;
            return false;
        case In::Hex: {
            const int v = HexValue(c);
            if (v < 0) {
                in_ = In::Hunt;
                return false;
            }
            // Digits come in pairs, high half first: '1' stores 0x10, then '8' makes it 0x18.
            // Fourteen digits fill the seven bytes.
            if (got_ % 2 == 0) raw_[got_ / 2] = static_cast<uint8_t>(v << 4);
            else raw_[got_ / 2] = static_cast<uint8_t>(raw_[got_ / 2] | v);
            if (++got_ < 2 * static_cast<int>(sizeof raw_)) return false;
            break;
        }
        case In::Binary: {
            if (!escaped_ && b == ZDLE) {
                escaped_ = true;
                return false;
            }
            uint8_t v = b;
            if (escaped_) {
                escaped_ = false;
                // ZRUB0 and ZRUB1 are codes of their own for 0x7F and 0xFF; other escaped bytes
                // get bit 6 flipped back.
                v = b == ZRUB0 ? 0x7F : b == ZRUB1 ? 0xFF : static_cast<uint8_t>(b ^ kEscapeFlip);
            }
            raw_[got_] = v;
            if (++got_ < static_cast<int>(sizeof raw_)) return false;
            break;
        }
    }
    // Set before the CRC test, so that a bad header also leaves the reader hunting for the next
    // one.
    in_ = In::Hunt;
    if (Crc16(raw_, 5) != (raw_[5] << 8 | raw_[6])) return false;
    out.type = raw_[0];
    out.pos = 0;
    for (int i = 0; i < 4; ++i) {
        out.bytes[static_cast<std::size_t>(i)] = raw_[1 + i];
        // The shift is done unsigned because the top byte can reach the sign bit. Such a position
        // comes out negative, and users of `pos` must expect that.
        out.pos |= static_cast<int32_t>(static_cast<uint32_t>(raw_[1 + i]) << (8 * i));
    }
    return true;
}

}  // namespace peers::wire
