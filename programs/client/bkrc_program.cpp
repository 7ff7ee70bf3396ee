#include "programs/client/bkrc_program.h"

#include <new>

#include "platform/dos.h"
#include "platform/memory.h"
#include "programs/client/bkr_request.h"
#include "programs/client/bkrc_command.h"
#include "programs/client/bkrc_texts.h"
#include "resident/8_program/startup.h"
#include "resident/8_program/texts.h"

namespace programs {

namespace {

constexpr uint16_t kPspCommandTail = 0x80;
// The argument of a request, ended by a NUL, where BKR reads it (DS:SI):
// in BKRC's own data, at a fixed offset in either build.
constexpr uint16_t kRequestText = 0x0010;

struct BkrcImage {
    uint16_t data_segment = 0;
};

platform::Regs Ask(const BkrcImage& im, uint8_t code, const uint8_t* text = nullptr, int length = 0,
                   uint8_t dl = 0) {
    auto* at = static_cast<uint8_t*>(platform::ProgramData(im.data_segment, kRequestText));
    for (int i = 0; i < length; ++i) at[i] = text[i];
    at[length] = 0;
    return AskBkr(code, {kRequestText, im.data_segment}, dl);
}

bool Resident(const BkrcImage& im) {
    const platform::Regs r = Ask(im, kInstallCheck);
    return r.ax == bkr::kInstalledAx && r.bx == bkr::kInstalledBx;
}

bool Busy(const BkrcImage& im) { return Ask(im, kBusyQuery).al() != 0; }

uint8_t Say(const uint8_t* text, uint8_t exit_code) {
    platform::DosPrintString(text);
    return exit_code;
}

// What BKRC does; its exit code.
uint8_t Carry(const BkrcImage& im, const BkrcCommand& c) {
    using Kind = BkrcCommand::Kind;
    switch (c.kind) {
        case Kind::Usage: return Say(kBkrcUsageText, kBkrcDone);
        case Kind::BadArgument:
            platform::DosPrintString(kBkrcBadArgumentText);
            return Say(kBkrcUsageText, kBkrcBadArgument);
        case Kind::PathTooLong: return Say(bkr::kPathTooLongText, kBkrcBadArgument);
        case Kind::Status:
        case Kind::Request: break;
    }
    if (!Resident(im)) return Say(bkr::kNotFoundText, kBkrcNotResident);
    const bool busy = Busy(im);
    if (c.kind == Kind::Status) return busy ? Say(kBkrcBusyText, kBkrcBusy) : Say(kBkrcIdleText, kBkrcDone);
    switch (c.code) {
        case kAbortRequest:
            if (!busy) return Say(kBkrcNotBusyText, kBkrcDone);
            Ask(im, kAbortRequest);
            return Say(kBkrcAbortText, kBkrcDone);
        case kHostRequest:
            Ask(im, kHostRequest, c.text, c.length);
            return Say(kBkrcHostText, kBkrcDone);
        case kFolderRequest:
            Ask(im, kFolderRequest, c.text, c.length);
            return Say(kBkrcPathText, kBkrcDone);
        case kVanLimitRequest:
            Ask(im, kVanLimitRequest, nullptr, 0, c.dl);
            return Say(kBkrcVanLimitText, kBkrcDone);
        default:
            // One download at a time: a second would be refused by BKR too.
            if (busy) return Say(kBkrcRefusedText, kBkrcBusy);
            Ask(im, c.code, c.text, c.length);
            return Say(kBkrcStartedText, kBkrcDone);
    }
}

void Main(void* image, const platform::ProgramStart& start) {
    auto& im = *static_cast<BkrcImage*>(image);
    im.data_segment = start.data_segment;
    uint8_t tail[kCommandTailRoom];
    int length = platform::PeekByte(start.psp, kPspCommandTail);
    if (length > kCommandTailRoom) length = kCommandTailRoom;
    for (int i = 0; i < length; ++i)
        tail[i] = platform::PeekByte(start.psp, static_cast<uint16_t>(kPspCommandTail + 1 + i));
    platform::DosExit(Carry(im, ParseBkrcCommand(tail, length)));
}

}  // namespace

const platform::ProgramDescriptor kBkrcProgram = {
    "BKRC",
    0x0010,  // code
    0x0020,  // data: the request's text at 0010h
    0x0010,  // stack
    [] { return static_cast<void*>(new (std::nothrow) BkrcImage()); },
    [](void* p) { delete static_cast<BkrcImage*>(p); },
    &Main,
};

}  // namespace programs
