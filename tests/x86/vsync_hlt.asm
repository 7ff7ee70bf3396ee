; Hardware interrupts between instructions and HLT: takes the vertical-sync
; interrupt (IRQ 2, INT 0Ah) over, arms it and halts until it has come
; TICKS times, then puts everything back. The exit code is the count.
%include "mz.inc"
TICKS   equ 3

vsync:  inc word [cs:ticks]
        push ax
        out 0x64, al            ; arm the next one
        mov al, 0x20
        out 0x00, al            ; end of interrupt
        pop ax
        iret

start:  push cs
        pop ds
        mov ax, 0x350A
        int 0x21
        mov [old], bx
        mov [old + 2], es
        mov ax, 0x250A
        mov dx, vsync
        int 0x21
        cli
        in al, 0x02
        mov [mask], al
        and al, ~0x04           ; IRQ 2 open
        out 0x02, al
        out 0x64, al
again:  sti
        hlt                     ; woken by the interrupt after STI's delay
        cli
        cmp word [ticks], TICKS
        jb again
        mov al, [mask]
        out 0x02, al
        sti
        push ds
        lds dx, [old]
        mov ax, 0x250A
        int 0x21
        pop ds
        mov al, [ticks]
        mov ah, 0x4C
        int 0x21

ticks:  dw 0
old:    dd 0
mask:   db 0
module_end:
