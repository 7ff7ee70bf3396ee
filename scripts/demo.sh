#!/usr/bin/env bash
# The main job, for real: a few files sent by lrzsz `sz -b` over an exec:
# cable to BKR resident on the simulated PC-9801, received into demo-out/,
# then the download log and a byte-for-byte check.
set -euo pipefail
BKR98=${1:-build/bkr98}
out=demo-out
src=$(mktemp -d)
trap 'rm -rf "$src"' EXIT
rm -rf "$out"

printf 'Hello from the far end of the line.\r\nThis text was sent by sz.\r\n' > "$src/readme.txt"
head -c 20000 /dev/urandom > "$src/random.bin"
kanji=$'\x8a\xbf\x8e\x9a.txt'            # 漢字.txt, its name in Shift-JIS
printf 'A file with a kanji name.\r\n' > "$src/$kanji"
: > "$src/empty.dat"
head -c 70000 /dev/urandom > "$src/large.bin"

echo "== sending 5 files with sz -b at 115200 bps into $out/"
cd "$src"
"$OLDPWD/$BKR98" receive zmodem --dir "$OLDPWD/$out" --speed 115200 --host '[Demo host]' \
    --line "exec:sz -b -q readme.txt random.bin $kanji empty.dat large.bin"
status=$?
cd "$OLDPWD"

echo "== DWLOG.BKR"
iconv -f CP932 -t UTF-8 "$out/DWLOG.BKR" | tr -d '\r'
echo "== byte-for-byte check"
check() {
    if cmp -s "$src/$1" "$out/$2"; then echo "  ok   $2"; else echo "  DIFF $2"; status=1; fi
}
check readme.txt README.TXT
check random.bin RANDOM.BIN
check "$kanji" 漢字.TXT
check empty.dat EMPTY.DAT
check large.bin LARGE.BIN
exit $status
