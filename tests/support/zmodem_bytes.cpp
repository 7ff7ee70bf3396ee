#include "tests/support/zmodem_bytes.h"

#include <cstdio>

namespace testing_support {

namespace {
constexpr char kZdle = 0x18;

uint16_t Update(uint16_t crc, uint8_t b) {
    crc ^= static_cast<uint16_t>(b << 8);
    for (int i = 0; i < 8; ++i)
        crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    return crc;
}

std::string Hex(uint8_t b) {
    char s[3];
    std::snprintf(s, sizeof s, "%02x", b);
    return s;
}
}  // namespace

uint16_t Crc16(const std::string& bytes) {
    uint16_t crc = 0;
    for (char c : bytes) crc = Update(crc, static_cast<uint8_t>(c));
    return crc;
}

std::string Escape(uint8_t b) {
    switch (b) {
        case 0x18: case 0x10: case 0x11: case 0x13: case 0x90: case 0x91: case 0x93:
            return std::string{kZdle, static_cast<char>(b ^ 0x40)};
        case 0x7F:
            return std::string{kZdle, 'l'};
        case 0xFF:
            return std::string{kZdle, 'm'};
        default:
            return std::string(1, static_cast<char>(b));
    }
}

std::string HexHeader(uint8_t type, uint32_t position) {
    std::string raw{static_cast<char>(type), static_cast<char>(position),
                    static_cast<char>(position >> 8), static_cast<char>(position >> 16),
                    static_cast<char>(position >> 24)};
    const uint16_t crc = Crc16(raw);
    std::string out = "**\x18" "B";
    for (char c : raw) out += Hex(static_cast<uint8_t>(c));
    out += Hex(static_cast<uint8_t>(crc >> 8)) + Hex(static_cast<uint8_t>(crc)) + "\r\n";
    if (type != 8 && type != 3) out += '\x11';
    return out;
}

std::string BinaryHeader(uint8_t type, uint32_t position) {
    std::string raw{static_cast<char>(type), static_cast<char>(position),
                    static_cast<char>(position >> 8), static_cast<char>(position >> 16),
                    static_cast<char>(position >> 24)};
    const uint16_t crc = Crc16(raw);
    std::string out = "*\x18" "A";
    for (char c : raw) out += Escape(static_cast<uint8_t>(c));
    out += Escape(static_cast<uint8_t>(crc >> 8)) + Escape(static_cast<uint8_t>(crc));
    return out;
}

std::string Subpacket(const std::string& data, char frame_end) {
    std::string out;
    for (char c : data) out += Escape(static_cast<uint8_t>(c));
    const uint16_t crc = Crc16(data + frame_end);
    out += kZdle;
    out += frame_end;
    out += Escape(static_cast<uint8_t>(crc >> 8)) + Escape(static_cast<uint8_t>(crc));
    return out;
}

std::string FileInfo(const std::string& name, long size, long mtime) {
    char tail[64];
    std::snprintf(tail, sizeof tail, "%ld %lo 100644", size, mtime);
    return name + std::string(1, '\0') + tail + std::string(1, '\0');
}

}  // namespace testing_support
