#include "pc98/dos/dos_call.h"

#include <cstdio>
#include <string>

#include "pc98/dos/dos.h"
#include "pc98/machine.h"
#include "pc98/x86/guest_fault.h"

namespace pc98::dos {

namespace {

constexpr uint8_t kLastConsoleFunction = 0x0C;
constexpr uint8_t kGetExtendedError = 0x59;

const char* StackName(DosStack s) {
    switch (s) {
        case DosStack::Aux: return "auxiliary";
        case DosStack::Io: return "I/O";
        case DosStack::Disk: return "disk";
    }
    return "?";
}

uint16_t StackTop(DosStack s) {
    switch (s) {
        case DosStack::Aux: return kAuxStackTop;
        case DosStack::Io: return kIoStackTop;
        case DosStack::Disk: return kDiskStackTop;
    }
    return kDiskStackTop;
}

std::string Hex2(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", v & 0xFF);
    return text;
}

}  // namespace

bool DosCall::OnCallersStack(uint8_t function) {
    switch (function) {
        case 0x33: case 0x50: case 0x51: case 0x62: case 0x64:
            return true;
        default:
            return false;
    }
}

DosStack DosCall::StackFor(uint8_t function, bool error_mode) {
    if (function == kGetExtendedError) return DosStack::Aux;
    if (function >= 0x01 && function <= kLastConsoleFunction) return error_mode ? DosStack::Aux : DosStack::Io;
    return DosStack::Disk;  // 00h (abort) too
}

DosCall::DosCall(Dos& dos, uint8_t function, const platform::Regs* x86_caller) : dos_(dos), function_(function) {
    if (OnCallersStack(function)) return;
    Machine& m = dos_.machine();
    const bool error_mode = dos_.DataByte(kSdaErrorMode) != 0;
    stack_ = StackFor(function, error_mode);
    if (const DosCall* holder = dos_.stack_holder(stack_)) {
        const std::string cause = "DOS entered again on its " + std::string(StackName(stack_)) +
                                  " stack: function " + Hex2(function) + " while function " +
                                  Hex2(holder->function_) + " runs there (InDOS " +
                                  std::to_string(dos_.DataByte(kSdaInDos)) + ", ErrorMode " +
                                  std::to_string(dos_.DataByte(kSdaErrorMode)) + ")";
        if (x86_caller) throw x86::GuestFault(m.x86().TrapCaller().value_or(platform::FarPtr{}), cause);
        throw x86::GuestFault(cause);
    }
    // A disk function cannot run in a critical error: MS-DOS leaves error
    // mode for it.
    if (stack_ == DosStack::Disk) dos_.SetDataByte(kSdaErrorMode, 0);
    dos_.SetDataByte(kSdaInDos, static_cast<uint8_t>(dos_.DataByte(kSdaInDos) + 1));
    counted_ = true;
    outer_ = dos_.innermost_call();
    dos_.EnterCall(this, stack_);

    if (!x86_caller) return;
    kept_.emplace(m.x86(), m.memory(), *x86_caller);
    UseDosStack();
}

DosCall::~DosCall() {
    if (!counted_) return;
    dos_.LeaveCall(this, stack_, outer_);
    const uint8_t in_dos = dos_.DataByte(kSdaInDos);
    if (in_dos) dos_.SetDataByte(kSdaInDos, static_cast<uint8_t>(in_dos - 1));
}

DosCall::Outside::Outside(DosCall* call) : call_(call && call->counted_ ? call : nullptr) {
    if (!call_) return;
    Dos& dos = call_->dos_;
    dos.LeaveCall(call_, call_->stack_, call_->outer_);
    dos.SetDataByte(kSdaInDos, static_cast<uint8_t>(dos.DataByte(kSdaInDos) - 1));
}

DosCall::Outside::~Outside() {
    if (!call_) return;
    Dos& dos = call_->dos_;
    dos.SetDataByte(kSdaInDos, static_cast<uint8_t>(dos.DataByte(kSdaInDos) + 1));
    call_->outer_ = dos.innermost_call();
    dos.EnterCall(call_, call_->stack_);
}

void DosCall::CheckSavedRegisters() const {
    if (!kept_) return;
    char during[32];
    std::snprintf(during, sizeof during, "function %02Xh runs", function_);
    kept_->Check("DOS", during);
}

void DosCall::UseDosStack() const {
    if (kept_) dos_.machine().x86().UseStack({StackTop(stack_), kDosDataSegment});
}

void DosCall::UseCallersStack() const {
    if (kept_) dos_.machine().x86().UseStack(kept_->at());
}

}  // namespace pc98::dos
