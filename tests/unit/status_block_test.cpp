// BKR's status block as the machine's owner sees it: read from the
// machine's memory, at offset 0010h of the data segment the resident
// copy's PSP names at 7Eh, after downloads that end in each of the ways
// that matter.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pc98/machine.h"
#include "peers/quickvan_host.h"
#include "peers/zmodem_sender.h"
#include "resident/1_image/status_block.h"
#include "tests/support/download_session.h"

namespace {

using bkr::DownloadOutcome;
using bkr::EndReason;
using bkr::FileEventKind;
using bkr::StatusBlock;
using peers::ZFile;
using peers::ZmodemSender;
using peers::ZSenderOptions;
using testing_support::DownloadSession;
using testing_support::Pattern;

constexpr int64_t kMtime = 740000000;

// Finds the block as an outside reader would: DOS's list of residents gives the PSP, and the PSP
// gives the data segment. The result is a snapshot that later downloads do not change. at(0)
// throws if nothing is resident.
StatusBlock ReadStatus(DownloadSession& s) {
    pc98::Memory& mem = s.m().machine().memory();
    const uint16_t psp = s.m().machine().dos().residents().at(0).start.psp;
    const uint16_t ds = mem.Word(pc98::Memory::Linear(psp, bkr::kPspDataSegmentWord));
    StatusBlock b;
    // A raw byte copy, so StatusBlock must have exactly the layout the resident copy uses in the
    // machine's memory.
    std::memcpy(&b, mem.Data(pc98::Memory::Linear(ds, bkr::kStatusBlockOffset)), sizeof b);
    return b;
}

// Reads up to the terminating zero, so the field must hold one.
std::string Text(const uint8_t* asciiz) { return reinterpret_cast<const char*>(asciiz); }

uint8_t Code(EndReason r) { return static_cast<uint8_t>(r); }

// The ring's events, oldest first.
std::vector<bkr::FileEvent> Events(const StatusBlock& b) {
    std::vector<bkr::FileEvent> out;
    // EventCount goes on counting after the ring is full, so the number still held is the smaller
    // of the count and the slots.
    const int n = b.EventCount < bkr::kFileEventSlots ? b.EventCount : bkr::kFileEventSlots;
    // Event i, counted from 0, sits in slot i modulo the slots. With 5 events and 4 slots, n is 4
    // and i runs from 1 to 4, which reads slots 1, 2, 3 and 0.
    for (int i = b.EventCount - n; i < b.EventCount; ++i) out.push_back(b.Events[i % bkr::kFileEventSlots]);
    return out;
}

// Four files give five events: one skip, a rename and a start for the second file, one start and
// one resume. That is one more than the ring holds, so the wrap-around is tested too.
TEST(StatusBlock, ACompletedBatchWithASkipARenameAndAResume) {
    DownloadSession s;
    s.Write("EXIST.TXT", "kept");
    // The same 1000 bytes open the sender's PART.TXT, so the download can go on at offset 1000.
    s.Write("PART.TXT", Pattern(1000, 1));
    std::vector<ZFile> files = {ZFile("EXIST.TXT", "new", kMtime), ZFile("longname.text", Pattern(3000, 2), kMtime),
                                ZFile("PLAIN.TXT", Pattern(500, 3), kMtime),
                                ZFile("PART.TXT", Pattern(1000, 1) + Pattern(4000, 4), kMtime)};
    // The other files do not ask for resumption, so the existing EXIST.TXT is skipped and not
    // continued.
    files[3].resume = true;
    ZmodemSender sender(files);
    ASSERT_TRUE(s.Download(sender));
    const StatusBlock b = ReadStatus(s);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Magic), 4), "BKRS");
    EXPECT_EQ(b.Busy, 0);
    EXPECT_EQ(b.Protocol, 'Z');
    EXPECT_EQ(b.Outcome, static_cast<uint8_t>(DownloadOutcome::Completed));
    EXPECT_EQ(b.Reason, Code(EndReason::None));
    EXPECT_EQ(b.DownloadCount, 1);
    // The skipped file counts here and among the log lines as well.
    EXPECT_EQ(b.FileNumber, 4);
    EXPECT_EQ(b.LogLines, 4);
    EXPECT_EQ(b.ErrorCount, 0);
    // The current file is the last one.
    EXPECT_EQ(Text(b.StoredName), "PART.TXT");
    EXPECT_EQ(b.Announced, 5000u);
    // Includes the 1000 bytes that were on the disk already: 1000 + 4000 = 5000, although just
    // 4000 were new.
    EXPECT_EQ(b.Received, 5000u);
    EXPECT_EQ(b.ResumedAt, 1000u);

    struct Want {
        FileEventKind kind;
        uint16_t file;
        const char* sender;
        const char* stored;
    } want[] = {
        // The first, the Skipped EXIST.TXT, has left the ring.
        {FileEventKind::Renamed, 2, "LONGNAME.TEXT", "LONGNAME.TEX"},
        {FileEventKind::Started, 2, "LONGNAME.TEXT", "LONGNAME.TEX"},
        {FileEventKind::Started, 3, "PLAIN.TXT", "PLAIN.TXT"},
        {FileEventKind::Resumed, 4, "PART.TXT", "PART.TXT"},
    };
    // Counts the event that has been overwritten too.
    EXPECT_EQ(b.EventCount, 5);
    const std::vector<bkr::FileEvent> events = Events(b);
    ASSERT_EQ(events.size(), 4u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].Kind, static_cast<uint8_t>(want[i].kind));
        EXPECT_EQ(events[i].FileNumber, want[i].file);
        EXPECT_EQ(Text(events[i].SenderName), want[i].sender);
        EXPECT_EQ(Text(events[i].StoredName), want[i].stored);
    }
    EXPECT_EQ(b.Events[0].Kind, static_cast<uint8_t>(FileEventKind::Resumed)) << "slot 5 % 4";
}

TEST(StatusBlock, AFailedDownloadSaysWhy) {
    // The reason both selects the fault set up below and is the value expected in the block. The
    // detail is nonzero just for the failed write, where it is the DOS error code.
    struct Case {
        const char* what;
        EndReason reason;
        uint8_t detail;
    } cases[] = {
        {"the sender cancels", EndReason::SenderCancelled, 0},
        {"the disk is full", EndReason::DiskFull, 0},
        {"the disk is write-protected", EndReason::WriteProtected, 0},
        {"a folder of the file's name", EndReason::WriteFailed, 0x05},  // access denied
        {"the far end hangs up", EndReason::CarrierLost, 0},
        {"the abort chord", EndReason::Aborted, 0},
        {"every subpacket damaged", EndReason::TooManyErrors, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DownloadSession s;
        pc98::dos::Drive& drive = *s.m().machine().dos().drives().Get(2);
        ZSenderOptions o;
        if (c.reason == EndReason::SenderCancelled) o.cancel_after = 5000;
        if (c.reason == EndReason::DiskFull) drive.free_bytes = 10000;
        if (c.reason == EndReason::WriteProtected) drive.write_protected = true;
        if (c.reason == EndReason::WriteFailed) std::filesystem::create_directories(s.Path("F.BIN"));
        if (c.reason == EndReason::CarrierLost) o.hang_up_after = 8192;
        if (c.reason == EndReason::TooManyErrors) o.damage = {{0, 1, 30}};
        // At 40000 bytes the file is longer than the thresholds above and the abort point below,
        // so those faults strike before it is complete.
        ZmodemSender sender({ZFile("F.BIN", Pattern(40000, 5), kMtime)}, o);
        bool pressed = false;
        // Download returns true for these failures too: it says that the download came to its end,
        // and the outcome is in the block. The callback runs during the download and requests the
        // abort once, after 20000 bytes.
        ASSERT_TRUE(s.Download(sender, 600 * pc98::kSecond, [&] {
            if (c.reason != EndReason::Aborted || pressed || sender.data_bytes_written() < 20000) return;
            s.m().Request('R');
            pressed = true;
        }));
        const StatusBlock b = ReadStatus(s);
        EXPECT_EQ(b.Outcome, static_cast<uint8_t>(DownloadOutcome::Failed));
        EXPECT_EQ(b.Reason, Code(c.reason));
        EXPECT_EQ(b.Detail, c.detail);
        EXPECT_EQ(b.Busy, 0);
        // The file had been announced before the failure, so it is counted although it did not
        // arrive whole.
        EXPECT_EQ(b.FileNumber, 1);
        if (c.reason == EndReason::TooManyErrors) {
            EXPECT_EQ(b.ErrorCount, 21);
        }
    }
}

TEST(StatusBlock, AQuickVanRefusalSaysWhichOne) {
    DownloadSession s;
    // The same name and size as the file on offer but different contents, so it is the existing
    // name that brings the refusal.
    s.Write("HAVE.DAT", Pattern(5000, 6));
    peers::QvHostConfig config;
    config.file.name = "HAVE.DAT";
    const std::string data = Pattern(5000, 7);
    config.file.data.assign(data.begin(), data.end());
    peers::QuickVanHost host(config);
    ASSERT_TRUE(s.Download(host, 'V'));
    const StatusBlock b = ReadStatus(s);
    EXPECT_EQ(b.Protocol, 'V');
    EXPECT_EQ(b.Outcome, static_cast<uint8_t>(DownloadOutcome::Failed));
    EXPECT_EQ(b.Reason, Code(EndReason::Refused));
    // The meaning of Detail depends on Reason: for a refusal it holds the kind of refusal, and for
    // a failed write the DOS error.
    EXPECT_EQ(b.Detail, static_cast<uint8_t>(bkr::RefusalKind::Exists));
    // The block names the file concerned even though nothing was stored.
    EXPECT_EQ(Text(b.StoredName), "HAVE.DAT");
}

}  // namespace
