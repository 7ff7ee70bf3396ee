#!/bin/sh
# Writes the BKR98 disk: a PC-98 2HD floppy image in the FDI format (an
# emulator's, NP2kai's and others') with the programs and READ.ME on it,
# and no system. mtools makes the FAT disk inside.
#   make_disk.sh OUT.FDI IPL.BIN READ.ME PROGRAM.EXE...
# READ.ME is the UTF-8 text of disk/READ.ME; the disk gets it as a PC-98
# reads it, in Shift-JIS with lines ended by CR LF. IPL.BIN is the boot
# sector (disk/ipl.asm), whose BPB mformat fills in.
set -e
out="$1"; ipl="$2"; readme="$3"
shift 3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/bkr98-disk.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# MS-DOS's 2HD ("1 MB") format: 77 cylinders, 2 heads, 8 sectors of 1,024
# bytes (1,232 sectors, 1,232 KB; heisei.dennougedougakkai-ndd.org/alte/3tte/3mode-fd);
# as minfo reads a disk formatted by NEC's MS-DOS 5.0
# (gist.github.com/takamichih/a0e2d42d65845875726d486d12a6d4b8), 1 reserved
# sector, 2 FATs of 2 sectors (1,232 clusters of 12 bits), 192 root entries
# (6 sectors), a sector a cluster, media descriptor FEh.
cylinders=77; heads=2; sectors=8; sector_bytes=1024
mformat -C -i "$tmp/disk" -B "$ipl" -t $cylinders -h $heads -s $sectors -S 3 -M $sector_bytes \
  -R 1 -d 2 -L 2 -r 6 -c 1 -m 0xFE -N 19980401 -v BKR98 ::
# iconv on its own, so that a character Shift-JIS lacks fails the build.
iconv -f UTF-8 -t CP932 "$readme" > "$tmp/readme.sjis"
sed 's/$/\r/' "$tmp/readme.sjis" > "$tmp/READ.ME"
mcopy -i "$tmp/disk" "$@" "$tmp/READ.ME" ::

# The FDI header: eight little-endian dwords (NP2kai's FDIHDR in
# diskimage/fd/fdd_xdf.c, which takes the image only when its size is the
# header's plus sector size x sectors x heads x cylinders), zeros to its
# 4,096 bytes, then the disk's sectors in order.
header_bytes=4096
disk_bytes=$((cylinders * heads * sectors * sector_bytes))
fdi_2hd=0x90    # the disk type NP2kai takes for a 2HD (1 MB) disk
dword() {
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
}
{
  dword 0
  dword $fdi_2hd
  dword $header_bytes
  dword $disk_bytes
  dword $sector_bytes
  dword $sectors
  dword $heads
  dword $cylinders
  head -c $((header_bytes - 32)) /dev/zero
  cat "$tmp/disk"
} > "$tmp/out.fdi"
mv "$tmp/out.fdi" "$out"
