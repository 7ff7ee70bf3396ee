; A real-mode program's way in and out of its C++ code: BKR.EXE's, and
; TERM.EXE's and BKRC.EXE's, which link it too ("BKR" below is whichever
; program it is).
;
; The C++ code is 386 code for real mode (clang -m16): near calls push
; 32-bit return addresses, locals are reached through [esp+n] and [ebp+n],
; and it takes DS = ES = SS = the data group, DF = 0, and zero high words
; in ESP and EBP for granted. Whatever enters it from outside (an
; interrupt, a hook calling the vector it replaced, DOS starting the
; program) comes through here and is given exactly that.
;
; Stacks. Every entry runs on a stack of the data group:
; - an entry made while BKR's own code runs (an interrupt on its stacks)
;   goes on below, on the stack in use;
; - an entry from a foreign stack while BKR's code is away in a foreign
;   handler it called (DOS, the BIOS, a vector it chained) starts below
;   the point where that call left BKR's stack (OutcallSp);
; - any other entry from a foreign stack starts at EntryTop, the top of
;   the entry stack, or below a side that a task switch suspended there.

bits 16

; The entry slots (ENTRY_FIRST, ENTRY_SLOT_BYTES, ENTRY_SLOTS), the rows of
; EntryTable (ENTRY_ROW_*) and the offsets of platform::Regs (REGS_*) and
; platform::Hook (HOOK_*), as the C++ side has them.
%include "asm_constants.inc"

; The frame an entry builds on BKR's stack, from SP upwards: the Regs the
; handler sees, then the far address it chains to (0000:0000 for none).
; The entry keeps the foreign SS:SP and the flags it was entered with in
; SI, BX and DI, which the C++ code preserves (a hook with only its work:
; SS:ESP in BX and ESI).

; The registers an entry saves on the stack it arrives on, from the saved
; SP upwards: FS, ES, DS, then PUSHAD's EDI ESI EBP ESP EBX EDX ECX EAX,
; then the slot's two words and the caller's IP, CS, FLAGS. (The C++ code
; never touches GS.)
SAVED_ES    equ 2
SAVED_DS    equ 4
SAVED_EDI   equ 6
SAVED_ESI   equ 10
SAVED_EBP   equ 14
SAVED_EBX   equ 22
SAVED_EDX   equ 26
SAVED_ECX   equ 30
SAVED_EAX   equ 34
SAVED_SLOT  equ 38          ; becomes the chain target's offset
SAVED_PAD   equ 40          ; becomes the chain target's segment
SAVED_FLAGS equ 46
SAVE_AREA_BYTES equ 42     ; up to the caller's IP
; Above the save area while a hook's previous handler runs: its far
; address, the return address, the flags and the hook.
PREVIOUS_FRAME equ 12

ENTRY_STACK_BYTES   equ 2048
FOREIGN_KEEP_BYTES  equ 256     ; 18 for DOS, the rest for the hooks on its way

IF_BIT equ 0x0200
TF_BIT equ 0x0100

extern RealModeMain
extern kProcessorText
extern __dgroup_paras
extern __bss_start, __bss_end
extern __init_array_start, __init_array_end

global DataSegmentWord
global EntryTable, EntryHooks, EntryPaths, EntryTop, EntryStack, EntryStackEnd
global entry_path_handler, entry_path_work, entry_path_wake, entry_path_keep, entry_path_previous
global entry_path_previous_wake
global bkr_far_call, bkr_switch, bkr_context_start
global _start

; ---------------------------------------------------------------------
; The code segment's first bytes: the data group's segment, which the
; loader fixes up (the image's one relocation), then the entry slots at
; their fixed offsets.
section .text.entries progbits alloc exec

DataSegmentWord:
    dw __dgroup_paras

    times ENTRY_FIRST - ($ - $$) db 0

%assign slot 0
%rep ENTRY_SLOTS
    push byte 0                 ; the chain target's segment, if one is set
    push byte slot
    jmp near common_entry
    times ENTRY_FIRST + (slot + 1) * ENTRY_SLOT_BYTES - ($ - $$) db 0xCC
%assign slot slot + 1
%endrep

; ---------------------------------------------------------------------
section .text progbits alloc exec

; A hook's port write after its previous handler, if it has one (BP the
; hook, DS the data group; AX and DX change).
%macro HOOK_OUT 0
    mov dx, [ds:bp + HOOK_OUT_PORT]
    test dx, dx
    js %%none
    xor al, al
    out dx, al
%%none:
%endmacro

; DX the SP an entry from a foreign stack starts at: below the point where
; an outcall left BKR's stack, or else EntryTop.
%macro FOREIGN_ENTRY_SP 0
    mov dx, [EntryTop]
    cmp byte [OutcallDepth], 0
    je %%top
    mov dx, [OutcallSp]
%%top:
%endmacro

; To %1 if a wake byte of the hook (BP) is set; on if none is. BX changes.
%macro WAKE_TEST 1
    mov bx, [ds:bp + HOOK_WAKE0]
    cmp byte [bx], 0
    jne %1
    mov bx, [ds:bp + HOOK_WAKE1]
    test bx, bx
    jz %%asleep
    cmp byte [bx], 0
    jne %1
%%asleep:
%endmacro

; A hook's previous handler, as an interrupt call with the caller's
; registers (only DS and BP have changed), on the caller's stack below the
; save area, where the word %1 waits meanwhile; it returns to %2. BP the
; hook.
%macro CALL_PREVIOUS 2
    push %1
    pushf                       ; the flags its IRET restores
    push cs
    push word %2
    mov bp, [ds:bp + HOOK_PREVIOUS]
    push dword [ds:bp]          ; its far address, for the RETF
    mov bp, sp
    mov ds, [bp + PREVIOUS_FRAME + SAVED_DS]
    mov bp, [bp + PREVIOUS_FRAME + SAVED_EBP]
    retf
%endmacro

; Back onto the stack the entry came on (SS:SP = SI:BX, its save area),
; interrupts off, and the caller's registers from the save area.
%macro BACK_TO_CALLER 0
    cli
    mov ss, si
    mov sp, bx
    pop fs
    pop es
    pop ds
    popad
%endmacro

; Every slot comes here with its number on the stack. Once the caller's
; registers are saved, the slot's path (EntryPaths, set as its entry is
; defined) goes on with DS the data group and BP twice the slot number.
common_entry:
    pushad
    push ds
    push es
    push fs
    mov bp, sp
    mov ds, [cs:DataSegmentWord]
    mov bp, [bp + SAVED_SLOT]
    add bp, bp
    jmp [ds:EntryPaths + bp]

; A handler, with the Regs.
entry_path_handler:
    xor bp, bp
    jmp entry_state

; A hook with wake bytes and no previous handler: its work only when one
; is set.
entry_path_wake:
    mov bp, [ds:EntryHooks + bp]
    WAKE_TEST entry_work
    jmp entry_restore

; A hook with its work and nothing else, an interrupt handler that needs
; no registers (the receive interrupt): the work on BKR's stack, and back.
; IF stays as the entry was made; MOV SS holds interrupts off until the
; instruction after it has set SP.
entry_path_work:
    mov bp, [ds:EntryHooks + bp]
entry_work:
    mov ax, ds
    mov es, ax
    mov bx, ss
    mov esi, esp                ; the C++ code keeps EBX and ESI
    cmp bx, ax
    je .own                     ; already on one of BKR's stacks
    FOREIGN_ENTRY_SP
    mov ss, ax
    mov sp, dx
.own:
    movzx esp, sp
    cld
    push dword [ds:bp + HOOK_IMAGE]
    call dword [ds:bp + HOOK_WORK]
    mov ss, bx
    mov esp, esi
    jmp entry_restore

; A hook with a previous handler and wake bytes (the idle hook) looks at
; them first: asleep, it has only its previous handler to call, and comes
; back to a plain return.
entry_path_previous_wake:
    mov bp, [ds:EntryHooks + bp]
    WAKE_TEST .woken
    mov bx, sp                  ; asleep
    mov bx, [ss:bx + SAVED_EBX]
    CALL_PREVIOUS bp, .back
.back:
    add sp, 2                   ; the hook
    jmp entry_restore
.woken:
    mov bx, sp
    mov bx, [ss:bx + SAVED_EBX]
    CALL_PREVIOUS bp, entry_back

; A hook whose previous handler's registers go to the caller as they are,
; with the caller's own flags (the CRT BIOS guard): the port it writes
; after the call waits on the stack, and the save area is dropped.
entry_path_keep:
    mov bp, [ds:EntryHooks + bp]
    CALL_PREVIOUS word [ds:bp + HOOK_OUT_PORT], .back
.back:
    push bp
    mov bp, sp
    push dx
    push ax
    mov dx, [bp + 2]            ; the port
    test dx, dx
    js .none
    xor al, al
    out dx, al
.none:
    pop ax
    pop dx
    pop bp
    add sp, 2 + SAVE_AREA_BYTES
    iret

; A hook with a previous handler and no wake bytes: the caller gets its
; own registers back.
entry_path_previous:
    mov bp, [ds:EntryHooks + bp]
    CALL_PREVIOUS bp, entry_back
entry_back:
    pop bp                      ; the hook
    mov ds, [cs:DataSegmentWord]
    HOOK_OUT
    cmp dword [ds:bp + HOOK_WORK], 0
    je entry_restore
    ; FS:BX the save area, SI the caller's SS, AX the data group, DI the
    ; flags the entry was made with, BP the hook (0 for a handler).
entry_state:
    pushf
    pop di
    mov bx, sp
    mov si, ss
    mov fs, si
    mov ax, ds
    cmp si, ax
    je .own                     ; already on one of BKR's stacks
    FOREIGN_ENTRY_SP
    cli
    mov ss, ax
    mov sp, dx
    push di
    popf                        ; IF as the entry was made
.own:
    mov es, ax
    cld
    movzx esp, sp
    test bp, bp
    jz .frame
    ; The hook's work, which needs no registers.
    push dword [ds:bp + HOOK_IMAGE]
    call dword [ds:bp + HOOK_WORK]
    jmp .leave

.frame:
    push byte 0                 ; no chain target yet
    push byte 0
    push word [fs:bx + SAVED_FLAGS]
    push word [fs:bx + SAVED_ES]
    push word [fs:bx + SAVED_DS]
    push word [fs:bx + SAVED_EBP]
    push word [fs:bx + SAVED_EDI]
    push word [fs:bx + SAVED_ESI]
    push word [fs:bx + SAVED_EDX]
    push word [fs:bx + SAVED_ECX]
    push word [fs:bx + SAVED_EBX]
    push word [fs:bx + SAVED_EAX]
    movzx eax, word [fs:bx + SAVED_SLOT]
    push esp                    ; the Regs (PUSH ESP pushes the value before it)
    push dword [EntryTable + eax * ENTRY_ROW_BYTES + ENTRY_ROW_IMAGE]
    call dword [EntryTable + eax * ENTRY_ROW_BYTES + ENTRY_ROW_HANDLER]
    add sp, 8

    ; The handler's registers back where the entry found the caller's.
    mov fs, si
    pop word [fs:bx + SAVED_EAX]
    pop word [fs:bx + SAVED_EBX]
    pop word [fs:bx + SAVED_ECX]
    pop word [fs:bx + SAVED_EDX]
    pop word [fs:bx + SAVED_ESI]
    pop word [fs:bx + SAVED_EDI]
    pop word [fs:bx + SAVED_EBP]
    pop word [fs:bx + SAVED_DS]
    pop word [fs:bx + SAVED_ES]
    pop word [fs:bx + SAVED_FLAGS]
    pop ax                      ; the chain target
    pop dx
    test dx, dx
    jnz .chain

.leave:
    BACK_TO_CALLER
    add sp, 4
    iret                        ; with the flags the handler left in its Regs

    ; JMP FAR: the caller's frame goes on to the target as it came, with
    ; IF as the entry was made.
.chain:
    mov [fs:bx + SAVED_SLOT], ax
    mov [fs:bx + SAVED_PAD], dx
    test di, IF_BIT
    jnz .chain_with_interrupts
    BACK_TO_CALLER
    retf
.chain_with_interrupts:
    BACK_TO_CALLER
    sti                         ; takes effect after the RETF
    retf

    ; Nothing done on BKR's side, or done on BKR's stack and back: the
    ; caller's registers as the save area holds them, from the stack the
    ; entry came on.
entry_restore:
    pop fs
    pop es
    pop ds
    popad
    add sp, 4
    iret

; ---------------------------------------------------------------------
; extern "C" void bkr_far_call(FarPtr target, Regs* regs, int interrupt)
; An interrupt: PUSHF; CLI. A hook's call of the handler it replaced: the
; flags of `regs` with IF and TF clear, as INT left them at the hook's
; entry. Then CALL FAR target with the registers of `regs`; their values
; and the flags on return go back into `regs`.

%macro LOAD_CALLEE_REGISTERS 0
    mov ax, [si + REGS_AX]
    mov bx, [si + REGS_BX]
    mov cx, [si + REGS_CX]
    mov dx, [si + REGS_DX]
    mov di, [si + REGS_DI]
    mov bp, [si + REGS_BP]
    mov es, [si + REGS_ES]
    push word [si + REGS_DS]
    push word [si + REGS_SI]
    pop si
    pop ds
%endmacro

bkr_far_call:
    pushad
    mov esi, [esp + 40]         ; regs
    mov eax, [esp + 36]         ; target
    mov ecx, [esp + 44]         ; interrupt?
    push word [OutcallSp]
    push word [OutcallDepth]
    push eax                    ; the far target, for the indirect call
    push si
    ; A call to one of BKR's own entries (the task body) stays on BKR's
    ; stacks: it is no outcall, and entries from outside meanwhile keep
    ; their places.
    shr eax, 16
    mov dx, cs
    cmp ax, dx
    je .loaded
    inc byte [OutcallDepth]
    mov ax, sp
    sub ax, 6 + FOREIGN_KEEP_BYTES  ; below the flags, the return address and what the callee keeps there
    mov [OutcallSp], ax
.loaded:
    test cx, cx
    jz .call
    LOAD_CALLEE_REGISTERS
    pushf
    cli
    call far [ss:esp + 4]
    jmp .returned
.call:
    push word [si + REGS_FLAGS]
    and word [esp], ~(IF_BIT | TF_BIT)
    LOAD_CALLEE_REGISTERS
    call far [ss:esp + 4]
.returned:
    pushf
    push ds
    push si
    mov si, ss
    mov ds, si
    mov si, [esp + 6]           ; regs
    pop word [si + REGS_SI]
    pop word [si + REGS_DS]
    pop word [si + REGS_FLAGS]
    mov [si + REGS_AX], ax
    mov [si + REGS_BX], bx
    mov [si + REGS_CX], cx
    mov [si + REGS_DX], dx
    mov [si + REGS_DI], di
    mov [si + REGS_BP], bp
    mov [si + REGS_ES], es
    add sp, 6                   ; regs, target
    pop word [OutcallDepth]
    pop word [OutcallSp]
    mov ax, ds
    mov es, ax
    cld
    popad
    retd

; ---------------------------------------------------------------------
; extern "C" void bkr_switch(uint16_t* save_sp, uint16_t load_sp)
; The SS:SP exchange of a task switch (SS is the data group on both sides).
; A side left on the entry stack keeps its frames there: entries from
; outside start below it until a switch brings it back.

bkr_switch:
    push ebp
    push ebx
    push esi
    push edi
    mov ebx, [esp + 20]         ; save_sp, 0 for a side that is left for good
    mov edx, [esp + 24]         ; load_sp
    test bx, bx
    jz .load
    mov [bx], sp
    cmp sp, EntryStack
    jb .load
    cmp sp, EntryStackEnd
    jae .load
    mov [EntryTop], sp
.load:
    cmp dx, EntryStack
    jb .go
    cmp dx, EntryStackEnd
    jae .go
    mov word [EntryTop], EntryStackEnd
.go:
    mov sp, dx
    pop edi
    pop esi
    pop ebx
    pop ebp
    retd

; A prepared context's first switch lands here with the entry's address
; and its argument on the stack.
bkr_context_start:
    pop eax
    xor ebp, ebp
    call eax
.never:
    hlt
    jmp .never

; ---------------------------------------------------------------------
; DOS starts the program here: DS = ES = the PSP, SS:SP = the start-up
; stack (the loader relocated SS to the data group).
section .startup.text progbits alloc exec

; First the processor, in instructions every x86 has: the rest needs a
; 386. FLAGS bits 12-15 tell: an 8086 or V30 reads them as 1 whatever POPF
; puts there, a 286 in real mode as 0, and only a 386 keeps the IOPL and
; NT bits POPF sets (Intel's processor identification, AP-485). Below a
; 386 the program says so and ends.
    cpu 8086
_start:
    pushf                       ; the flags DOS gave, back before the stack is cleared
    pushf
    pop ax
    and ax, 0x0FFF
    push ax
    popf
    pushf
    pop ax
    and ax, 0xF000
    cmp ax, 0xF000
    je .older                   ; an 8086 or V30
    or ax, 0x7000
    push ax
    popf
    pushf
    pop ax
    test ax, 0x7000
    jz .older                   ; a 286
    popf
    cpu 386
    mov dx, ds                  ; the PSP
    mov ax, ss
    mov ds, ax
    mov es, ax
    cld
    mov di, __bss_start         ; nothing is on the stack yet
    mov cx, __bss_end
    sub cx, di
    xor al, al
    rep stosb
    mov word [EntryTop], EntryStackEnd
    movzx esp, sp
    xor ebp, ebp
    mov si, __init_array_start
.constructors:
    cmp si, __init_array_end
    jae .main
    push si
    call dword [si]
    pop si
    add si, 4
    jmp .constructors
.main:
    movzx edx, dx
    push edx
    call dword RealModeMain     ; never returns
.never:
    hlt
    jmp .never

    cpu 8086
.older:
    popf
    mov ax, ss
    mov ds, ax
    mov dx, kProcessorText
    mov ah, 0x09
    int 0x21
    mov ax, 0x4C01
    int 0x21

section .note.GNU-stack noalloc noexec nowrite progbits

; ---------------------------------------------------------------------
section .bss nobits alloc noexec write align=4

EntryTable:     resb ENTRY_SLOTS * ENTRY_ROW_BYTES
EntryHooks:     resw ENTRY_SLOTS
EntryPaths:     resw ENTRY_SLOTS
EntryTop:       resw 1
OutcallSp:      resw 1
OutcallDepth:   resw 1          ; a byte, kept in a word so that it pushes
                alignb 4
EntryStack:     resb ENTRY_STACK_BYTES
EntryStackEnd:
; The start-up stack, the one DOS starts the program on, follows: the link
; script places it, as large as the program asks for.
