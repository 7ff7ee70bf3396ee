#!/usr/bin/env bash
# The main job, for real: a few files sent by lrzsz `sz -b` over an exec:
# cable to BKR resident on the simulated PC-9801, received into demo-out/,
# then the download log and a byte-for-byte check. Last, a picture of the
# machine's screen in the middle of a download: docs/screen.png, the one
# the README shows.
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
status=0
"$OLDPWD/$BKR98" receive zmodem --dir "$OLDPWD/$out" --speed 115200 --host '[Demo host]' -v \
    --line "exec:sz -b -q readme.txt random.bin $kanji empty.dat large.bin" || status=$?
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

echo "== the screen three seconds into a download: docs/screen.png"
picture=$PWD/docs/screen.png
mkdir -p docs "$out/picture"
papers=$'\x8a\xbf\x8e\x9a\x8e\x91\x97\xbf.bin'   # 漢字資料.bin
head -c 300000 /dev/urandom > "$src/$papers"
cat > "$src/session.scr" <<EOF
mount C: $PWD/$out/picture
run BKR C:\\
request N [Demo host]
request Z
idle 3s
screen $picture
idle until-done 5m
run BKR -R
EOF
(cd "$src" && "$OLDPWD/$BKR98" script session.scr --speed 115200 --pace 4 \
    --line "exec:sz -b -q $papers" > /dev/null) || status=1
check "$papers" picture/漢字資料.BIN
exit $status
