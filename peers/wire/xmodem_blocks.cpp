/*
 * Builds one XMODEM or YMODEM block as bytes ready for the line, taking the check value over the
 * body alone.
 */
#include "peers/wire/xmodem_blocks.h"

#include "peers/wire/crc16.h"

namespace peers::wire::xmodem {

uint8_t Checksum(const uint8_t* data, std::size_t n) {
    uint8_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + data[i]);
    return sum;
}

std::vector<uint8_t> Block(uint8_t number, const std::vector<uint8_t>& body, Check check) {
    std::vector<uint8_t> block;
    // Three bytes go before the body and at most two after it.
    block.reserve(body.size() + 5);
    // Any size but 128 is announced as STX, so the caller must pad the body to 128 or 1,024 bytes
    // first.
    block.push_back(body.size() == kShortBlock ? SOH : STX);
    block.push_back(number);
    block.push_back(static_cast<uint8_t>(255 - number));
    block.insert(block.end(), body.begin(), body.end());
    if (check == Check::Crc16) {
        const uint16_t crc = Crc16(body.data(), body.size());
        block.push_back(static_cast<uint8_t>(crc >> 8));
        block.push_back(static_cast<uint8_t>(crc));
    } else {
        block.push_back(Checksum(body.data(), body.size()));
    }
    return block;
}

}  // namespace peers::wire::xmodem
