// ZModem frames as a sender puts them on the line, and the headers a
// receiver sends back. The characters and frame types keep the names of
// the published ZModem protocol (line/line_codes.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace peers::wire {

// The bytes a sender escapes with ZDLE (the byte follows with bit 6
// flipped): ZDLE itself, DLE, XON and XOFF, each with and without bit 7, as
// sz always does; with `controls` (sz -e) every byte whose bits 6 and 5 are
// clear as well.
class ZdleEscaping {
public:
    explicit ZdleEscaping(bool controls = false);
    bool Escapes(uint8_t b) const { return escape_[b]; }
    void Append(std::string& out, uint8_t b) const;

private:
    bool escape_[256] = {};
};

// What follows the frame type: the flags ZF3 ZF2 ZF1 ZF0, or a position,
// least significant byte first.
using HeaderBytes = std::array<uint8_t, 4>;
HeaderBytes PositionBytes(uint32_t position);

struct ZHeader {
    uint8_t type = 0;
    HeaderBytes bytes{};
    int32_t pos = 0;  // the four bytes as a position
};

// ZPAD ZPAD ZDLE ZHEX, type, bytes and CRC as lowercase hex digits, CR and
// LF with bit 7 set (as sz ends the line), then XON but after ZFIN and ZACK.
// `bad_crc` sends a CRC that does not match.
void AppendHexHeader(std::string& out, uint8_t type, const HeaderBytes& bytes, bool bad_crc = false);
// ZPAD ZDLE ZBIN, then type, bytes and CRC-16, escaped.
void AppendBinaryHeader(std::string& out, const ZdleEscaping& escaping, uint8_t type,
                        const HeaderBytes& bytes, bool bad_crc = false);
// The data escaped, ZDLE and the frame end (ZCRCE .. ZCRCW), the CRC over
// data and frame end, escaped; XON after ZCRCW, which waits for an answer.
void AppendSubpacket(std::string& out, const ZdleEscaping& escaping, std::string_view data,
                     uint8_t frame_end, bool bad_crc = false);

// Whole frames with sz's own escaping, for tests to put on the line.
std::string HexHeader(uint8_t type, uint32_t position);
std::string BinaryHeader(uint8_t type, uint32_t position);
std::string Subpacket(std::string_view data, char frame_end);
// Eight CAN and ten backspaces, as sz and rz cancel.
std::string CancelSequence();

// The receiver's hex and binary headers, read one byte at a time: bytes
// outside a header, and headers whose CRC is wrong, are passed over.
class ZHeaderReader {
public:
    // True when `b` ends a good header, which is then in `out`.
    bool Feed(uint8_t b, ZHeader& out);

private:
    enum class In { Hunt, Pad, PadZdle, Hex, Binary };
    In in_ = In::Hunt;
    bool escaped_ = false;
    int got_ = 0;
    uint8_t raw_[7] = {};  // type, four bytes, CRC high and low
};

}  // namespace peers::wire
