// INT 21h at register level: what x86 programs call, with the arguments in
// registers and memory, and the carry flag and the error codes in AX as
// MS-DOS gives them back.
#include <array>
#include <vector>

#include "pc98/dos/dos.h"
#include "pc98/machine.h"

namespace pc98::dos {

namespace {

constexpr uint16_t kVersion = 0x1E03;           // 3.30: AL major, AH minor
constexpr uint16_t kConsoleDeviceInfo = 0x80D3;  // a device: the console, input and output
constexpr std::size_t kPathBytes = 128;          // DOS's own path buffers
constexpr uint8_t kPrintEnd = '$';
constexpr uint8_t kDirectInput = 0xFF;  // 06h: DL = FFh reads

void SetResult(platform::Regs& r, const platform::DosResult& d) {
    r.set_carry(!d.ok);
    r.ax = d.ax;
}

void SetError(platform::Regs& r, uint16_t code) {
    r.set_carry(true);
    r.ax = code;
}

// A buffer of the caller's memory at seg:off, as one block of host memory
// even where it wraps at 1 MB.
class CallerBuffer {
public:
    CallerBuffer(Memory& mem, uint16_t segment, uint16_t offset, uint16_t count)
        : mem_(mem), at_(Memory::Linear(segment, offset)), count_(count) {
        if (at_ + count_ > Memory::kSize) {
            copy_.resize(count_);
            mem_.Read(at_, copy_.data(), count_);
        }
    }
    ~CallerBuffer() {
        if (!copy_.empty()) mem_.Write(at_, copy_.data(), count_);
    }
    uint8_t* data() { return copy_.empty() ? mem_.Data(at_) : copy_.data(); }

private:
    Memory& mem_;
    uint32_t at_;
    uint16_t count_;
    std::vector<uint8_t> copy_;
};

}  // namespace

void Dos::Int21(platform::Regs& r) {
    Memory& mem = machine_.memory();
    // The ASCIIZ name at DS:DX, cut where DOS's path buffer ends.
    std::array<uint8_t, kPathBytes> name{};
    auto name_at_dx = [&] {
        for (std::size_t i = 0; i + 1 < name.size(); ++i) {
            name[i] = mem.Byte(Memory::Linear(r.ds, static_cast<uint16_t>(r.dx + i)));
            if (name[i] == 0) break;
        }
        return name.data();
    };
    const uint8_t function = r.ah();
    DosCall call(*this, function, machine_.native().x86_caller() ? &r : nullptr);
    // MS-DOS takes interrupts while it works for the caller, once it is on
    // a stack of its own; the caller's IF comes back with its flags.
    if (!DosCall::OnCallersStack(function)) machine_.native().Sti();
    const uint16_t caller_flags = r.flags;
    r.set_carry(false);
    switch (function) {
        case 0x02:  // display character
            Enter(true);
            ConsoleOut(r.dl());
            break;
        case 0x06:  // direct console I/O: no Ctrl-C check, no tab expansion
            if (r.dl() != kDirectInput) {
                RawOut(r.dl());
            } else {
                // Nothing is ever typed at the console: ZF, AL = 0.
                r.flags |= platform::kZeroFlag;
                r.set_al(0);
            }
            break;
        case 0x09: {  // print string, up to '$' (within the segment)
            std::vector<uint8_t> text;
            for (uint32_t i = 0; i < 0x10000; ++i) {
                const uint8_t c = mem.Byte(Memory::Linear(r.ds, static_cast<uint16_t>(r.dx + i)));
                text.push_back(c);
                if (c == kPrintEnd) break;
            }
            if (text.back() != kPrintEnd) text.push_back(kPrintEnd);
            PrintString(text.data());
            break;
        }
        case 0x19:  // current drive
            r.set_al(kDefaultDrive);
            break;
        case 0x1A:  // set disk transfer address
            SetTransferAddress({r.dx, r.ds});
            break;
        case 0x25:  // set vector
            mem.SetVector(r.al(), {r.dx, r.ds});
            break;
        case 0x29:
            ParseFileName(r, caller_flags);
            break;
        case 0x2A: {  // get date
            const platform::DosDate d = GetDate();
            r.cx = d.year;
            r.set_dh(d.month);
            r.set_dl(d.day);
            r.set_al(d.weekday);
            break;
        }
        case 0x2C: {  // get time
            const platform::DosTime t = GetTime();
            r.cx = static_cast<uint16_t>((t.hour << 8) | t.minute);
            r.set_dh(t.second);
            r.set_dl(t.hundredths);
            break;
        }
        case 0x2F: {  // get disk transfer address
            const platform::FarPtr dta = TransferAddress();
            r.es = dta.segment;
            r.bx = dta.offset;
            break;
        }
        case 0x30:  // version
            r.ax = kVersion;
            r.bx = 0;
            r.cx = 0;
            break;
        case 0x31:  // terminate and stay resident
            KeepResident(r.al(), r.dx);
            break;
        case 0x34:  // the address of InDOS
            r.es = kDosDataSegment;
            r.bx = kSdaInDos;
            break;
        case 0x35: {  // get vector
            const platform::FarPtr v = mem.Vector(r.al());
            r.es = v.segment;
            r.bx = v.offset;
            break;
        }
        case 0x3C:
            SetResult(r, Create(name_at_dx(), r.cx));
            break;
        case 0x3D:
            SetResult(r, Open(name_at_dx(), r.al()));
            break;
        case 0x3E:
            SetResult(r, Close(r.bx));
            break;
        case 0x3F: {
            CallerBuffer buffer(mem, r.ds, r.dx, r.cx);
            SetResult(r, Read(r.bx, buffer.data(), r.cx));
            break;
        }
        case 0x40: {
            CallerBuffer buffer(mem, r.ds, r.dx, r.cx);
            SetResult(r, Write(r.bx, buffer.data(), r.cx));
            break;
        }
        case 0x41:
            SetResult(r, Delete(name_at_dx()));
            break;
        case 0x42: {
            const platform::DosResult d =
                Seek(r.bx, r.al(), static_cast<int32_t>((static_cast<uint32_t>(r.cx) << 16) | r.dx));
            SetResult(r, d);
            if (d.ok) r.dx = d.dx;
            break;
        }
        case 0x44: {  // IOCTL: only "get device information"
            OpenFile* f = r.al() == 0 ? FileOf(r.bx) : nullptr;
            if (r.al() != 0) {
                SetError(r, kDosInvalidFunction);
            } else if (!f) {
                SetError(r, platform::kDosBadHandle);
            } else {
                r.dx = f->device ? kConsoleDeviceInfo : static_cast<uint16_t>(f->drive);
                r.ax = r.dx;
            }
            break;
        }
        case 0x48:
            AllocateMemory(r);
            break;
        case 0x49:
            SetResult(r, FreeMemory(r.es));
            break;
        case 0x4A:
            ResizeMemory(r);
            break;
        case 0x4B:
            Execute(r, name_at_dx());
            break;
        case 0x4C:
            Exit(r.al());
            break;
        case 0x4D:  // the return code of the last program that ended
            r.ax = loader_.TakeReturnCode();
            break;
        case 0x4E:
            SetResult(r, FindFirst(name_at_dx(), r.cx));
            break;
        case 0x4F:
            SetResult(r, FindNext());
            break;
        case 0x50:  // set PSP
            SetCurrentPsp(r.bx);
            break;
        case 0x51:  // get PSP, as 62h
        case 0x62:
            r.bx = current_psp();
            break;
        case 0x52:  // the list of lists
            r.flags = caller_flags;
            r.es = kDosDataSegment;
            r.bx = kListOfListsOffset;
            break;
        case 0x57:  // file date and time
            if (r.al() == 0) {
                const platform::DosResult d = GetFileTime(r.bx);
                SetResult(r, d);
                if (d.ok) {
                    r.cx = d.ax;
                    r.dx = d.dx;
                }
            } else if (r.al() == 1) {
                SetResult(r, SetFileTime(r.bx, r.cx, r.dx));
            } else {
                SetError(r, kDosInvalidFunction);
            }
            break;
        case 0x5D:  // 5D06h: the swappable data area
            if (r.al() == 0x06) {
                r.ds = kDosDataSegment;
                r.si = kSdaOffset;
                r.cx = kSdaSwapBytes;
                r.dx = kSdaAlwaysSwapBytes;
            } else {
                SetError(r, kDosInvalidFunction);
            }
            break;
        default:
            NoFunction(r, caller_flags);
            break;
    }
    // A program that ended gets nothing back.
    if (function != 0x00 && function != 0x31 && function != 0x4C) call.CheckSavedRegisters();
}

void Dos::AllocateMemory(platform::Regs& r) {
    const ArenaResult a = arena_.Allocate(r.bx, current_psp());
    if (a.ok()) {
        r.ax = a.segment;
        return;
    }
    SetError(r, a.error);
    if (a.error == kDosNotEnoughMemory) r.bx = a.largest;
}

void Dos::ResizeMemory(platform::Regs& r) {
    const ArenaResult a = arena_.Resize(r.es, r.bx, current_psp());
    if (a.ok()) return;
    SetError(r, a.error);
    if (a.error == kDosNotEnoughMemory) r.bx = a.largest;
}

}  // namespace pc98::dos
