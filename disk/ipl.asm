; The boot sector of the BKR98 disk, which holds no system: a PC-98 that
; boots from it says so on the text screen and stops, rather than run the
; code mformat would put there, written for an IBM PC's BIOS (loaded at
; 0000:7C00), whose calls mean other things on a PC-98.
;
; The PC-98's IPL loads the first sector of a 2HD disk, 1,024 bytes, to
; 1FC0:0000 and jumps there (NP2kai, bios/bios1b.c, boot_fd1). mformat -B
; writes the disk's BPB over bytes 0Bh-3Dh and keeps the rest.

bits 16
org 0

TEXT_CODES equ 0xA000
TEXT_ATTRS equ 0xA200
SHOWN_WHITE equ 0xE1            ; colour 7 (white), ST: shown
MESSAGE_ROW equ 12
COLUMNS equ 80

    jmp short start
    nop
    db "BKR98   "               ; the OEM name
    times 0x3E - ($ - $$) db 0  ; OEM name and the BPB, from mformat

start:
    cli
    cld
    mov ax, cs
    mov ds, ax
    mov si, message
    mov di, MESSAGE_ROW * COLUMNS * 2
.next:
    lodsb
    test al, al
    jz .stop
    mov bx, TEXT_CODES
    mov es, bx
    xor ah, ah
    mov [es:di], ax             ; a one-byte character: its code, high byte 0
    mov bx, TEXT_ATTRS
    mov es, bx
    mov byte [es:di], SHOWN_WHITE
    add di, 2
    jmp .next
.stop:
    hlt
    jmp .stop

message:
    db "This disk holds BKR98 and no system: start MS-DOS from another disk", 0

    times 0x1FE - ($ - $$) db 0
    db 0x55, 0xAA
    times 1024 - ($ - $$) db 0
