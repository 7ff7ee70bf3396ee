// The file-information parsers: a ZModem ZFILE subpacket or a YMODEM header
// block (ParseFileInfo and PrepareOutputFile), and a Quick Van
// file-information packet (QvTakeFileInfo). The first byte picks which.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "resident/1_image/resident_image.h"
#include "resident/5_files/file_names.h"
#include "resident/5_files/received_files.h"
#include "resident/7_receivers/quickvan.h"
#include "resident/8_program/wiring.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// One input, split up. The info pointer borrows the fuzzer's bytes behind the selector, so a Case
// is valid only during that call.
struct Case {
    const uint8_t* info;
    std::size_t size;
    uint8_t mode;  // 0 ZModem, 1 YMODEM header block, 2 Quick Van
};

// Runs as the task's body, with the Case passed through arg. It fills in the state the parsers
// read, then calls the one for the mode.
void TakeInfo(bkr::ResidentImage& im, void* arg) {
    const Case& c = *static_cast<const Case*>(arg);
    bkr::TransferState& ts = im.Transfer;
    // The entry point limits size to 1024 bytes; it may be 0.
    std::memcpy(ts.Data.DataBuffer, c.info, c.size);
    ts.Data.DataCount = static_cast<uint16_t>(c.size);
    ts.Blocks.BlockIndex = static_cast<uint16_t>(c.size);
    ts.File.DownloadFolder.Assign("C:\\");
    ts.Blocks.QuickVanMode = c.mode == 2;
    // The low two bits of the size vary the option from 0 to 3: 1022 bytes give 2.
    ts.File.ConversionOption = static_cast<uint8_t>(c.size & 3);
    if (c.mode == 2) {
        bkr::QvTakeFileInfo(bkr::ReceiverOf(im));
        return;
    }
    bkr::ParseFileInfo(ts.File, ts.Data.DataBuffer, static_cast<int>(c.size));
    // Holds for ZModem and YMODEM names alike, whatever the input.
    if (fuzzing::NamesAFolder(ts.File.FileName.view())) fuzzing::Broken("a directory part survived");
    // Only a ZModem name goes on to the output file step.
    if (c.mode != 0) return;
    const int prepared = bkr::PrepareOutputFile(bkr::FileHandlingOf(im), false);
    if (prepared != bkr::kReceiveFile && prepared != bkr::kSkipFile && prepared != bkr::kFileError)
        fuzzing::Broken("PrepareOutputFile result");
    // The name is checked after the call, and only when the file is to be received; a skipped or
    // failed one may keep an unsafe name.
    if (prepared == bkr::kReceiveFile && !bkr::IsSafeFileName(ts.File.FileName))
        fuzzing::Broken("unsafe name accepted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // One selector byte and at most 1024 bytes of information.
    if (size < 1 || size > 1025) return 0;
    Case c{data + 1, size - 1, static_cast<uint8_t>(data[0] % 3)};
    fuzzing::FreshBkr bkr;
    fuzzing::RunAsTask(bkr.image(), &TakeInfo, &c);
    return 0;
}
