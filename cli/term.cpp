#include "cli/term.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "cli/cancel_signals.h"
#include "cli/exit_status.h"
#include "cli/file_lines.h"
#include "cli/help.h"
#include "cli/key_echo.h"
#include "cli/machine_programs.h"
#include "cli/machine_setup.h"
#include "cli/outcome.h"
#include "cli/picture_signal.h"
#include "cli/protocols.h"
#include "cli/session.h"
#include "cli/status_reader.h"
#include "cli/term_keys.h"
#include "pc98/cp932.h"
#include "pc98/dos/dos_names.h"
#include "pc98/dos/program_loader.h"
#include "pc98/machine.h"
#include "pc98/ticker.h"
#include "platform/rs232c.h"
#include "views/progress.h"
#include "views/screen_picture.h"
#include "views/term_view.h"
#include "views/text_fonts.h"

namespace cli {

namespace {

// How often bkr98 looks at the user's keys and the machine, in virtual time.
constexpr pc98::Nanos kLook = 20 * pc98::kMillisecond;

std::string Said(const std::string& what) { return "bkr98 term: " + what + "\n"; }

// The user's side of TERM while it runs: the host's keys onto the
// machine's keyboard, the machine's screen onto the host's terminal (and
// the console's bytes into the log), and BKR's downloads followed through
// its status block, with the lines and reasons `receive` tells. It looks at
// every turn of a clock of its own on the machine, whatever TERM is doing.
class HostSide {
public:
    // `fonts` draw the pictures that SIGUSR1 asks for, into `picture`.
    HostSide(Session& session, views::TermView& view, std::FILE* log, bool verbose, views::TextFonts* fonts,
             std::string picture)
        : machine_(session.machine()),
          session_(session),
          channel_(session.machine().channel(session.options().channel)),
          vector_(platform::kRs232cChannels[session.options().channel].vector),
          before_term_(session.machine().memory().Vector(vector_)),
          view_(view),
          log_(log),
          verbose_(verbose),
          fonts_(fonts),
          picture_(std::move(picture)),
          dtr_hang_ups_(channel_.dtr_hang_ups()) {
        const std::optional<bkr::StatusBlock> status = ReadStatusBlock(machine_);
        if (status) downloads_ = status->DownloadCount;
        machine_.dos().con().SetScrollWatcher(view_.scroll_watcher());
        view_.Refresh();
    }
    ~HostSide() { machine_.dos().con().SetScrollWatcher(nullptr); }
    HostSide(const HostSide&) = delete;
    HostSide& operator=(const HostSide&) = delete;

    // Once TERM has ended: the last look.
    void Finish() {
        ticker_.Stop();
        Look();
    }

    bool any_failed() const { return failures_ > 0; }
    bool connected() const { return connected_; }
    bool quit_by_signal() const { return quit_by_signal_; }
    // The session ended on our side: TERM hung up, or bkr98 quit on a signal.
    bool hung_up_here() const { return channel_.dtr_hang_ups() != dtr_hang_ups_ || quit_by_signal_; }

private:
    static void OnLook(void* self) { static_cast<HostSide*>(self)->Look(); }

    // The cable goes in once TERM has put its receive routine on the
    // channel's vector, so that what the host says first reaches TERM
    // and is not lost to the routine that had the channel before.
    void PlugWhenTermHasTheLine() {
        if (session_.plugged() || machine_.memory().Vector(vector_) == before_term_) return;
        std::string error;
        if (!session_.Plug(error)) view_.Message(stderr, Said(error));
    }

    void Look() {
        PlugWhenTermHasTheLine();
        if (channel_.carrier()) connected_ = true;
        ReadKeys();
        Signals();
        if (!quit_by_signal_ || !connected_) keys_.Type(machine_);
        const std::string written = machine_.dos().TakeConsoleOutput();
        if (!written.empty()) {
            if (log_) std::fwrite(written.data(), 1, written.size(), log_);
            view_.Written(written);
        }
        if (ChildMessages* child = session_.child()) {
            for (const std::string& line : child->Take()) view_.Message(stderr, line);
        }
        FollowBkr();
        view_.Refresh();
        if (PictureRequests() != pictures_) {
            pictures_ = PictureRequests();
            Picture();
        }
    }

    void Picture() {
        if (!fonts_) return;
        std::string error;
        if (!views::WriteScreenPng(machine_.memory(), *fonts_, picture_, error)) view_.Message(stderr, Said(error));
    }

    void ReadKeys() {
        if (stdin_ended_) return;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return;
        char buf[256];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n > 0) {
            keys_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            // Nothing more is typed; the session goes on until the line goes down.
            stdin_ended_ = true;
        }
    }

    // A signal quits as TERM's quit does: BKR aborts a running download,
    // as the abort chord tells it, and once it has ended the line is hung
    // up, which ends TERM.
    void Signals() {
        if (CancelRequests() > signals_) {
            signals_ = CancelRequests();
            if (!quit_by_signal_) {
                view_.Message(stderr, Said("quitting on a signal"));
                quit_by_signal_ = true;
                // A line that never connected has nothing to hang up:
                // TERM waits for it until told to quit.
                if (!connected_) keys_.Feed("\x1d" "quit\r");
            }
        }
        if (!quit_by_signal_ || hung_up_ || !connected_) return;
        const std::optional<bkr::StatusBlock> status = ReadStatusBlock(machine_);
        if (status && status->Busy) {
            machine_.keyboard().Hold(chord_held_ ? std::vector<pc98::Key>{}
                                                 : std::vector<pc98::Key>{pc98::Key::Shift, pc98::Key::Ctrl,
                                                                          pc98::Key::Grph});
            chord_held_ = !chord_held_;
            return;
        }
        machine_.keyboard().Hold({});
        hung_up_ = true;
        if (pc98::Cable* cable = session_.cable()) cable->Close();
    }

    void FollowBkr() {
        const std::optional<bkr::StatusBlock> status = ReadStatusBlock(machine_);
        if (!status) return;
        if (status->DownloadCount != downloads_) {
            downloads_ = status->DownloadCount;
            Started(*status);
        }
        if (!downloading_) return;
        if (!files_ && status->DownloadFolder[0]) Folder(*status);
        if (files_) {
            for (const std::string& line : files_->Update(*status)) view_.Message(stdout, line);
            NameWarning();
        }
        progress_.Sample(*status, machine_.now());
        view_.Progress(progress_.Text());
        if (!status->Busy) Ended(*status);
    }

    void Started(const bkr::StatusBlock& status) {
        downloading_ = true;
        before_ = status;
        files_.reset();
        progress_ = views::ProgressMeter();
        overruns_ = channel_.usart().overruns();
        dtr_at_start_ = channel_.dtr_hang_ups();
        const Protocol* p = FindProtocol(std::string(1, static_cast<char>(status.Protocol)));
        view_.Message(stderr, Said(std::string(p ? p->name : "a") + " download: BKR has the line"));
    }

    // The host folder of the download's, to read its log from.
    void Folder(const bkr::StatusBlock& status) {
        const std::string dos = BlockText(status.DownloadFolder, sizeof status.DownloadFolder);
        uint16_t error = 0;
        auto parsed = pc98::dos::ParseDosPath(dos, kDownloadDrive, false, error);
        std::optional<std::string> host;
        if (parsed) host = machine_.dos().drives().ResolveDirectory(*parsed, error);
        if (host) files_.emplace(machine_.dos().drives(), *host, verbose_, before_);
    }

    void NameWarning() {
        if (const std::string warning = files_->TakeNameWarning(); !warning.empty())
            view_.Message(stderr, "bkr98 term: " + warning);
    }

    void Ended(const bkr::StatusBlock& status) {
        downloading_ = false;
        HostView host;
        if (files_) {
            for (const std::string& line : files_->Finish(&status)) view_.Message(stdout, line);
            NameWarning();
            host.kept_bytes = files_->SizeOf(BlockText(status.StoredName, sizeof status.StoredName));
        }
        files_.reset();
        view_.Progress({});
        host.cancel_signal = quit_by_signal_ ? FirstCancelSignal() : 0;
        host.carrier = channel_.carrier();
        host.overruns = channel_.usart().overruns() - overruns_;
        Outcome outcome = DescribeOutcome(status, host);
        if (outcome.exit_status != kExitOk && channel_.dtr_hang_ups() != dtr_at_start_)
            outcome.reason = "the line was hung up during the download";
        if (!outcome.note.empty()) view_.Message(stderr, Said(outcome.note));
        if (outcome.exit_status == kExitOk) return;
        ++failures_;
        view_.Message(stderr, Said(outcome.reason));
    }

    pc98::Machine& machine_;
    Session& session_;
    pc98::SerialChannel& channel_;
    const uint8_t vector_;
    const platform::FarPtr before_term_;
    bool connected_ = false;  // the carrier has been there
    views::TermView& view_;
    std::FILE* log_;
    bool verbose_;
    views::TextFonts* fonts_;
    std::string picture_;
    int pictures_ = PictureRequests();

    TermKeys keys_;
    bool stdin_ended_ = false;
    int signals_ = 0;
    bool quit_by_signal_ = false;
    bool chord_held_ = false;
    bool hung_up_ = false;
    int dtr_hang_ups_;

    uint16_t downloads_ = 0;  // BKR's count of downloads at the last look
    bool downloading_ = false;
    bkr::StatusBlock before_{};
    std::optional<FileLines> files_;
    views::ProgressMeter progress_;
    uint64_t overruns_ = 0;  // the 8251's count when the download started
    int dtr_at_start_ = 0;
    int failures_ = 0;
    pc98::Ticker ticker_{machine_.clock(), kLook, &HostSide::OnLook, this};
};

// The log file, tried before anything starts.
std::FILE* OpenLog(const std::string& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) error = "cannot write " + path + ": " + std::strerror(errno);
    return f;
}

}  // namespace

int TermSession(const Options& o) {
    auto fail = [](const std::string& what) {
        std::fputs(Said(what).c_str(), stderr);
        return kExitUsage;
    };
    if (!o.operands.empty()) return fail("no operands, only options; see " + HelpHint("term"));
    if (o.line.empty()) return fail("--line CABLE is required; see " + HelpHint("term"));
    std::string host;
    if (o.host) {
        auto c = pc98::Utf8ToCp932(*o.host);
        if (!c) return fail("--host has characters Shift-JIS does not have");
        host = *c;
    }
    std::string error;
    std::optional<std::vector<uint8_t>> term;
    if (!o.term_program.empty() && !(term = ReadX86Program(o.term_program, error))) return fail(error);
    std::unique_ptr<views::TextFonts> fonts;
    if (o.screen && (!views::CanWritePicture(*o.screen, error) || !(fonts = views::TextFonts::Load(error))))
        return fail(error);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(nullptr, &std::fclose);
    if (o.log) {
        log.reset(OpenLog(*o.log, error));
        if (!log) return fail(error);
    }

    Session::Plan plan{"term", PacedConfig(o)};
    plan.download_drive = true;
    plan.plug_when_asked = true;
    const views::Terminal terminal = views::Terminal::Of(stdout);
    // On the full screen the child's messages (sz without -q) come through
    // us, into the area for bkr98's lines.
    plan.child_messages = terminal.is_terminal && terminal.escapes;
    const std::unique_ptr<Session> session = Session::Open(o, plan, error);
    if (!session) return fail(error);
    pc98::Machine& machine = session->machine();
    if (term) UseTermProgram(machine, std::move(*term));
    const std::unique_ptr<views::TermView> view = views::TermView::Make(stdout, terminal, machine.memory());

    InstallCancelSignals();
    InstallPictureSignal();
    if (!session->StartBkr(stderr, error)) {
        std::fputs(Said(error).c_str(), stderr);
        return kExitFailed;
    }
    if (o.host) session->bkr().Request('N', host);
    if (o.van_limit) session->bkr().Request('W', {}, static_cast<uint8_t>(*o.van_limit));

    int status = kExitOk;
    std::string last_word;
    if (term) session->Say("TERM is " + o.term_program + ", on the x86 core");
    HostSide side(*session, *view, log.get(), o.verbose, fonts.get(), o.screen.value_or(""));
    pc98::dos::RunResult ran;
    {
        const RawKeys raw;
        ran = session->fg().Run("TERM -" + std::to_string(o.channel));
        side.Finish();
        view->End();
    }
    if (side.any_failed()) status = kExitFailed;
    if (ran.exit_code != 0) {
        // A TERM that could not run its session (TERM.EXE without room
        // for its image, say) must not pass for one that did.
        last_word = "TERM ended with exit code " + std::to_string(ran.exit_code);
        status = kExitFailed;
    } else if (!side.connected()) {
        last_word = side.quit_by_signal() ? "cancelled before the line was connected" : "the line never connected";
        status = kExitFailed;
    } else if (!side.hung_up_here() && !machine.channel(o.channel).carrier()) {
        last_word = "the far end hung up";
    }

    session->Finish(stderr);
    if (!last_word.empty()) std::fputs(Said(last_word).c_str(), stderr);
    return status;
}

}  // namespace cli
