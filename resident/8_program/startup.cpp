#include "resident/8_program/startup.h"

#include <new>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "resident/1_image/resident_image.h"
#include "resident/1_image/status_block.h"
#include "resident/4_guards/guards.h"
#include "resident/5_files/file_names.h"
#include "resident/8_program/entries.h"
#include "resident/8_program/runtime.h"
#include "resident/8_program/texts.h"

namespace bkr {

namespace {

constexpr uint8_t kDefaultVanLimit = 18;
constexpr uint16_t kPspEnvironment = 0x2C;
constexpr uint16_t kPspCommandTail = 0x80;
constexpr int kCommandTailCopy = 128;
constexpr uint8_t kCr = 0x0D;

// A host run's image and its heap go when the machine collects them; the
// real-mode program's image is a block of its own memory.
void* CreateImage() { return new (std::nothrow) ResidentImage(); }
void DestroyImage(void* image) {
    auto* im = static_cast<ResidentImage*>(image);
    delete[] im->Heap;
    delete im;
}
void Main(void* image, const platform::ProgramStart& start) {
    BkrMain(*static_cast<ResidentImage*>(image), start);
}

void PrintUsage() { platform::DosPrintString(kUsageText); }

void HandOverLinks(ResidentImage& im) {
    EngineLinks& l = im.Kernel.Links;
    TransferState& ts = im.Transfer;
    l.TaskEntry = im.Kernel.Entries.TaskBody;
    l.HeaderPos = &ts.Headers.HeaderPos;
    l.TransmitHeader = ts.Headers.TransmitHeader;
    l.DataCount = &ts.Data.DataCount;
    l.DataBuffer = ts.Data.DataBuffer;
    l.HostName = &ts.Request.HostName;
    l.RequestedName = &ts.Request.RequestedName;
}

// A request of the control interface without parameters.
platform::Regs ControlRequest(uint8_t code) {
    platform::Regs r{};
    r.ax = kSignatureAx;
    r.bx = kSignatureBx;
    r.set_dh(code);
    platform::SoftwareInterrupt(0x2F, r);
    return r;
}

// Where DOS keeps InDOS (34h) and the critical-error flag: the first byte
// of its swappable data area (5D06h), which is the byte before InDOS too in
// MS-DOS 3.1 and later.
void LocateDosFlags(KernelState& k) {
    k.InDosFlag = platform::DosInDosAddress();
    platform::FarPtr area;
    k.CriticalErrorFlag = platform::DosSwappableDataArea(area).ok
                              ? area
                              : platform::FarPtr{static_cast<uint16_t>(k.InDosFlag.offset - 1), k.InDosFlag.segment};
}

// The status block goes to its fixed place in the data segment, where the
// machine's owner finds it through the PSP; the find area after it.
void PlaceStatusBlock(ResidentImage& im) {
    void* at = platform::ProgramData(im.Start.data_segment, kStatusBlockOffset);
    im.Status = static_cast<StatusBlock*>(at);
    StatusBlock& s = *im.Status;
    s = StatusBlock{};
    for (int i = 0; i < 4; ++i) s.Magic[i] = kStatusMagic[i];
    s.Version = kStatusVersion;
    s.Build = static_cast<uint8_t>(platform::kRealModeProgram ? BkrBuild::RealMode : BkrBuild::Native);
    platform::ProgramStacks(s.StackLow, s.StackHigh, kStatusStacks);
    FindArea& find = im.Transfer.File.Find;
    find.Data = static_cast<platform::DosFindData*>(platform::ProgramData(im.Start.data_segment, kFindAreaOffset));
    find.Address = {kFindAreaOffset, im.Start.data_segment};
}

}  // namespace

const platform::ProgramDescriptor kBkrProgram = {
    "BKR",
    0x0500,  // code
    0x0600,  // data
    0x0040,  // the 1 KB stack
    &CreateImage,
    &DestroyImage,
    &Main,
};

void BkrMain(ResidentImage& im, const platform::ProgramStart& start) {
    im.Start = start;
    im.Kernel.CodeSegment = start.code_segment;
    im.Kernel.Entries = DefineEntries(im);
    RuntimeStart(im);

    PlaceStatusBlock(im);
    im.Transfer.Request.Van.VanLimit = kDefaultVanLimit;
    ShowBanner();
    HandOverLinks(im);
    // Not cleared: the ring is written before it is read, and in real mode
    // the block still holds the start-up code that is running now.
    im.Heap = new (std::nothrow) uint8_t[kReceiveBufferSize];
    if (!im.Heap) {
        platform::DosPrintString(kRuntimeErrorText);
        RuntimeExit(im, 203);
        return;
    }
    EngineLinks& l = im.Kernel.Links;
    l.ReceiveBuffer = im.Heap;
    l.RuntimeSavedInt00 = im.Kernel.Runtime.SavedInt00;
    l.RuntimeSavedInt3F = im.Kernel.Runtime.SavedInt3F;
    l.DataSegment = start.data_segment;
    l.StackSegment = start.stack_segment;
    l.PspSegment = start.psp;
    l.DownloadPath = &im.Transfer.Request.DownloadPath;
    l.ProtocolCode = &im.Transfer.Request.ProtocolCode;
    l.VanLimit = &im.Transfer.Request.Van;

    im.Transfer.Request.HostName.Assign("[Unknown]         ");
    if (!ParseCommandLine(im)) {
        RuntimeExit(im, 0);
        return;
    }
    SelectReceiveChannel(im);
    LocateDosFlags(im.Kernel);
    InstallHandlers(im.Kernel);
    GoResident(im);
}

void ShowBanner() { platform::DosPrintString(kBannerText); }

bool IsResident() {
    const platform::Regs r = ControlRequest(1);
    return r.ax == kInstalledAx && r.bx == kInstalledBx;
}

void RequestRemoval() { ControlRequest(2); }

bool ParseCommandLine(ResidentImage& im) {
    const uint16_t psp = im.Kernel.Links.PspSegment;
    uint8_t tail[kCommandTailCopy];
    for (int i = 0; i < kCommandTailCopy; ++i)
        tail[i] = platform::PeekByte(psp, static_cast<uint16_t>(kPspCommandTail + i));
    // Past the copy the scan sees an end of line.
    auto at = [&](int i) -> uint8_t { return i < kCommandTailCopy ? tail[i] : kCr; };

    bool seen_path = false;
    int path_start = 0;
    int path_length = 0;
    if (tail[0] == 0) {
        PrintUsage();
    } else {
        int i = 1;
        for (;;) {
            const uint8_t c = at(i);
            if (c == '?') {
                PrintUsage();
                break;
            }
            if (c == ' ') {
                ++i;
                continue;
            }
            if (c == kCr) {
                if (!seen_path) PrintUsage();
                break;
            }
            if (c == '-' || c == '/') {
                const uint8_t s = at(i + 1);
                i += 2;
                if (s == '?') {
                    PrintUsage();
                    break;
                }
                if (s == '0') {
                    im.Kernel.ChannelVector = kChannel0Vector;
                    continue;
                }
                if (s == '1') {
                    im.Kernel.ChannelVector = kChannel1Vector;
                    continue;
                }
                if (s == '2') {
                    im.Kernel.ChannelVector = kChannel2Vector;
                    continue;
                }
                if ((s | 0x60) == 'r') {
                    if (!IsResident()) platform::DosPrintString(kNotFoundText);
                    RequestRemoval();
                    break;
                }
                PrintUsage();
                break;
            }
            // A path token runs to the next blank or the end of the line.
            path_start = i;
            while (at(i) != ' ' && at(i) != kCr) ++i;
            path_length = i - path_start;
            seen_path = true;
            if (at(i) == kCr) break;
        }
    }
    // Finish.
    if (!seen_path) return false;
    if (IsResident()) {
        platform::DosPrintString(kAlreadyResidentText);
        return false;
    }
    if (!FitsAsDownloadPath(tail + path_start, path_length)) {
        platform::DosPrintString(kPathTooLongText);
        return false;
    }
    PString& path = im.Transfer.Request.DownloadPath;
    path.Clear();
    for (int k = 0; k < path_length; ++k) path.Append(tail[path_start + k]);
    return true;
}

void GoResident(ResidentImage& im) {
    const EngineLinks& l = im.Kernel.Links;
    platform::PokeWord(l.PspSegment, kPspDataSegmentWord, l.DataSegment);
    for (int i = 0; i < 39; ++i)
        platform::PokeByte(l.PspSegment, static_cast<uint16_t>(kPspCommandTail + i),
                           kIdentificationText[i]);
    RuntimeRestoreVectors(im);
    platform::DosFreeMemory(platform::PeekWord(l.PspSegment, kPspEnvironment));
    for (int handle = 31; handle >= 0; --handle) platform::DosClose(static_cast<uint16_t>(handle));
    platform::DosKeepResident(0, static_cast<uint16_t>(im.Start.resident_end - l.PspSegment));
}

}  // namespace bkr
