; A native handler calling x86 code: the program hooks the disk BIOS
; (INT 1Bh), counting the calls and passing them on, then writes a file
; through DOS, which puts its transfers to INT 1Bh through the vector. The
; exit code is the number of disk BIOS calls its hook saw.
%include "mz.inc"

hook:   inc byte [cs:calls]
        pushf
        call far [cs:old]
        retf 2                  ; with the BIOS's flags (its carry), not the caller's

start:  push cs
        pop ds
        mov ax, 0x351B
        int 0x21
        mov [old], bx
        mov [old + 2], es
        mov ax, 0x251B
        mov dx, hook
        int 0x21
        mov ah, 0x3C            ; create
        xor cx, cx
        mov dx, name
        int 0x21
        jc fail
        mov bx, ax
        mov ah, 0x40            ; write
        mov cx, text_end - text
        mov dx, text
        int 0x21
        jc fail
        mov ah, 0x3E            ; close
        int 0x21
        jc fail
        push ds
        lds dx, [old]
        mov ax, 0x251B
        int 0x21
        pop ds
        mov al, [calls]
        jmp done
fail:   mov al, 0xFF
done:   mov ah, 0x4C
        int 0x21

name:   db "HOOKED.TXT", 0
text:   db "written through the hook"
text_end:
calls:  db 0
old:    dd 0
module_end:
