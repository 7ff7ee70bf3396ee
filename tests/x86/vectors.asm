; INT n through the vector table, to a handler of the program's own and to
; DOS; and the loader's fixup. Ends with exit code 42 when all is well,
; another code naming what went wrong.
%define FIXUPS 1
%include "mz.inc"

handler:                        ; INT 60h: AX += 41, tells what it saw
        add ax, 41
        pushf
        pop word [cs:flags_inside]
        mov bp, sp
        mov bx, [bp + 4]        ; the flags INT pushed
        mov [cs:flags_pushed], bx
        iret

start:  push cs
        pop ds
        mov ax, [fixup_1]       ; the load segment, after the fixup
        mov bx, cs
        cmp ax, bx
        mov al, 1
        jne done
        mov ax, 0x2560          ; set vector 60h
        mov dx, handler
        int 0x21
        mov ax, 0x3560          ; get it back
        int 0x21
        cmp bx, handler
        mov al, 2
        jne done
        sti
        mov ax, 1
        int 0x60
        cmp ax, 42
        mov al, 3
        jne done
        test word [flags_inside], 0x0200   ; INT clears IF
        mov al, 4
        jnz done
        test word [flags_pushed], 0x0200   ; and pushed it set
        mov al, 5
        jz done
        mov ah, 0x30            ; DOS answers through its vector
        int 0x21
        cmp ax, 0x1E03
        mov al, 6
        jne done
        mov al, 42
done:   mov ah, 0x4C
        int 0x21

fixup_1:        dw 0
flags_inside:   dw 0
flags_pushed:   dw 0
module_end:
