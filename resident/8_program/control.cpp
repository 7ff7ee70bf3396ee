#include "resident/8_program/control.h"

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "resident/1_image/machine_ports.h"
#include "resident/1_image/resident_image.h"
#include "resident/1_image/vectors.h"
#include "resident/5_files/file_names.h"
#include "resident/8_program/startup.h"
#include "resident/8_program/task_body.h"
#include "resident/8_program/texts.h"

namespace bkr {

namespace {
constexpr uint8_t kRequestInstallCheck = 1;
constexpr uint8_t kRequestRemove = 2;
constexpr uint8_t kRequestBusyQuery = 3;

bool IsStartRequest(uint8_t code) {
    return code == 'Z' || code == 'Y' || code == 'T' || code == 'V' || code == 'X' || code == 'K';
}

// The download path of request D, ended as the other strings are. A path
// too long for DOS's names leaves the one before in place.
void CopyDownloadPath(uint16_t segment, uint16_t offset, PString& target) {
    uint8_t path[kMaxDownloadPath];
    int length = 0;
    for (;; ++length) {
        const uint8_t b = platform::PeekByte(segment, static_cast<uint16_t>(offset + length));
        if (b == 0x00 || b == 0x0D) break;
        if (length == kMaxDownloadPath) return;
        path[length] = b;
    }
    if (!FitsAsDownloadPath(path, length)) return;
    target.Clear();
    for (int i = 0; i < length; ++i) target.Append(path[i]);
}

}  // namespace

void CopyRequestString(uint16_t segment, uint16_t offset, PString& target) {
    int count = 0;
    for (uint16_t i = 0;; ++i) {
        const uint8_t b = platform::PeekByte(segment, static_cast<uint16_t>(offset + i));
        if (b == 0x00 || b == 0x0D) break;
        if (count > kRequestStringLimit - 1) break;  // the byte just taken is dropped
        target.ch[count++] = b;
    }
    target.length = static_cast<uint8_t>(count);
}

void ControlHandler(ResidentImage& im, platform::Regs& r) {
    KernelState& k = im.Kernel;
    if (r.ax != kSignatureAx || r.bx != kSignatureBx) {
        platform::JumpToHandler(k.SavedInt2F, r);
        return;
    }
    const platform::Regs entry = r;
    TransferRequest& request = im.Transfer.Request;
    if (IsStartRequest(r.dh()) && im.Scheduler.BusyFlag) {
        // A second task over the suspended one would lose the running
        // download and the vector its line keeps: refused, with the busy
        // query's answer.
        r.ax = im.Scheduler.BusyFlag;
        return;
    }
    switch (r.dh()) {
        case 'Z':
        case 'Y':
        case 'T':
        case 'V':
            request.ProtocolCode = r.dh();
            StartDownloadTask(im);
            break;
        case 'X':
        case 'K':
            request.ProtocolCode = r.dh();
            CopyRequestString(r.ds, r.si, request.RequestedName);
            StartDownloadTask(im);
            break;
        case 'N':
            CopyRequestString(r.ds, r.si, request.HostName);
            break;
        case 'D':
            CopyDownloadPath(r.ds, r.si, request.DownloadPath);
            break;
        case 'R':
            k.AbortFlag = 1;
            break;
        case 'W':
            request.Van = VanWord{r.dl(), r.dl()};  // one word store
            break;
        case kRequestInstallCheck:
            r.ax = kInstalledAx;
            r.bx = kInstalledBx;
            return;
        case kRequestRemove:
            Uninstall(im);
            break;
        case kRequestBusyQuery:
            r.ax = im.Scheduler.BusyFlag;
            return;
        default:
            break;
    }
    r = entry;
    platform::JumpToHandler(k.SavedInt2F, r);
}

void Uninstall(ResidentImage& im) {
    KernelState& k = im.Kernel;
    const uint16_t cs = k.CodeSegment;
    const bool ours = ReadVector(0x09).segment == cs && ReadVector(0x0A).segment == cs &&
                      ReadVector(0x1B).segment == cs && ReadVector(0x18).segment == cs &&
                      ReadVector(0x28).segment == k.Links.TaskEntry.segment &&
                      ReadVector(0x2F).segment == cs;
    // While a download runs the channel's vector still points into this
    // copy; freeing it would leave the next received byte to code that is
    // gone. Removal waits until the download has ended.
    if (!ours || im.Scheduler.BusyFlag) {
        platform::DosPrintString(kCannotRemoveText);
        return;
    }
    platform::DisableInterrupts();
    WriteVector(0x2F, k.SavedInt2F);
    WriteVector(0x1B, k.SavedInt1B);
    WriteVector(0x0A, k.SavedInt0A);
    WriteVector(0x18, k.SavedInt18);
    platform::OutPort(kPicMaskPort, platform::InPort(kPicMaskPort) | kVsyncIrqBit);
    platform::EnableInterrupts();
    platform::DisableInterrupts();
    WriteVector(0x28, k.SavedInt28);
    platform::EnableInterrupts();
    platform::DisableInterrupts();
    WriteVector(0x09, k.SavedInt09);
    platform::EnableInterrupts();
    platform::DosPrintString(kRemovedText);
    platform::DosFreeMemory(k.Links.PspSegment);
}

}  // namespace bkr
