// The block engine (XMODEM, XMODEM-1K, YMODEM, YMODEM batch, Quick Van),
// fed an arbitrary byte stream. The first byte picks the protocol.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1 || size > 16384) return 0;
    static const char kCodes[] = {'X', 'K', 'Y', 'T', 'V'};
    const char code = kCodes[data[0] % sizeof kCodes];
    fuzzing::FreshBkr bkr;
    fuzzing::Request(static_cast<uint8_t>(code), "FUZZ.BIN");
    fuzzing::RunDownload(bkr.image(), data + 1, size - 1, fuzzing::EndOf(data, size));
    return 0;
}
