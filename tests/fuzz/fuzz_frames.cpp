// The ZModem receiver and its frame layer, fed an arbitrary byte stream as
// the sender's side of the line: it must end, record how, and write nothing
// but DOS-named files into its folder.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    const fuzzing::DownloadCheck c = fuzzing::RunDownload(data, size, 'Z');
    if (!c.ended) fuzzing::Broken("the ZModem download did not end");
    if (!c.outcome_recorded) fuzzing::Broken("no outcome");
    if (!c.names_safe) fuzzing::Broken("a file without a DOS name");
    return 0;
}
