// What the C++ side of the real-mode seam shares with entry.asm.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform {

// A row of EntryTable: one entry slot's handler and the image it is
// called with.
struct EntryRow {
    Handler handler;
    void* image;
};

}  // namespace platform

extern "C" {
extern platform::EntryRow EntryTable[];
// Per slot, the near address of its hook, 0 for a plain entry.
extern uint16_t EntryHooks[];
// Per slot, the near address of the path its entry takes, one of these:
// a handler with the Regs; a hook with only its work, with wake bytes,
// keeping its previous handler's results, with a previous handler, with
// a previous handler and wake bytes.
extern uint16_t EntryPaths[];
void entry_path_handler();
void entry_path_work();
void entry_path_wake();
void entry_path_keep();
void entry_path_previous();
void entry_path_previous_wake();
extern uint8_t EntryStack[], EntryStackEnd[];
extern uint8_t StartupStack[], StartupStackEnd[];

// PUSHF (and CLI when `interrupt`), CALL FAR target with the registers of
// `regs`; what comes back goes into `regs`.
void bkr_far_call(platform::FarPtr target, platform::Regs* regs, int interrupt);
// Saves the callee-saved registers and SP at *save_sp (none if null),
// continues at load_sp.
void bkr_switch(uint16_t* save_sp, uint16_t load_sp);
// Where a prepared context starts: its entry, then the entry's argument,
// are on its stack.
void bkr_context_start();
}
