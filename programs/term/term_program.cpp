#include "programs/term/term_program.h"

#include <new>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "programs/client/bkr_request.h"
#include "programs/term/invitation_watch.h"
#include "programs/term/term_keyboard.h"
#include "programs/term/term_line.h"
#include "programs/term/term_output.h"
#include "programs/term/term_prompt.h"
#include "resident/5_files/file_names.h"

namespace programs {

namespace {

// The receive routine's entry: slot 0 of the code segment.
constexpr uint16_t kEntryReceive = platform::EntrySlotOffset(0);
// Where a request's text lies for BKR to read, in TERM's data segment.
constexpr uint16_t kRequestText = 0x0000;
constexpr int kRequestTextRoom = 0x100;

constexpr uint8_t kDosIdle = 0x28;
constexpr uint8_t kCtrlC = 0x03;
constexpr int kHeldKeysRoom = 256;
constexpr int kPathRoom = TermCommand::kTextRoom + 8;

// Centiseconds of quiet after "**" at the end of what came before it is
// shown as text: a sender sends its invitation in one go, and half a
// second is longer than a byte takes at any speed the line runs.
constexpr uint32_t kInvitationQuiet = 50;
// After the carrier has gone, how long the last bytes may still be on
// their way into the 8251.
constexpr uint32_t kLastBytesQuiet = 20;
// How long a hang-up waits for the carrier to go.
constexpr uint32_t kHangUpWait = 300;

struct TermImage {
    uint16_t data_segment = 0;
    TermLine line;
    TermPrompt prompt;
    InvitationWatch invitation;
    bool downloading = false;
    bool line_taken = false;  // BKR's routine has been seen on the vector
    bool quitting = false;    // leave once no download runs
    bool hanging_up = false;  // and once the carrier has gone
    bool connected = false;   // the carrier has been there
    uint32_t quiet_since = 0; // when the line last brought a byte, while an invitation may be coming
    uint32_t hang_up_at = 0;
    uint8_t held[kHeldKeysRoom] = {};  // typed while BKR has the line
    int held_count = 0;
};

void ReceiveRoutine(void* image, platform::Regs&) { static_cast<TermImage*>(image)->line.ReceiveInterrupt(); }

// The DOS clock in centiseconds since midnight.
uint32_t Now() {
    const platform::DosTime t = platform::DosGetTime();
    return ((t.hour * 60u + t.minute) * 60u + t.second) * 100u + t.hundredths;
}

uint32_t Since(uint32_t then) {
    constexpr uint32_t kDay = 24u * 60 * 60 * 100;
    const uint32_t now = Now();
    return now >= then ? now - then : now + kDay - then;
}

platform::Regs Request(TermImage& im, uint8_t code, const uint8_t* text = nullptr, int length = 0) {
    auto* at = static_cast<uint8_t*>(platform::ProgramData(im.data_segment, kRequestText));
    if (length > kRequestTextRoom - 1) length = kRequestTextRoom - 1;
    for (int i = 0; i < length; ++i) at[i] = text[i];
    at[length] = 0;
    return AskBkr(code, {kRequestText, im.data_segment});
}

bool Busy(TermImage& im) { return Request(im, kBusyQuery).al() != 0; }

void Send(TermImage& im, const uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) im.line.SendByte(bytes[i]);
}

void StartDownload(TermImage& im, uint8_t protocol, const uint8_t* name = nullptr, int length = 0) {
    if (im.downloading || Busy(im)) {
        Show("TERM: a download is running\r\n");
        return;
    }
    // What TERM's routine took so far of the sender's opening is not text.
    im.line.Discard();
    im.invitation.Forget();
    Request(im, protocol, name, NeedsName(static_cast<char>(protocol)) ? length : 0);
    im.downloading = true;
    im.line_taken = false;
}

// The received bytes onto the screen, up to an invitation. With `last`,
// nothing is held back. Whether anything came.
bool Drain(TermImage& im, bool last = false) {
    uint8_t text[InvitationWatch::kLength];
    int count = 0;
    uint8_t b;
    bool any = false;
    while (im.line.TakeByte(b)) {
        any = true;
        const bool invited = im.invitation.Feed(b, text, count);
        Show(text, count);
        if (invited) {
            StartDownload(im, 'Z');
            return true;
        }
    }
    if (!im.invitation.holding()) return any;
    if (any) {
        im.quiet_since = Now();
    } else if (last || Since(im.quiet_since) >= kInvitationQuiet) {
        Show(text, im.invitation.Release(text));
    }
    return any;
}

void EndDownload(TermImage& im) {
    im.downloading = false;
    if (!im.line.OwnsVector()) Show("TERM: the channel's vector was not given back; TERM takes it again\r\n");
    im.line.Resume();
    Send(im, im.held, im.held_count);
    im.held_count = 0;
}

void FollowDownload(TermImage& im) {
    // Once BKR has the line, what TERM took before it belongs to the
    // sender's opening.
    if (!im.line_taken && !im.line.OwnsVector()) {
        im.line_taken = true;
        im.line.Discard();
    }
    if (!Busy(im)) EndDownload(im);
}

// The folder as BKR takes it, a whole path ended by a backslash, if the
// machine has it and BKR can take it (BKR keeps its folder otherwise).
void Folder(TermImage& im, const TermCommand& c) {
    static_assert(bkr::kMaxDownloadPath == 66, "the message below gives BKR's limit");
    if (!bkr::FitsAsDownloadPath(c.text, c.length)) {
        Show("TERM: the folder's path is too long for BKR: at most 66 characters, its backslash included\r\n");
        return;
    }
    uint8_t path[kPathRoom];
    int n = 0;
    for (int i = 0; i < c.length; ++i) path[n++] = c.text[i];
    if (path[n - 1] != ':' && !bkr::EndsInBackslash(path, n)) path[n++] = '\\';
    const int folder_length = n;
    for (const char* all = "*.*"; *all; ++all) path[n++] = static_cast<uint8_t>(*all);
    path[n] = 0;
    const platform::DosResult found = platform::DosFindFirst(path, platform::kAttrDirectory);
    if (!found.ok && found.ax != platform::kDosFileNotFound && found.ax != platform::kDosNoMoreFiles) {
        Show("TERM: no folder ");
        Show(c.text, c.length);
        Show(" on the machine\r\n");
        return;
    }
    Request(im, kFolderRequest, path, folder_length);
    Show("TERM: downloads go to ");
    Show(path, folder_length);
    Show("\r\n");
}

void Obey(TermImage& im, const TermCommand& c) {
    using Kind = TermCommand::Kind;
    switch (c.kind) {
        case Kind::Start:
            // What came meanwhile is the host's text; BKR gets what follows.
            Drain(im, true);
            StartDownload(im, c.protocol, c.text, c.length);
            break;
        case Kind::Abort:
            if (im.downloading) {
                Request(im, kAbortRequest);
            } else {
                Show("TERM: no download is running\r\n");
            }
            break;
        case Kind::Folder: Folder(im, c); break;
        case Kind::Host: Request(im, kHostRequest, c.text, c.length); break;
        case Kind::HangUp:
            // The carrier goes, and with it a running download.
            im.line.HangUp();
            im.quitting = im.hanging_up = true;
            im.hang_up_at = Now();
            break;
        case Kind::Quit:
            im.quitting = true;
            if (im.downloading) Request(im, kAbortRequest);
            break;
        case Kind::Help: ShowPromptHelp(); break;
    }
}

void OnKey(TermImage& im, Key key) {
    if (im.prompt.open()) {
        TermCommand command;
        switch (im.prompt.Key(key.character, command)) {
            case TermPrompt::Outcome::Editing:
            case TermPrompt::Outcome::Closed: return;
            case TermPrompt::Outcome::SendPrefix: key = {0, TermPrompt::kPrefixKey}; break;
            case TermPrompt::Outcome::Command:
                if (!im.quitting) Obey(im, command);
                return;
        }
    } else if (key.character == TermPrompt::kPrefixKey) {
        im.prompt.Open();
        return;
    }
    uint8_t bytes[kMaxKeyBytes];
    const int n = KeyBytes(key, bytes);
    if (!im.downloading) {
        Send(im, bytes, n);
    } else if (n == 1 && bytes[0] == kCtrlC) {
        Show("TERM: cancelling the download\r\n");
        Request(im, kAbortRequest);
    } else {
        for (int i = 0; i < n && im.held_count < kHeldKeysRoom; ++i) im.held[im.held_count++] = bytes[i];
    }
}

// Until the line has been quiet for a moment: the bytes still coming
// after the carrier went.
void DrainLast(TermImage& im) {
    uint32_t quiet = Now();
    while (Since(quiet) < kLastBytesQuiet) {
        if (Drain(im)) quiet = Now();
        platform::Regs idle{};
        platform::SoftwareInterrupt(kDosIdle, idle);
        platform::WaitForInterrupt();
    }
    Drain(im, true);
}

// Nothing to do: until the next interrupt, unless a byte came meanwhile.
void Idle(TermImage& im) {
    platform::DisableInterrupts();
    if (im.line.HasBytes()) {
        platform::EnableInterrupts();
    } else {
        platform::WaitForInterrupt();
    }
}

void Session(TermImage& im) {
    for (;;) {
        bool busy = false;
        while (KeyWaiting()) {
            busy = true;
            OnKey(im, ReadKey());
        }
        if (!im.downloading) busy = Drain(im) || busy;
        // DTR stays off until the carrier has gone, whatever BKR's driver
        // writes to the 8251 meanwhile.
        if (im.hanging_up) im.line.HangUp();
        if (im.downloading) {
            FollowDownload(im);
        } else if (im.hanging_up && (!im.line.CarrierPresent() || Since(im.hang_up_at) >= kHangUpWait)) {
            return;
        } else if (im.quitting && !im.hanging_up) {
            return;
        } else if (im.line.CarrierPresent()) {
            im.connected = true;
        } else if (im.connected && !im.hanging_up) {
            DrainLast(im);
            Show("\r\nTERM: the line is down\r\n");
            return;
        }
        platform::Regs idle{};
        platform::SoftwareInterrupt(kDosIdle, idle);
        if (!busy) Idle(im);
    }
}

void Main(void* p, const platform::ProgramStart& start) {
    auto& im = *static_cast<TermImage*>(p);
    if (!BkrInstalled()) {
        static const uint8_t kNoBkr[] = "TERM: BKR is not resident; run BKR first\r\n$";
        platform::DosPrintString(kNoBkr);
        platform::DosExit(1);
        return;
    }
    int channel = 0;
    const uint8_t length = platform::PeekByte(start.psp, 0x80);
    for (uint16_t i = 0; i < length; ++i) {
        const uint8_t c = platform::PeekByte(start.psp, static_cast<uint16_t>(0x81 + i));
        if (c >= '0' && c <= '2') channel = c - '0';
    }
    im.data_segment = start.data_segment;
    im.line.Take(channel, platform::DefineEntry(start.code_segment, kEntryReceive, &ReceiveRoutine, &im));
    Show("TERM: Ctrl-] for commands\r\n");
    Session(im);
    im.line.GiveBack();
    platform::DosExit(0);
}

}  // namespace

const platform::ProgramDescriptor kTermProgram = {
    "TERM",
    0x0010,
    0x0020,
    0x0010,
    [] { return static_cast<void*>(new (std::nothrow) TermImage()); },
    [](void* p) { delete static_cast<TermImage*>(p); },
    &Main,
};

}  // namespace programs
