#!/usr/bin/env bash
# The main job, for real: a few files sent by lrzsz `sz -b` over an exec:
# cable to BKR resident on the simulated PC-9801, received into demo-out/,
# then the download log and a byte-for-byte check. Then a session as a user
# has one: TERM.EXE and BKR.EXE, the real MS-DOS programs, on the machine's
# x86 core; a host that draws its menu in kanji by cursor addressing; a key
# that picks a file; the ZModem download that starts by itself; and in the
# middle of it a picture of the machine's screen: docs/screen.png, the one
# the README shows.
set -euo pipefail
BKR98=${1:-build/bkr98}
DOS=$(dirname "$BKR98")/dos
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

echo "== bkr98 term with TERM.EXE and BKR.EXE: the host's menu, key 1, the download, key q"
picture=$PWD/docs/screen.png
mkdir -p docs "$out/term"
papers=$'\x8a\xbf\x8e\x9a\x8e\x91\x97\xbf.bin'   # 漢字資料.bin
head -c 200000 /dev/urandom > "$src/$papers"
# What the host shows, in Shift-JIS, placed by cursor addressing, in colour.
e=$'\033'
sjis() { printf '%s' "$1" | iconv -f UTF-8 -t CP932; }
sjis "${e}[2J${e}[2;3H${e}[36mデモ局  ファイルライブラリ${e}[0m${e}[4;5H1  漢字資料.bin  200 KB  ZModem${e}[5;5Hq  終了${e}[7;3H番号を選んでください: " > "$src/menu.sjis"
sjis "${e}[9;3H${e}[33m送信を始めます${e}[0m"$'\r\n' > "$src/sending.sjis"
sjis "${e}[11;3H転送が終わりました。"$'\r\n' > "$src/done.sjis"
{
    echo 'cat menu.sjis'
    echo 'while :; do'
    echo '  case "$(dd bs=1 count=1 2>/dev/null)" in'
    echo "    1) cat sending.sjis; sz -b -q '$papers'; sleep 0.3; cat done.sjis ;;"
    echo "    q) printf 'bye\\r\\n'; exit 0 ;;"
    echo '  esac'
    echo 'done'
} > "$src/host.sh"

# The keys come through a FIFO, each when the screen calls for it.
mkfifo "$src/keys"
(cd "$src" && exec "$OLDPWD/$BKR98" term --term "$OLDPWD/$DOS/TERM.EXE" --program "$OLDPWD/$DOS/BKR.EXE" \
    --dir "$OLDPWD/$out/term" --host '[Demo host]' --speed 38400 --pace 8 --screen "$picture" \
    --line 'exec:sh host.sh' < keys > transcript 2> said) &
term=$!
exec 3> "$src/keys"
# Until FILE holds TEXT, at most 30 seconds.
await() {
    for _ in $(seq 300); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
    echo "  \"$2\" did not come"
    status=1
    return 1
}
if await "$src/transcript" "番号"; then
    printf 1 >&3
    # Three seconds into the download: the picture.
    if await "$src/said" "BKR has the line"; then sleep 3; kill -USR1 $term; fi
    await "$src/transcript" "転送が終わりました" && printf q >&3
fi
exec 3>&-
wait $term || status=1
echo "-- what TERM wrote to the console (stdout, a transcript), and bkr98's own lines (stderr):"
sed 's/^/  /' "$src/transcript"
sed 's/^/  /' "$src/said"
check "$papers" term/漢字資料.BIN
if [ -s "$picture" ]; then echo "  ok   docs/screen.png"; else echo "  no docs/screen.png"; status=1; fi
exit $status
