// TERM's command prompt: the prefix key Ctrl-] (as in telnet) opens a
// command line on the screen, "TERM> " at the start of a line of its own;
// Enter ends it, an empty line, Esc or Ctrl-C goes back to the line, BS and
// DEL take back a character, Ctrl-U the line. Ctrl-] at the prompt sends
// one Ctrl-] to the host. A command is a word and, for some, the rest of
// the line:
//
//   z y t v (zmodem ymodem ymodem-batch quickvan)   start that download
//   x NAME, k NAME (xmodem xmodem-1k)               XMODEM into NAME
//   abort  folder PATH  host NAME  hangup  quit  help (or ?)
#pragma once

#include <cstdint>

namespace programs {

struct TermCommand {
    enum class Kind : uint8_t { Start, Abort, Folder, Host, HangUp, Quit, Help };
    static constexpr int kTextRoom = 128;

    Kind kind = Kind::Help;
    uint8_t protocol = 0;  // Start: the request letter
    // Start X and K: the file name; Folder: the path; Host: the name
    // (Shift-JIS, as typed).
    uint8_t text[kTextRoom] = {};
    int length = 0;
};

class TermPrompt {
public:
    static constexpr uint8_t kPrefixKey = 0x1D;  // Ctrl-]

    enum class Outcome : uint8_t {
        Editing,     // the prompt stays open
        Closed,      // back to the line, nothing to do
        SendPrefix,  // back to the line with one Ctrl-] for the host
        Command,     // back to the line, with a command to carry out
    };

    bool open() const { return open_; }
    void Open();
    // One key's character while the prompt is open. A line that is no
    // command is told on the screen and closes the prompt.
    Outcome Key(uint8_t character, TermCommand& command);

private:
    static constexpr int kLineRoom = 76;  // the screen's line, less the prompt

    void Erase();
    bool Parse(TermCommand& command);

    bool open_ = false;
    uint8_t line_[kLineRoom] = {};
    int length_ = 0;
};

// The commands, a line each.
void ShowPromptHelp();

}  // namespace programs
