#include "cli/commands.h"

#include "cli/help.h"
#include "cli/qvsend.h"
#include "cli/receive.h"
#include "cli/script.h"
#include "cli/term.h"

namespace cli {

namespace {

const CommandSpec kCommands[] = {
    {"receive", kForReceive, "bkr98 receive PROTOCOL --line CABLE [options]", "download into a folder",
     "  Boots the simulated PC-9801, runs BKR resident with --dir as C:, waits for\n"
     "  the line, asks BKR for a download and idles until it ends. PROTOCOL: zmodem\n"
     "  (z), ymodem (y, one file), ymodem-batch (t), xmodem (x), xmodem-1k (k),\n"
     "  quickvan (v). The log lines go to stdout as the files end; the DOS console,\n"
     "  the status line, progress and errors to stderr. Ctrl-C cancels the download\n"
     "  (the third ends bkr98); SIGTERM and SIGHUP cancel it too (the second ends\n"
     "  bkr98). Exit status: 0 the download ended normally, 1 it was cancelled,\n"
     "  failed, received nothing, lost files of its batch or log lines (stderr says\n"
     "  why), 2 usage errors, a file or folder that cannot be used or a cable that\n"
     "  cannot be opened, 3 an x86 program faulted.\n",
     &ReceiveCommand},
    {"term", kForTerm, "bkr98 term --line CABLE [options]", "a terminal session; BKR downloads",
     "  A terminal session with the host at the end of the line, on the simulated\n"
     "  PC-9801 with BKR resident: TERM, the communications program, shows what the\n"
     "  host sends (on a terminal that takes escape sequences, the text screen\n"
     "  itself) and sends what you type. A ZModem sender starts its download in BKR\n"
     "  by itself; Ctrl-] opens TERM's prompt: z, y, t, v, x NAME, k NAME start a\n"
     "  download; abort, folder PATH, host NAME, hangup, quit, help. Ctrl-C aborts a\n"
     "  running download, else it goes to the host. The log lines go to stdout, the\n"
     "  reasons to stderr, as for receive. Exit status: 0 the session ended and\n"
     "  every download ended normally, 1 a download did not (its reason is on\n"
     "  stderr), the line never connected or TERM ended with an exit code of its\n"
     "  own, 2 usage errors, a file or folder that cannot be used or a cable that\n"
     "  cannot be opened, 3 an x86 program faulted.\n",
     &TermSession},
    {"script", kForScript, "bkr98 script FILE|- [options]", "run a DOS session script",
     "  A DOS session, one command a line (# starts a comment; FILE - is stdin):\n"
     "    run PROGRAM [TAIL]          request CODE [ARG]      idle DURATION\n"
     "    idle until-done [LIMIT]     keys CHORD              hook VECTOR\n"
     "    mount D: HOSTDIR            clock YYYY-MM-DD HH:MM:SS\n"
     "    drive D: protect on|off     drive D: free BYTES|unlimited\n"
     "    screen FILE.png\n"
     "  Console output goes to stdout in UTF-8, a line that is not understood to\n"
     "  stderr. Exit status 0; 2 usage errors, a FILE, --program FILE or fault plan\n"
     "  that cannot be used, a cable that cannot be opened, or the first line that\n"
     "  is not understood; 3 an x86 program faulted.\n",
     &ScriptCommand},
    {"qvsend", kForQvSend, "bkr98 qvsend [-q] [--name NAME] FILE", "a Quick Van host on stdin/stdout",
     "  A Quick Van host on stdin and stdout, for the far end of a cable:\n"
     "    bkr98 receive quickvan --line 'exec:bkr98 qvsend FILE'\n"
     "  Exit status: 0 sent, 1 refused, cancelled or not started, 2 usage errors.\n",
     &QvSendCommand},
    {"help", kForHelp, "bkr98 help [receive|term|script|qvsend]", "this help, or one command's",
     "  The options of every command, or of the one named, with their defaults.\n",
     &HelpCommand},
};

}  // namespace

std::span<const CommandSpec> CommandTable() { return kCommands; }

const CommandSpec* FindCommand(std::string_view name) {
    for (const CommandSpec& c : kCommands) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

}  // namespace cli
