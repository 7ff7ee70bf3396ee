#include "app/help.h"

#include <string_view>

#include "app/options.h"

namespace app {

namespace {

constexpr std::size_t kWidth = 79;
constexpr std::size_t kOptionColumn = 24;

constexpr const char* kSynopsis =
    "usage: bkr98 receive PROTOCOL --line CABLE [options]   download into a folder\n"
    "       bkr98 term --line CABLE [options]               a terminal session; BKR downloads\n"
    "       bkr98 script FILE|- [options]                   run a DOS session script\n"
    "       bkr98 qvsend [-q] [--name NAME] FILE            a Quick Van host on stdin/stdout\n"
    "       bkr98 help [receive|term|script|qvsend]\n"
    "       bkr98 --version\n";

struct Command {
    const char* name;
    unsigned bit;
    const char* text;
};

constexpr Command kCommands[] = {
    {"receive", kForReceive,
     "bkr98 receive PROTOCOL --line CABLE [options]\n"
     "  Boots the simulated PC-9801, runs BKR resident with --dir as C:, waits for the\n"
     "  line, asks BKR for a download and idles until it ends. PROTOCOL: zmodem (z),\n"
     "  ymodem (y, one file), ymodem-batch (t), xmodem (x), xmodem-1k (k),\n"
     "  quickvan (v). The log lines go to stdout as the files end; the status line,\n"
     "  progress and errors to stderr. Ctrl-C cancels the download (the third ends\n"
     "  bkr98); SIGTERM and SIGHUP cancel it too (the second ends bkr98).\n"
     "  Exit status: 0 the download ended normally, 1 it was cancelled, failed or\n"
     "  received nothing (stderr says why), 2 usage errors, a folder that cannot be\n"
     "  written or a cable that cannot be opened.\n"},
    {"term", kForTerm,
     "bkr98 term --line CABLE [options]\n"
     "  A terminal session with the host at the end of the line, on the simulated\n"
     "  PC-9801 with BKR resident: TERM, the communications program, shows what the\n"
     "  host sends (on a terminal of 80x26 or more, the text screen itself) and sends\n"
     "  what you type. A ZModem sender starts its download in BKR by itself; Ctrl-]\n"
     "  opens bkr98's prompt: z, y, t, v, x NAME, k NAME start a download; abort,\n"
     "  folder PATH, host NAME, hangup, quit, help. Ctrl-C aborts a running\n"
     "  download, else it goes to the host. The log lines go to stdout, the reasons\n"
     "  to stderr, as for receive. Exit status: 0 the session ended and every\n"
     "  download ended normally, 1 a download was cancelled, failed or received\n"
     "  nothing, 2 usage errors, a folder that cannot be written or a cable that\n"
     "  cannot be opened.\n"},
    {"script", kForScript,
     "bkr98 script FILE|- [options]\n"
     "  A DOS session, one command a line (# starts a comment; FILE - is stdin):\n"
     "    run PROGRAM [TAIL]          request CODE [ARG]      idle DURATION\n"
     "    idle until-done [LIMIT]     keys CHORD              hook VECTOR\n"
     "    mount D: HOSTDIR            clock YYYY-MM-DD HH:MM:SS\n"
     "    drive D: protect on|off     drive D: free BYTES|unlimited\n"
     "    screen FILE.png\n"
     "  Console output goes to stdout in UTF-8. Exit status 0, or 2 at the first\n"
     "  line that is not understood.\n"},
    {"qvsend", kForQvSend,
     "bkr98 qvsend [-q] [--name NAME] FILE\n"
     "  A Quick Van host on stdin and stdout, for the far end of a cable:\n"
     "    bkr98 receive quickvan --line 'exec:bkr98 qvsend FILE'\n"
     "  Exit status: 0 sent, 1 refused, cancelled or not started, 2 usage errors.\n"},
};

// `text` in lines of at most kWidth columns, the first starting at column
// `at`, the others indented to kOptionColumn.
void Wrapped(std::FILE* out, std::string_view text, std::size_t at) {
    while (!text.empty()) {
        std::size_t room = kWidth > at ? kWidth - at : 1;
        std::size_t cut = text.size();
        if (cut > room) {
            cut = text.rfind(' ', room);
            if (cut == std::string_view::npos || cut == 0) cut = room;
        }
        std::fprintf(out, "%.*s\n", static_cast<int>(cut), text.data());
        text.remove_prefix(cut);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        if (!text.empty()) std::fprintf(out, "%*s", static_cast<int>(kOptionColumn), "");
        at = kOptionColumn;
    }
}

void PrintCommand(const Command& c, std::FILE* out) {
    std::fputs(c.text, out);
    std::fputs("\n  options:\n", out);
    for (const OptionSpec& s : OptionTable()) {
        if (!(s.commands & c.bit)) continue;
        std::string head = "  ";
        if (s.alias) head += std::string(s.alias) + ", ";
        head += s.name;
        if (s.value) head += std::string(" ") + s.value;
        std::string meaning = s.meaning;
        if (*s.fallback) meaning += std::string(" [default: ") + s.fallback + "]";
        if (head.size() + 1 >= kOptionColumn) {
            std::fprintf(out, "%s\n%*s", head.c_str(), static_cast<int>(kOptionColumn), "");
        } else {
            std::fprintf(out, "%-*s", static_cast<int>(kOptionColumn), head.c_str());
        }
        Wrapped(out, meaning, kOptionColumn);
    }
}

}  // namespace

bool PrintHelp(const std::string& command, std::FILE* out) {
    if (command.empty()) {
        std::fputs(kSynopsis, out);
        for (const Command& c : kCommands) {
            std::fputc('\n', out);
            PrintCommand(c, out);
        }
        std::fputs("\nThe README tells more: cables, faults, the script language.\n", out);
        return true;
    }
    for (const Command& c : kCommands) {
        if (command == c.name) {
            PrintCommand(c, out);
            return true;
        }
    }
    return false;
}

void PrintSynopsis(std::FILE* out) { std::fputs(kSynopsis, out); }

void PrintVersion(std::FILE* out) { std::fprintf(out, "bkr98 %s\n", BKR98_VERSION); }

std::string HelpHint(const std::string& command) {
    for (const Command& c : kCommands) {
        if (command == c.name) return std::string("bkr98 ") + c.name + " --help";
    }
    return "bkr98 --help";
}

}  // namespace app
