; A resident program that answers the way BKR does on INT 2Fh (the install
; check, the busy query, removal) and keeps a status block where BKR keeps
; its own: PSP word 7Eh names its data segment, the block is at offset 10h.
; A few more requests make it misbehave on purpose, for the stack checks:
;   G  calls DOS on its own stack (as it should)
;   H  calls DOS with the high word of ESP set
;   P  calls DOS with SP below its stack, in its own segment
;   E  returns with the high word of EBP set
;   I  takes the vertical-sync interrupt with the high word of EBP set
;   S  takes it with the high word of ESP set
;   Q  flips TaskRunning and counts a task switch
%include "mz.inc"
STATUS          equ 0x10
TASK_RUNNING    equ STATUS + 0x0A
SWITCH_COUNT    equ STATUS + 0x0C
STACK_LOW       equ STATUS + 0x34
STACK_HIGH      equ STATUS + 0x3A

        times STATUS db 0
        db "BKRS", 1            ; magic, version
        times 0x180 - 5 db 0

int2f:  cmp ax, 0xD3A1
        jne chain
        cmp bx, 0x6B52
        jne chain
        cmp dh, 1
        je install
        cmp dh, 2
        je remove
        cmp dh, 3
        je busy
        cmp dh, 'G'
        je own_stack
        cmp dh, 'H'
        je high_esp
        cmp dh, 'P'
        je low_sp
        cmp dh, 'E'
        je high_ebp
        cmp dh, 'I'
        je irq_high_ebp
        cmp dh, 'S'
        je irq_high_esp
        cmp dh, 'Q'
        je switch
chain:  jmp far [cs:old2f]

install:
        mov ax, 0x4A4A
        mov bx, 0x2A31
        iret
busy:   mov al, [cs:STATUS + 5]
        iret
remove: push ds
        push es
        lds dx, [cs:old2f]
        mov ax, 0x252F
        int 0x21
        mov es, [cs:psp]
        mov ah, 0x49
        int 0x21
        pop es
        pop ds
        iret

own_stack:
        mov si, stack_top
        jmp on_stack
low_sp: mov si, STATUS + 0x100  ; inside its segment, below its stack
on_stack:
        mov [cs:saved_ss], ss
        mov [cs:saved_sp], sp
        mov ax, cs
        mov ss, ax
        mov sp, si
        mov ah, 0x30
        int 0x21
        mov ss, [cs:saved_ss]
        mov sp, [cs:saved_sp]
        iret

high_esp:
        mov [cs:saved_esp], esp
        or esp, 0x10000
        mov ah, 0x30
        int 0x21
        mov esp, [cs:saved_esp]
        iret

high_ebp:
        or ebp, 0x10000
        iret

irq_high_ebp:
        or ebp, 0x10000
        call take_vsync
        and ebp, 0xFFFF
        iret
irq_high_esp:
        mov [cs:saved_esp], esp
        or esp, 0x10000
        call take_vsync
        mov esp, [cs:saved_esp]
        iret

take_vsync:                     ; arms the vertical sync and halts until it comes
        in al, 0x02
        and al, ~0x04           ; IRQ 2 open
        out 0x02, al
        out 0x64, al
        sti
        hlt
        cli
        ret

switch: xor byte [cs:TASK_RUNNING], 1
        inc word [cs:SWITCH_COUNT]
        iret

start:  mov [cs:psp], ds
        mov word [0x7E], cs     ; PSP word 7Eh: the data segment
        push cs
        pop ds
        mov word [STACK_LOW], stack_low
        mov word [STACK_HIGH], stack_top
        mov byte [STATUS + 7], 1    ; Outcome: completed
        mov ax, 0x352F
        int 0x21
        mov [old2f], bx
        mov [old2f + 2], es
        mov ax, 0x252F
        mov dx, int2f
        int 0x21
        mov ah, 0x09
        mov dx, banner
        int 0x21
        mov ax, 0x3100
        mov dx, 0x10 + (module_end - module_start + 15) / 16
        int 0x21

banner: db "resident", 13, 10, "$"
psp:    dw 0
old2f:  dd 0
saved_ss:  dw 0
saved_sp:  dw 0
saved_esp: dd 0
stack_low:
        times 256 db 0
stack_top:
module_end:
