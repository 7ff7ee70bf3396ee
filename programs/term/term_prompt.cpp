#include "programs/term/term_prompt.h"

#include "programs/term/term_output.h"
#include "resident/1_image/pstring.h"

namespace programs {

namespace {

constexpr uint8_t kCtrlC = 0x03, kBs = 0x08, kLf = 0x0A, kCr = 0x0D, kCtrlU = 0x15, kEsc = 0x1B, kDel = 0x7F;

using Kind = TermCommand::Kind;

struct Word {
    const char* name;
    Kind kind;
    uint8_t protocol;
    const char* needs;  // what the rest of the line must give; null: nothing
};

constexpr const char kFileName[] = "a file name";
constexpr Word kWords[] = {
    {"z", Kind::Start, 'Z', nullptr},         {"zmodem", Kind::Start, 'Z', nullptr},
    {"y", Kind::Start, 'Y', nullptr},         {"ymodem", Kind::Start, 'Y', nullptr},
    {"t", Kind::Start, 'T', nullptr},         {"ymodem-batch", Kind::Start, 'T', nullptr},
    {"v", Kind::Start, 'V', nullptr},         {"quickvan", Kind::Start, 'V', nullptr},
    {"x", Kind::Start, 'X', kFileName},       {"xmodem", Kind::Start, 'X', kFileName},
    {"k", Kind::Start, 'K', kFileName},       {"xmodem-1k", Kind::Start, 'K', kFileName},
    {"abort", Kind::Abort, 0, nullptr},       {"folder", Kind::Folder, 0, "a DOS path"},
    {"host", Kind::Host, 0, "a name"},        {"hangup", Kind::HangUp, 0, nullptr},
    {"quit", Kind::Quit, 0, nullptr},         {"help", Kind::Help, 0, nullptr},
    {"?", Kind::Help, 0, nullptr},
};

uint8_t Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 'a') : c; }

bool Is(const uint8_t* word, int length, const char* name) {
    int i = 0;
    for (; i < length && name[i]; ++i) {
        if (Lower(word[i]) != static_cast<uint8_t>(name[i])) return false;
    }
    return i == length && name[i] == 0;
}

// Where the character before `end` starts, a double-byte one taken whole.
int LastCharacterStart(const uint8_t* line, int end) {
    int start = 0;
    for (int i = 0; i < end;) {
        start = i;
        i += bkr::IsShiftJisLead(line[i]) && i + 1 < end ? 2 : 1;
    }
    return start;
}

}  // namespace

void TermPrompt::Open() {
    open_ = true;
    length_ = 0;
    Show("\r\nTERM> ");
}

void TermPrompt::Erase() {
    const int start = LastCharacterStart(line_, length_);
    for (int i = start; i < length_; ++i) Show("\b \b");
    length_ = start;
}

TermPrompt::Outcome TermPrompt::Key(uint8_t c, TermCommand& command) {
    switch (c) {
        case kCr:
        case kLf:
            open_ = false;
            Show("\r\n");
            return Parse(command) ? Outcome::Command : Outcome::Closed;
        case kEsc:
        case kCtrlC:
            open_ = false;
            Show("\r\n");
            return Outcome::Closed;
        case kPrefixKey:
            open_ = false;
            Show("\r\n");
            return Outcome::SendPrefix;
        case kBs:
        case kDel:
            if (length_ > 0) Erase();
            return Outcome::Editing;
        case kCtrlU:
            while (length_ > 0) Erase();
            return Outcome::Editing;
        default:
            if (c < 0x20 || length_ == kLineRoom) return Outcome::Editing;
            line_[length_++] = c;
            ShowByte(c);
            return Outcome::Editing;
    }
}

bool TermPrompt::Parse(TermCommand& command) {
    int begin = 0, end = length_;
    while (begin < end && line_[begin] == ' ') ++begin;
    while (end > begin && line_[end - 1] == ' ') --end;
    if (begin == end) return false;
    int word_end = begin;
    while (word_end < end && line_[word_end] != ' ') ++word_end;
    int rest = word_end;
    while (rest < end && line_[rest] == ' ') ++rest;
    const uint8_t* word = line_ + begin;
    const int word_length = word_end - begin;

    for (const Word& w : kWords) {
        if (!Is(word, word_length, w.name)) continue;
        if (w.needs && rest == end) {
            Show("TERM: ");
            Show(word, word_length);
            Show(" needs ");
            Show(w.needs);
            if (w.needs == kFileName) {
                Show(": ");
                Show(word, word_length);
                Show(" NAME");
            }
            Show("\r\n");
            return false;
        }
        command = TermCommand{};
        command.kind = w.kind;
        command.protocol = w.protocol;
        if (w.needs) {
            command.length = end - rest;
            for (int i = 0; i < command.length; ++i) command.text[i] = line_[rest + i];
        }
        return true;
    }
    Show("TERM: unknown command ");
    Show(word, word_length);
    Show("; help lists them\r\n");
    return false;
}

void ShowPromptHelp() {
    Show("z y t v           a ZModem, YMODEM, YMODEM batch or Quick Van download\r\n"
         "x NAME, k NAME    an XMODEM or XMODEM-1K download into NAME\r\n"
         "abort             abort the running download\r\n"
         "folder PATH       the download folder, such as C:\\FILES\r\n"
         "host NAME         the host's name for the log\r\n"
         "hangup            hang up the line and leave\r\n"
         "quit              abort a running download and leave\r\n"
         "Ctrl-] again sends Ctrl-]; an empty line or Esc goes back to the line\r\n");
}

}  // namespace programs
