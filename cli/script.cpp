#include "cli/script.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string_view>

#include "cli/bkr_client.h"
#include "cli/exit_status.h"
#include "cli/machine_programs.h"
#include "cli/machine_setup.h"
#include "cli/parse.h"
#include "cli/session.h"
#include "pc98/cp932.h"
#include "pc98/foreground.h"
#include "pc98/machine.h"
#include "views/console.h"
#include "views/screen_picture.h"
#include "views/text_fonts.h"

namespace cli {

namespace {

constexpr pc98::Nanos kDefaultDoneLimit = 10 * 60 * pc98::kSecond;

class Script {
public:
    Script(pc98::Machine& m, std::FILE* out, std::FILE* err, const std::string& name)
        : machine_(m), fg_(m), out_(out), err_(err), name_(name) {}

    bool Line(int number, std::string_view line) {
        number_ = number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view t = Trim(line);
        if (t.empty() || t.front() == '#') return true;
        // The command word, then its rest as typed.
        std::size_t i = 0;
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
        const std::string_view command = line.substr(i, j - i);
        const std::string_view rest = j < line.size() ? line.substr(j + 1) : std::string_view();
        bool ok;
        if (command == "run") ok = Run(rest);
        else if (command == "request") ok = Request(rest);
        else if (command == "idle") ok = Idle(Trim(rest));
        else if (command == "keys") ok = Keys(Trim(rest));
        else if (command == "hook") ok = Hook(Trim(rest));
        else if (command == "mount") ok = Mount(Trim(rest));
        else if (command == "clock") ok = Clock(Trim(rest));
        else if (command == "drive") ok = Drive(Trim(rest));
        else if (command == "screen") ok = Screen(Trim(rest));
        else ok = Fail("unknown command '" + std::string(command) + "'");
        watch_.Update();  // a program may have come or gone
        views::FlushConsole(machine_, out_);
        return ok;
    }

private:
    bool Fail(const std::string& what) {
        std::fprintf(err_, "%s:%d: %s\n", name_.c_str(), number_, what.c_str());
        return false;
    }

    std::optional<std::string> ToCp932(std::string_view text) {
        auto s = pc98::Utf8ToCp932(text);
        if (!s) Fail("text has characters that Shift-JIS (CP932) does not have");
        return s;
    }

    bool Run(std::string_view rest) {
        auto typed = ToCp932(Trim(rest));
        if (!typed) return false;
        if (typed->empty()) return Fail("run: which program?");
        fg_.Run(*typed);
        return true;
    }

    bool Request(std::string_view rest) {
        std::size_t i = 0;
        while (i < rest.size() && rest[i] == ' ') ++i;
        std::size_t j = i;
        while (j < rest.size() && rest[j] != ' ') ++j;
        const std::string_view code = rest.substr(i, j - i);
        if (code.size() != 1) return Fail("request: CODE is one letter or 1, 2, 3");
        const char c = code[0];
        const uint8_t dh = std::isdigit(static_cast<unsigned char>(c)) ? static_cast<uint8_t>(c - '0')
                                                                       : static_cast<uint8_t>(c);
        // The argument: everything after the blank that follows CODE.
        const std::string_view arg = j < rest.size() ? rest.substr(j + 1) : std::string_view();
        std::string text;
        uint8_t dl = 0;
        if (c == 'N' || c == 'D' || c == 'X' || c == 'K') {
            auto bytes = ToCp932(arg);
            if (!bytes) return false;
            text = *bytes;
        } else if (c == 'W') {
            auto v = ParseNumber(arg, 0, 255);
            if (!v) return Fail("request W: a decimal byte, 0 to 255");
            dl = static_cast<uint8_t>(*v);
        }
        const platform::Regs reply = bkr_.Request(dh, text, dl);
        if (dh == 1) std::fprintf(out_, "AX=%04X BX=%04X\n", reply.ax, reply.bx);
        if (dh == 3) std::fprintf(out_, "AL=%02X\n", reply.al());
        std::fflush(out_);
        return true;
    }

    bool Idle(std::string_view arg) {
        if (arg.substr(0, 10) == "until-done") {
            pc98::Nanos limit = kDefaultDoneLimit;
            const std::string_view l = Trim(arg.substr(10));
            if (!l.empty()) {
                auto d = ParseDuration(l);
                if (!d) return Fail("idle until-done: LIMIT is a duration such as 30s or 5m");
                limit = *d;
            }
            if (!bkr_.Installed()) return Fail("idle until-done: BKR is not resident, so no download can end");
            if (!bkr_.IdleUntilDone(limit, &Script::Between, this))
                std::fprintf(err_, "%s:%d: still busy when the limit ran out\n", name_.c_str(), number_);
            return true;
        }
        auto d = ParseDuration(arg);
        if (!d) return Fail("idle: DURATION such as 500ms, 2s or 1m, or until-done");
        fg_.Idle(*d);
        return true;
    }

    static void Between(void* self) {
        auto* s = static_cast<Script*>(self);
        views::FlushConsole(s->machine_, s->out_);
    }

    bool Keys(std::string_view arg) {
        auto chord = pc98::ParseChord(std::string(arg));
        if (!chord) return Fail("keys: a chord such as SHIFT+CTRL+GRPH, or none");
        machine_.keyboard().Hold(*chord);
        return true;
    }

    bool Hook(std::string_view arg) {
        if (arg.empty()) return Fail("hook: which vector (hex)?");
        fg_.Run("HOOK " + std::string(arg));
        return true;
    }

    bool Mount(std::string_view arg) {
        if (arg.size() < 4 || arg[1] != ':' || !std::isalpha(static_cast<unsigned char>(arg[0])) ||
            arg[2] != ' ')
            return Fail("mount: D: HOSTDIR");
        const int drive = std::toupper(static_cast<unsigned char>(arg[0])) - 'A';
        const std::string dir(Trim(arg.substr(3)));
        if (!machine_.dos().drives().Mount(drive, dir)) return Fail("mount: cannot use " + dir);
        return true;
    }

    // drive D: protect on|off, drive D: free BYTES|unlimited
    bool Drive(std::string_view arg) {
        if (arg.size() < 4 || arg[1] != ':' || !std::isalpha(static_cast<unsigned char>(arg[0])))
            return Fail("drive: D: protect on|off, or D: free BYTES|unlimited");
        pc98::dos::Drive* d = machine_.dos().drives().Get(std::toupper(static_cast<unsigned char>(arg[0])) - 'A');
        if (!d) return Fail("drive: not mounted");
        const std::string_view what = Trim(arg.substr(2));
        if (what == "protect on") d->write_protected = true;
        else if (what == "protect off") d->write_protected = false;
        else if (what == "free unlimited") d->free_bytes.reset();
        else if (what.substr(0, 5) == "free ") {
            auto n = ParseNumber(what.substr(5), 0, 2'000'000'000);
            if (!n) return Fail("drive: free BYTES");
            d->free_bytes = static_cast<uint64_t>(*n);
        } else {
            return Fail("drive: D: protect on|off, or D: free BYTES|unlimited");
        }
        return true;
    }

    bool Screen(std::string_view arg) {
        if (arg.empty()) return Fail("screen: FILE.png");
        std::string error;
        if (!fonts_ && !(fonts_ = views::TextFonts::Load(error))) return Fail("screen: " + error);
        if (!views::WriteScreenPng(machine_.memory(), *fonts_, std::string(arg), error)) return Fail("screen: " + error);
        return true;
    }

    bool Clock(std::string_view arg) {
        auto t = ParseLocalDateTime(arg);
        if (!t) return Fail("clock: YYYY-MM-DD HH:MM:SS");
        machine_.dos().clock().Set(*t);
        return true;
    }

    pc98::Machine& machine_;
    pc98::Foreground fg_;
    BkrClient bkr_{fg_};
    X86BkrWatch watch_{machine_};
    std::FILE* out_;
    std::FILE* err_;
    std::string name_;
    int number_ = 0;
    std::unique_ptr<views::TextFonts> fonts_;  // loaded by the first picture
};

}  // namespace

int RunScript(std::istream& in, const std::string& name, pc98::Machine& machine, std::FILE* out,
              std::FILE* err) {
    Script script(machine, out, err, name);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        if (!script.Line(++number, line)) return kExitUsage;
    }
    return kExitOk;
}

int ScriptCommand(const Options& o) {
    if (o.operands.size() != 1) {
        std::fprintf(stderr, "bkr98 script: one FILE, or - for standard input\n");
        return kExitUsage;
    }
    const std::string& file = o.operands[0];
    std::ifstream in;
    if (file != "-") {
        in.open(file);
        if (!in) {
            std::fprintf(stderr, "bkr98 script: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
            return kExitUsage;
        }
    }
    Session::Plan plan{"script", PacedConfig(o)};
    // Only a cable to the outside world needs paced time.
    if (!o.pace && o.line.empty()) plan.config.time_mode = pc98::TimeMode::Free;
    std::string error;
    const std::unique_ptr<Session> session = Session::Open(o, plan, error);
    if (!session) {
        std::fprintf(stderr, "bkr98 script: %s\n", error.c_str());
        return kExitUsage;
    }
    return RunScript(file == "-" ? std::cin : in, file, session->machine(), stdout, stderr);
}

}  // namespace cli
