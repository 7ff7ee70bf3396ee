// The block engine (XMODEM, XMODEM-1K, YMODEM batch, Quick Van), fed an
// arbitrary byte stream. The first byte picks the protocol.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1 || size > 16384) return 0;
    static const char kCodes[] = {'X', 'K', 'Y', 'T', 'V'};
    const char code = kCodes[data[0] % sizeof kCodes];
    const fuzzing::DownloadCheck c = fuzzing::RunDownload(data + 1, size - 1, code, "FUZZ.BIN");
    if (!c.ended) fuzzing::Broken("the download did not end");
    if (!c.outcome_recorded) fuzzing::Broken("no outcome");
    if (!c.names_safe) fuzzing::Broken("a file without a DOS name");
    return 0;
}
