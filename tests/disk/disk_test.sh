#!/bin/sh
# BKR98.FDI read back as an emulator and mtools read it: the FDI header and
# the 2HD geometry, the files on the disk (the programs and READ.ME, and no
# system), each byte for byte as built, and READ.ME in Shift-JIS with CR LF.
#   disk_test.sh BKR98.FDI READ.ME PROGRAM.EXE...
set -e
image="$1"; readme="$2"
shift 2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/bkr98-disk-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# FDI header: type 90h (2HD), 4,096 header bytes, 1,261,568 disk bytes,
# 1,024-byte sectors, 8 a track, 2 heads, 77 cylinders; zeros to its end.
header=$(od -An -tu4 -N32 "$image" | tr -s ' \n' ' ')
[ "$header" = " 0 144 4096 1261568 1024 8 2 77 " ] || fail "FDI header:$header"
[ "$(head -c 4096 "$image" | tail -c 4064 | tr -d '\000' | wc -c)" = 0 ] || fail "FDI header: not zeros after its fields"
[ "$(wc -c < "$image")" = $((4096 + 1261568)) ] || fail "image size $(wc -c < "$image")"

disk="$image@@4096"
minfo -i "$disk" :: > "$tmp/minfo"
for line in "sectors per track: 8" "heads: 2" "cylinders: 77" "sector size: 1024 bytes" \
            "small size: 1232 sectors" "media descriptor byte: 0xfe" "fats: 2" \
            "sectors per fat: 2" "max available root directory slots: 192" "disk type=\"FAT12   \""; do
  grep -qF "$line" "$tmp/minfo" || fail "minfo lacks \"$line\""
done
# The boot sector a PC-98's IPL runs: a jump over the BPB, and the signature.
[ "$(od -An -tx1 -N1 "$image" -j 4096 | tr -d ' ')" = eb ] || fail "boot sector: no jump"
[ "$(od -An -tx1 -N2 "$image" -j $((4096 + 0x1FE)) | tr -d ' ')" = 55aa ] || fail "boot sector: no 55AA"

# The files: the programs and READ.ME, nothing else (no system files).
expected=$(for p in "$@"; do basename "$p"; done; echo READ.ME)
listed=$(mdir -b -i "$disk" :: | sed 's|^::/||' | sort)
[ "$listed" = "$(echo "$expected" | sort)" ] || fail "files on the disk: $listed"
for p in "$@"; do
  mcopy -n -i "$disk" "::$(basename "$p")" "$tmp/out"
  cmp "$tmp/out" "$p" || fail "$(basename "$p") differs from the build's"
  rm "$tmp/out"
done

mcopy -n -i "$disk" ::READ.ME "$tmp/READ.ME"
iconv -f UTF-8 -t CP932 "$readme" | sed 's/$/\r/' > "$tmp/expected"
cmp "$tmp/READ.ME" "$tmp/expected" || fail "READ.ME is not disk/READ.ME in Shift-JIS with CR LF"
[ "$(tr -d '\r' < "$tmp/READ.ME" | wc -c)" -lt "$(wc -c < "$tmp/READ.ME")" ] || fail "READ.ME: no CR"
echo "BKR98.FDI: header, geometry and $(echo "$expected" | wc -l) files as built"
