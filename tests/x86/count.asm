; A known number of instructions and port accesses, for the core's count
; and its time: 2111 instructions (a REP string instruction counts once for
; itself and once for each iteration), an OUT to the I/O delay port and an
; IN from the 8259's mask.
%include "mz.inc"

start:  mov cx, 1000            ; 1
again:  inc ax                  ; 1000
        loop again              ; 1000
        push cs                 ; 1
        pop es                  ; 1
        mov di, buffer          ; 1
        mov cx, 100             ; 1
        cld                     ; 1
        rep stosb               ; 101
        out 0x5F, al            ; 1
        in al, 0x02             ; 1
        mov ax, 0x4C00          ; 1
        int 0x21                ; 1
buffer: times 100 db 0
module_end:
