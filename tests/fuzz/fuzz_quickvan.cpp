// The Quick Van receiver, fed whole packets: the input says which packets
// the host sends and what is in them, and the packets are framed here with
// their check bytes, so that the fuzzer gets past the framing to the
// parameter exchange, the file information, resumption, the data blocks
// and the end.
//
// The input is a list of records. The first byte of each says what the
// host sends:
//   bits 0-2  0 parameter packet, 1 file-information packet, 2 end packet,
//             3 the next data block, 4 a data block of the number in the
//             next byte, 5 EOT, 6 CAN, 7 the bytes as they are
//   bit 3     a wrong check byte
//   bit 4     the host goes on without waiting for an answer
// then, but for EOT and CAN, a length byte and that many bytes: the body,
// padded to a block, or the bytes themselves.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr uint8_t SOH = 0x01;
constexpr uint8_t EOT = 0x04;
constexpr uint8_t CAN = 0x18;
constexpr uint8_t kPadding = 0x1A;
constexpr std::size_t kBlock = 128;
constexpr uint8_t kFirstControlKind = 0x30;  // parameter; then file information, end
constexpr std::size_t kMostRecords = 128;

enum Kind : uint8_t { kParameter, kFileInfo, kEnd, kNextBlock, kNumberedBlock, kEot, kCan, kRaw };
constexpr uint8_t kKindBits = 0x07;
constexpr uint8_t kBadCheck = 0x08;
constexpr uint8_t kNoWait = 0x10;

// SOH, two bytes (a block number and its complement, or 00 and the kind of
// a control packet), the body padded to 128 bytes, and their sum.
void AppendPacket(std::vector<uint8_t>& line, uint8_t first, uint8_t second,
                  const uint8_t* body, std::size_t size, uint8_t padding, bool bad_check) {
    line.insert(line.end(), {SOH, first, second});
    uint8_t sum = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
        const uint8_t b = i < size ? body[i] : padding;
        line.push_back(b);
        sum = static_cast<uint8_t>(sum + b);
    }
    line.push_back(bad_check ? static_cast<uint8_t>(sum + 1) : sum);
}

std::vector<uint8_t> HostLine(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> line;
    line.reserve(std::min(size, kMostRecords) * (kBlock + 4 + sizeof fuzzing::kTurnMark));
    uint8_t next_block = 1;
    std::size_t i = 0;
    for (std::size_t records = 0; i < size && records < kMostRecords; ++records) {
        const uint8_t what = data[i++];
        const auto kind = static_cast<Kind>(what & kKindBits);
        uint8_t number = next_block;
        if (kind == kNumberedBlock && i < size) number = data[i++];
        const uint8_t* body = nullptr;
        std::size_t length = 0;
        if (kind != kEot && kind != kCan && i < size) {
            const uint8_t wanted = data[i++];
            length = std::min<std::size_t>(wanted, size - i);
            body = data + i;
            i += length;
        }
        const bool bad = (what & kBadCheck) != 0;
        switch (kind) {
            case kParameter:
            case kFileInfo:
            case kEnd:
                AppendPacket(line, 0x00, static_cast<uint8_t>(kFirstControlKind + kind), body,
                             std::min(length, kBlock), 0x00, bad);
                break;
            case kNextBlock:
                ++next_block;
                [[fallthrough]];
            case kNumberedBlock:
                AppendPacket(line, number, static_cast<uint8_t>(255 - number), body,
                             std::min(length, kBlock), kPadding, bad);
                break;
            case kEot:
                line.push_back(EOT);
                break;
            case kCan:
                line.push_back(CAN);
                break;
            case kRaw:
                line.insert(line.end(), body, body + length);
                break;
        }
        if (!(what & kNoWait)) {
            line.insert(line.end(), std::begin(fuzzing::kTurnMark), std::end(fuzzing::kTurnMark));
        }
    }
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::vector<uint8_t> line = HostLine(data, size);
    fuzzing::FreshBkr bkr;
    fuzzing::Request('V');
    fuzzing::RunDownload(bkr.image(), line.data(), line.size(), fuzzing::EndOf(data, size));
    return 0;
}
