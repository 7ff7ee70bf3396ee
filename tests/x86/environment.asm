; What DOS hands a loaded program: prints the program's own path from the
; end of its environment, a bar, then its command tail from the PSP.
%include "mz.inc"

start:  mov es, [0x2C]          ; DS = the PSP
        xor di, di
vars:   cmp word [es:di], 0     ; the variables end with an empty one
        je path
        inc di
        jmp vars
path:   add di, 4               ; the two NULs, then the count of strings
name:   mov dl, [es:di]
        or dl, dl
        jz tail
        mov ah, 0x02
        int 0x21
        inc di
        jmp name
tail:   mov dl, '|'
        mov ah, 0x02
        int 0x21
        mov cl, [0x80]
        mov si, 0x81
.next:  or cl, cl
        jz done
        mov dl, [si]
        mov ah, 0x02
        int 0x21
        inc si
        dec cl
        jmp .next
done:   mov ax, 0x4C07
        int 0x21
module_end:
