// Writes the fuzzers' seed corpus into DIR (tests/fuzz/corpus): well-formed
// conversations as a sender puts them on the line (in one stream, or in
// turns where the sender waits for an answer), Quick Van packet records,
// and file information with hostile names. The first byte of a blocks or info seed picks what
// the fuzzer runs.
//
//   bkr_fuzz_seeds DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "peers/wire/file_info.h"
#include "peers/wire/xmodem_blocks.h"
#include "peers/wire/zmodem_frames.h"
#include "resident/1_image/line_codes.h"

namespace {

using namespace peers::wire;
using bkr::ZCRCE;
using bkr::ZCRCG;
using bkr::ZCRCQ;
using bkr::ZCRCW;

// The fuzz_blocks protocol picks.
constexpr char kXmodem = '\x00';
constexpr char kYmodemBatch = '\x03';
constexpr char kQuickVan = '\x04';
// The fuzz_file_info picks.
constexpr char kZmodemInfo = '\x00';
constexpr char kKanjiInfo = '\x01';
constexpr char kQuickVanInfo = '\x02';

constexpr char kEot = static_cast<char>(xmodem::EOT);
// Where the sender waits for the receiver's answer (fuzz_support.h).
const std::string kTurn("\xff\xfe\xfd\xfc", 4);
constexpr char kFill = '\x1a';

std::string Text(const char* bytes, std::size_t n) { return std::string(bytes, n); }

std::string Sub(const std::string& data, uint8_t frame_end) {
    return Subpacket(data, static_cast<char>(frame_end));
}

// An XMODEM block of 128 bytes, the data padded with the fill.
std::string XBlock(uint8_t number, std::string data, xmodem::Check check) {
    data.resize(xmodem::kShortBlock, kFill);
    const std::vector<uint8_t> block = xmodem::Block(number, {data.begin(), data.end()}, check);
    return {block.begin(), block.end()};
}

// YMODEM's block 0, its text padded with NULs.
std::string HeaderBlock(std::string text) {
    text.resize(xmodem::kShortBlock, '\0');
    const std::vector<uint8_t> block = xmodem::Block(0, {text.begin(), text.end()}, xmodem::Check::Crc16);
    return {block.begin(), block.end()};
}

// A Quick Van control packet: SOH, 00h, its kind, a 128-byte body and a
// check byte left 0.
std::string QvPacket(char kind, std::string body) {
    body.resize(xmodem::kShortBlock, '\0');
    return std::string("\x01\x00", 2) + kind + body + '\0';
}

// A record of the Quick Van packet target (fuzz_quickvan.cpp): a kind
// byte, then a length byte and the body.
std::string QvRecord(uint8_t kind, const std::string& body = "") {
    return std::string(1, static_cast<char>(kind)) + static_cast<char>(body.size()) + body;
}

bool Write(const std::filesystem::path& dir, const char* folder, const char* name, const std::string& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(dir / folder, ec);
    std::ofstream out(dir / folder / name, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bkr_fuzz_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const std::string info = FileInfo("hello.txt", 11, 740000000);
    std::string all_bytes;
    for (int i = 0; i < 4 * 256; ++i) all_bytes += static_cast<char>(i);

    bool ok = true;
    ok &= Write(dir, "frames", "batch",
                HexHeader(bkr::ZRQINIT, 0) + BinaryHeader(bkr::ZFILE, 0) + Sub(info, ZCRCW) +
                    BinaryHeader(bkr::ZDATA, 0) + Sub("hello world", ZCRCE) + BinaryHeader(bkr::ZEOF, 11) +
                    HexHeader(bkr::ZFIN, 0) + "OO");
    ok &= Write(dir, "frames", "zsinit",
                HexHeader(bkr::ZSINIT, 0x40000000) + Sub(Text("\0", 1), ZCRCW) + BinaryHeader(bkr::ZFILE, 0) +
                    Sub(Text("../etc/passwd\0" "3 0\0", 18), ZCRCW) + BinaryHeader(bkr::ZDATA, 0) +
                    Sub("abc", ZCRCW));
    ok &= Write(dir, "frames", "resume",
                BinaryHeader(bkr::ZFILE, 0x03000000) + Sub(Text("A:\\DL\\PART.BIN\0" "4000 0\0", 22), ZCRCW) +
                    BinaryHeader(bkr::ZDATA, 100) + Sub(all_bytes, ZCRCG) + Sub(std::string(1000, 'x'), ZCRCQ));

    ok &= Write(dir, "blocks", "xmodem",
                kXmodem + XBlock(1, "first block", xmodem::Check::Sum) + XBlock(2, "second", xmodem::Check::Sum) +
                    kEot);
    ok &= Write(dir, "blocks", "ybatch",
                kYmodemBatch + HeaderBlock(Text("ymodem.dat\0" "12 5406700400\0", 25)) +
                    XBlock(1, "twelve bytes", xmodem::Check::Crc16) + kEot + HeaderBlock(""));
    ok &= Write(dir, "blocks", "quickvan",
                kQuickVan + QvPacket('\x30', Text("\0" "0025", 5)) +
                    QvPacket('\x31', Text("\0\0" "QVFILE.BIN\0" "128\0" "19930612" "134500" "\0", 32)) +
                    XBlock(1, "quick van data", xmodem::Check::Sum) + QvPacket('\x32', "") + kEot);

    // The same conversations in the sender's turns.
    ok &= Write(dir, "frames", "batch-turns",
                HexHeader(bkr::ZRQINIT, 0) + kTurn + BinaryHeader(bkr::ZFILE, 0) + Sub(info, ZCRCW) + kTurn +
                    BinaryHeader(bkr::ZDATA, 0) + Sub("hello world", ZCRCE) + BinaryHeader(bkr::ZEOF, 11) +
                    kTurn + HexHeader(bkr::ZFIN, 0) + kTurn + "OO");
    ok &= Write(dir, "blocks", "xmodem-turns",
                kXmodem + XBlock(1, "first block", xmodem::Check::Sum) + kTurn +
                    XBlock(2, "second", xmodem::Check::Sum) + kTurn + kEot);
    ok &= Write(dir, "blocks", "ybatch-turns",
                kYmodemBatch + kTurn + HeaderBlock(Text("ymodem.dat\0" "12 5406700400\0", 25)) + kTurn +
                    XBlock(1, "twelve bytes", xmodem::Check::Crc16) + kTurn + kEot + kTurn + HeaderBlock(""));
    ok &= Write(dir, "blocks", "quickvan-turns",
                kQuickVan + kTurn + QvPacket('\x30', Text("\0" "0025", 5)) + kTurn +
                    QvPacket('\x31', Text("\0\0" "QVFILE.BIN\0" "128\0" "19930612" "134500" "\0", 32)) + kTurn +
                    XBlock(1, "quick van data", xmodem::Check::Sum) + kTurn + QvPacket('\x32', "") + kTurn + kEot);

    const std::string qv_info = Text("\0\0" "QVFILE.BIN\0" "200\0" "19930612" "134500" "\0", 32);
    ok &= Write(dir, "quickvan", "session",
                QvRecord(0, "0025") + QvRecord(1, qv_info) + QvRecord(3, std::string(128, 'a')) +
                    QvRecord(3, std::string(72, 'b')) + QvRecord(2) + '\x05');
    ok &= Write(dir, "quickvan", "window",
                QvRecord(0, "0030") + QvRecord(1, qv_info) + QvRecord(3 | 0x10, std::string(128, 'c')) +
                    QvRecord(3 | 0x08, std::string(72, 'd')) + std::string("\x04\x02\x10", 3) +
                    std::string(16, 'e') + QvRecord(2) + '\x05');
    ok &= Write(dir, "quickvan", "hostile",
                QvRecord(0, "0008") +
                    QvRecord(1, Text("\0\0" "..\\DWLOG.BKR\0" "99999999\0" "20991399" "246000\0", 39)));

    ok &= Write(dir, "info", "zmodem", kZmodemInfo + info);
    ok &= Write(dir, "info", "hostile", kZmodemInfo + Text("C:..\\..\\DWLOG.BKR\0" "99 0\0", 23));
    ok &= Write(dir, "info", "kanji", kKanjiInfo + Text("\x95\x5c\x8e\xa6.txt\0" "42 0\0", 14));
    ok &= Write(dir, "info", "quickvan",
                kQuickVanInfo + Text("\0\0" "..\\X.BIN\0" "900\0" "19930612" "134500" "\0", 30));
    if (!ok) std::fprintf(stderr, "bkr_fuzz_seeds: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
