; One way to fail a real machine would not survive, chosen by the first
; letter of the command tail:
;   J  a jump to text VRAM, where no code is
;   H  HLT with interrupts disabled
;   M  a read beyond the first megabyte
;   anything else: an invalid opcode (0F FF) at offset 0Fh
%include "mz.inc"

start:  mov al, [0x82]          ; the tail: a blank, then the letter
        cmp al, 'J'
        je jump
        cmp al, 'H'
        je halt
        cmp al, 'M'
        je beyond
        db 0x0F, 0xFF
jump:   jmp 0xA000:0x0000
halt:   cli
        hlt
beyond: xor ax, ax
        mov ds, ax
        mov esi, 0x00200000
        mov al, [esi]
        mov ax, 0x4C00
        int 0x21
module_end:
