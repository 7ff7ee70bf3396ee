// The file-information parsers: a ZModem ZFILE subpacket or a YMODEM header
// block (ParseFileInfo and PrepareOutputFile), and a Quick Van
// file-information packet (QvTakeFileInfo). The first byte picks which.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "kernel/resident_image.h"
#include "pc98/dos/dos_names.h"
#include "protocols/quickvan.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/bkr_fixture.h"
#include "tests/support/scripted_cable.h"
#include "tests/support/task_runner.h"
#include "transfer/file_names.h"
#include "transfer/received_files.h"

namespace {

bool HasSeparator(const bkr::PString& name) {
    for (int i = 0; i < name.length; ++i) {
        const uint8_t b = name.ch[i];
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
            ++i;
        } else if (b == ':' || b == '\\' || b == '/') {
            return true;
        }
    }
    return false;
}

void EmptyFolder(const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            if (!pc98::dos::DosNameOf(n)) fuzzing::Broken("a file without a DOS name");
            unlink((dir + "/" + n).c_str());
        }
        closedir(d);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1025) return 0;
    static auto m = std::make_unique<testing_support::BkrMachine>();
    static testing_support::ScriptedCable cable;
    static bool ready = false;
    if (!ready) {
        std::string error;
        m->machine().Plug(0, &cable, error);
        m->Run("BKR C:\\");
        ready = true;
    }
    const uint8_t mode = data[0] % 3;
    int prepared = 0;
    bkr::PString name;
    testing_support::RunAsTask(*m, [&](bkr::ResidentImage& im) {
        bkr::TransferState& ts = im.Transfer;
        std::memset(ts.DataBuffer, 0, sizeof ts.DataBuffer);
        std::memcpy(ts.DataBuffer, data + 1, size - 1);
        ts.DataCount = static_cast<uint16_t>(size - 1);
        ts.BlockIndex = static_cast<uint16_t>(size - 1);
        ts.DownloadFolder.Assign("C:\\");
        ts.QuickVanMode = mode == 2;
        ts.HeaderBlockMode = mode == 1;
        ts.ConversionOption = static_cast<uint8_t>(size & 3);
        if (mode == 2) {
            bkr::QvTakeFileInfo(im);
        } else {
            bkr::ParseFileInfo(im);
            if (HasSeparator(ts.FileName)) fuzzing::Broken("a directory part survived");
            if (mode == 0) prepared = bkr::PrepareOutputFile(im);
        }
        if (prepared != 0 && prepared != 5 && prepared != -1) fuzzing::Broken("PrepareOutputFile result");
        if (prepared == 0 && mode == 0 && !bkr::IsSafeFileName(ts.FileName)) fuzzing::Broken("unsafe name accepted");
        name = ts.FileName;
        ts.QuickVanMode = false;
        ts.HeaderBlockMode = false;
    }, 120 * pc98::kSecond);
    EmptyFolder(m->drive_c());
    return 0;
}
