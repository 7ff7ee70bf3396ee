// The DOS services, through INT 21h. Names and buffers are near addresses
// of the data group, so DS:DX is DS and the pointer itself.
#include <cstdint>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "realmode/segments.h"

namespace platform {

namespace {

constexpr uint8_t kDosVector = 0x21;

uint16_t Near(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

Regs Call(uint8_t ah, uint8_t al = 0) {
    Regs r{};
    r.set_ah(ah);
    r.set_al(al);
    r.ds = r.es = DataSegment();
    return r;
}

DosResult Do(Regs& r) {
    SoftwareInterrupt(kDosVector, r);
    return {!r.carry(), r.ax, r.dx};
}

}  // namespace

void DosPrintString(const uint8_t* text) {
    Regs r = Call(0x09);
    r.dx = Near(text);
    Do(r);
}

void DosSetTransferAddress(FarPtr dta) {
    Regs r = Call(0x1A);
    r.ds = dta.segment;
    r.dx = dta.offset;
    Do(r);
}

FarPtr DosGetTransferAddress() {
    Regs r = Call(0x2F);
    Do(r);
    return {r.bx, r.es};
}

DosDate DosGetDate() {
    Regs r = Call(0x2A);
    Do(r);
    DosDate d;
    d.year = r.cx;
    d.month = r.dh();
    d.day = r.dl();
    d.weekday = r.al();
    return d;
}

DosTime DosGetTime() {
    Regs r = Call(0x2C);
    Do(r);
    DosTime t;
    t.hour = r.ch();
    t.minute = r.cl();
    t.second = r.dh();
    t.hundredths = r.dl();
    return t;
}

// Does not return: DOS ends the program, keeping its first paragraphs.
void DosKeepResident(uint8_t exit_code, uint16_t paragraphs) {
    Regs r = Call(0x31, exit_code);
    r.dx = paragraphs;
    Do(r);
}

DosResult DosCreate(const uint8_t* name, uint16_t attributes) {
    Regs r = Call(0x3C);
    r.cx = attributes;
    r.dx = Near(name);
    return Do(r);
}

DosResult DosOpen(const uint8_t* name, uint8_t mode) {
    Regs r = Call(0x3D, mode);
    r.dx = Near(name);
    return Do(r);
}

DosResult DosClose(uint16_t handle) {
    Regs r = Call(0x3E);
    r.bx = handle;
    return Do(r);
}

DosResult DosRead(uint16_t handle, uint8_t* buffer, uint16_t count) {
    Regs r = Call(0x3F);
    r.bx = handle;
    r.cx = count;
    r.dx = Near(buffer);
    return Do(r);
}

DosResult DosWrite(uint16_t handle, const uint8_t* buffer, uint16_t count) {
    Regs r = Call(0x40);
    r.bx = handle;
    r.cx = count;
    r.dx = Near(buffer);
    return Do(r);
}

DosResult DosDelete(const uint8_t* name) {
    Regs r = Call(0x41);
    r.dx = Near(name);
    return Do(r);
}

DosResult DosSeek(uint16_t handle, uint8_t origin, int32_t offset) {
    Regs r = Call(0x42, origin);
    const auto o = static_cast<uint32_t>(offset);
    r.bx = handle;
    r.cx = static_cast<uint16_t>(o >> 16);
    r.dx = static_cast<uint16_t>(o);
    return Do(r);
}

DosResult DosFreeMemory(uint16_t segment) {
    Regs r = Call(0x49);
    r.es = segment;
    return Do(r);
}

void DosSetPsp(uint16_t psp) {
    Regs r = Call(0x50);
    r.bx = psp;
    Do(r);
}

uint16_t DosGetPsp() {
    Regs r = Call(0x62);
    Do(r);
    return r.bx;
}

FarPtr DosInDosAddress() {
    Regs r = Call(0x34);
    Do(r);
    return {r.bx, r.es};
}

// DOS 3.0 and later; older ones leave the carry flag set, or AL 0.
DosResult DosSwappableDataArea(FarPtr& area) {
    Regs r = Call(0x5D, 0x06);
    r.set_carry(false);
    const DosResult result = Do(r);
    area = {r.si, r.ds};
    return result;
}

// Does not return.
void DosExit(uint8_t exit_code) {
    Regs r = Call(0x4C, exit_code);
    Do(r);
}

DosResult DosFindFirst(const uint8_t* name, uint16_t attributes) {
    Regs r = Call(0x4E);
    r.cx = attributes;
    r.dx = Near(name);
    return Do(r);
}

DosResult DosGetFileTime(uint16_t handle) {
    Regs r = Call(0x57, 0);
    r.bx = handle;
    const DosResult result = Do(r);
    return {result.ok, r.cx, r.dx};
}

DosResult DosSetFileTime(uint16_t handle, uint16_t time, uint16_t date) {
    Regs r = Call(0x57, 1);
    r.bx = handle;
    r.cx = time;
    r.dx = date;
    return Do(r);
}

}  // namespace platform
