#include "programs/client/bkrc_command.h"

#include "resident/5_files/file_names.h"

namespace programs {

namespace {

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }

uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

// What a command letter asks of its argument.
enum class Argument { None, Token, RestOfLine, Number };

bool ArgumentOf(uint8_t letter, Argument& argument) {
    switch (letter) {
        case 'Z':
        case 'T':
        case 'Y':
        case 'V':
        case 'R': argument = Argument::None; return true;
        case 'X':
        case 'K':
        case 'D': argument = Argument::Token; return true;
        case 'N': argument = Argument::RestOfLine; return true;
        case 'W': argument = Argument::Number; return true;
        default: return false;
    }
}

// The tail as BKRC reads it: its bytes, and a place in them.
struct Scan {
    const uint8_t* bytes;
    int length;
    int at = 0;

    void SkipBlanks() {
        while (at < length && IsBlank(bytes[at])) ++at;
    }
    bool AtEnd() const { return at == length; }
    // The next run of characters up to a blank or the end; a blank is no
    // Shift-JIS trail byte, so a kanji never splits.
    int Token(int& start) {
        start = at;
        while (at < length && !IsBlank(bytes[at])) ++at;
        return at - start;
    }
};

BkrcCommand Bad() { return {}; }

}  // namespace

BkrcCommand ParseBkrcCommand(const uint8_t* tail, int length) {
    Scan scan{tail, length > kCommandTailRoom ? kCommandTailRoom : length};
    BkrcCommand c;
    scan.SkipBlanks();
    if (scan.AtEnd()) {
        c.kind = BkrcCommand::Kind::Status;
        return c;
    }
    int start = 0;
    const int n = scan.Token(start);
    const uint8_t* word = tail + start;
    const bool help = (n == 1 && word[0] == '?') || (n == 2 && (word[0] == '-' || word[0] == '/') && word[1] == '?');
    if (help) {
        scan.SkipBlanks();
        if (!scan.AtEnd()) return Bad();
        c.kind = BkrcCommand::Kind::Usage;
        return c;
    }
    Argument argument = Argument::None;
    if (n != 1 || !ArgumentOf(Upper(word[0]), argument)) return Bad();
    c.kind = BkrcCommand::Kind::Request;
    c.code = Upper(word[0]);
    scan.SkipBlanks();
    switch (argument) {
        case Argument::None: break;
        case Argument::Token:
        case Argument::Number: {
            c.length = scan.Token(start);
            if (c.length == 0) return Bad();
            for (int i = 0; i < c.length; ++i) c.text[i] = tail[start + i];
            break;
        }
        case Argument::RestOfLine: {
            int end = scan.length;
            while (end > scan.at && IsBlank(tail[end - 1])) --end;
            c.length = end - scan.at;
            if (c.length == 0) return Bad();
            for (int i = 0; i < c.length; ++i) c.text[i] = tail[scan.at + i];
            scan.at = scan.length;
            break;
        }
    }
    scan.SkipBlanks();
    if (!scan.AtEnd()) return Bad();  // one argument at most
    if (argument == Argument::Number) {
        int value = 0;
        for (int i = 0; i < c.length; ++i) {
            if (c.text[i] < '0' || c.text[i] > '9') return Bad();
            value = value * 10 + (c.text[i] - '0');
            if (value > 255) return Bad();
        }
        c.dl = static_cast<uint8_t>(value);
        c.length = 0;
    }
    // BKR keeps its folder when the new one is too long for DOS's names;
    // BKRC says so rather than report a change that did not happen.
    if (c.code == 'D' && !bkr::FitsAsDownloadPath(c.text, c.length)) c.kind = BkrcCommand::Kind::PathTooLong;
    return c;
}

}  // namespace programs
