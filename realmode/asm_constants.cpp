// The numbers entry.asm takes from the C++ side: the entry slots and the
// layouts it reads and writes. Compiled for real mode to assembly only,
// never linked: each line comes out as a NASM `equ`, which
// asm_constants.sh collects into the include entry.asm reads.
#include <cstddef>

#include "platform/cpu.h"
#include "realmode/entry_glue.h"

#define BKR_EQU(name, value) asm volatile(".ascii \"nasm: " #name " equ %c0\"" ::"i"(value))

extern "C" void bkr_asm_constants() {
    using namespace platform;
    BKR_EQU(ENTRY_FIRST, kFirstEntrySlot);
    BKR_EQU(ENTRY_SLOT_BYTES, kEntrySlotBytes);
    BKR_EQU(ENTRY_SLOTS, kEntrySlots);

    BKR_EQU(ENTRY_ROW_BYTES, sizeof(EntryRow));
    BKR_EQU(ENTRY_ROW_HANDLER, offsetof(EntryRow, handler));
    BKR_EQU(ENTRY_ROW_IMAGE, offsetof(EntryRow, image));

    BKR_EQU(REGS_AX, offsetof(Regs, ax));
    BKR_EQU(REGS_BX, offsetof(Regs, bx));
    BKR_EQU(REGS_CX, offsetof(Regs, cx));
    BKR_EQU(REGS_DX, offsetof(Regs, dx));
    BKR_EQU(REGS_SI, offsetof(Regs, si));
    BKR_EQU(REGS_DI, offsetof(Regs, di));
    BKR_EQU(REGS_BP, offsetof(Regs, bp));
    BKR_EQU(REGS_DS, offsetof(Regs, ds));
    BKR_EQU(REGS_ES, offsetof(Regs, es));
    BKR_EQU(REGS_FLAGS, offsetof(Regs, flags));

    BKR_EQU(HOOK_PREVIOUS, offsetof(Hook, previous));
    BKR_EQU(HOOK_OUT_PORT, offsetof(Hook, out_port));
    BKR_EQU(HOOK_WAKE0, offsetof(Hook, wake[0]));
    BKR_EQU(HOOK_WAKE1, offsetof(Hook, wake[1]));
    BKR_EQU(HOOK_WORK, offsetof(Hook, work));
    BKR_EQU(HOOK_IMAGE, offsetof(Hook, image));
}
