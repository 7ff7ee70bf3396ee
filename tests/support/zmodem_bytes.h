// Hand-made ZModem frames for tests: headers and data subpackets as a
// sender would put them on the line.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

// ZPAD ZPAD ZDLE 'B', type and four bytes as lowercase hex, CRC, CR LF and
// (but for ZFIN and ZACK) XON. The position goes little-endian into the bytes.
std::string HexHeader(uint8_t type, uint32_t position);
// ZPAD ZDLE 'A', ZDLE-escaped type, bytes and CRC-16.
std::string BinaryHeader(uint8_t type, uint32_t position);
// ZDLE-escaped data, ZDLE and the frame end ('h'..'k'), escaped CRC-16.
std::string Subpacket(const std::string& data, char frame_end);
// ZModem's escaping of one byte.
std::string Escape(uint8_t b);
// The file information a ZFILE carries: name NUL size SP octal-mtime SP mode.
std::string FileInfo(const std::string& name, long size, long mtime);
uint16_t Crc16(const std::string& bytes);

}  // namespace testing_support
