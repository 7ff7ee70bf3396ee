// The ZModem receiver and its frame layer, fed an arbitrary byte stream as
// the sender's side of the line: it must end when it ends, record how, and
// touch no file outside its folder.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    fuzzing::FreshBkr bkr;
    fuzzing::Request('Z');
    fuzzing::RunDownload(bkr.image(), data, size, fuzzing::EndOf(data, size));
    return 0;
}
