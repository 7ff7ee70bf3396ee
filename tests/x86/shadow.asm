; The instruction after STI runs before a pending interrupt is taken: with
; the vertical-sync interrupt pending and IF clear, "STI; CLI" lets nothing
; in, "STI; NOP; CLI" lets it in after the NOP. And a loop whose last byte
; looks like STI (a jump back by 5: 74 FB) still takes the next one. Exit
; code 7 when all hold (bit 0: none after STI; CLI, bit 1: one after STI;
; NOP; CLI, bit 2: the loop saw the next).
%include "mz.inc"

vsync:  inc word [cs:ticks]
        push ax
        mov al, 0x20
        out 0x00, al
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
        and al, ~0x04
        out 0x02, al
        out 0x64, al
pend:   mov al, 0x0A            ; OCW3: read the request register
        out 0x00, al
        in al, 0x00
        test al, 0x04           ; until IRQ 2 is requested
        jz pend
        xor bl, bl
        sti
        cli                     ; in the shadow of STI: nothing taken
        cmp word [ticks], 0
        jne .1
        or bl, 1
.1:     sti
        nop
        cli
        cmp word [ticks], 1
        jne .2
        or bl, 2
.2:     out 0x64, al            ; arm the next
        mov si, ticks
        mov al, 1
        sti
.loop:  cmp [si], al            ; 38 04
        nop
        jz .loop                ; 74 FB
        cli
        or bl, 4
        mov al, [mask]
        out 0x02, al
        push ds
        lds dx, [old]
        mov ax, 0x250A
        int 0x21
        pop ds
        sti
        mov al, bl
        mov ah, 0x4C
        int 0x21

ticks:  dw 0
old:    dd 0
mask:   db 0
module_end:
