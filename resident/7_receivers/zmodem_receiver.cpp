#include "resident/7_receivers/zmodem_receiver.h"

#include "resident/1_image/download_status.h"
#include "resident/1_image/line_codes.h"
#include "resident/1_image/resident_image.h"
#include "resident/3_line/line_services.h"
#include "resident/5_files/received_files.h"
#include "resident/6_log/download_log.h"
#include "resident/7_receivers/file_writes.h"

namespace bkr {

namespace {

constexpr int kInvitations = 10;  // repetitions after the first
constexpr int kRetries = 20;
// ZRINIT: receive buffer size 0 (stream freely), CANFDX | CANOVIO | CANBRK.
constexpr uint8_t kReceiverFlags = CANFDX | CANOVIO | CANBRK;

// The file or the batch ends as a failure, for the reason given.
int Fail(ResidentImage& im, EndReason reason) {
    NoteEndReason(*im.Status, reason);
    return kFailed;
}

// No carrier: the far end has hung up, or there was never one.
int NoCarrier(ResidentImage& im) { return Fail(im, EndReason::CarrierLost); }

void SetDisplayName(ResidentImage& im) {
    TransferState& ts = im.Transfer;
    ts.File.DisplayName = ts.File.FileName;
    ts.File.DisplayName.Append("         ");
}

}  // namespace

int AwaitFileHeader(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    int attempts = kInvitations;
    for (;;) {
        if (!line.CarrierPresent(im)) return NoCarrier(im);
        line.StoreHeader(im, 0);
        ts.Headers.TransmitHeader[3] = kReceiverFlags;
        line.SendHexHeader(im, ts.Headers.ReplyFrameType, ts.Headers.TransmitHeader);
        if (ts.Headers.ReplyFrameType == ZSKIP) ts.Headers.ReplyFrameType = ZRINIT;
        for (;;) {
            const uint16_t r = line.ReceiveHeader(im, ts.Headers.ReceivedHeader);
            line.ShowFrameName(im, r);
            if (r == ZFILE) {
                ts.File.ConversionOption = ts.Headers.ReceivedHeader[3];
                ts.Headers.ReplyFrameType = ZRINIT;
                const uint16_t d = line.ReceiveData(im, ts.Data.DataBuffer);
                line.ShowFrameName(im, d);
                if (d == kGotCrcW) return kGotFile;
                line.SendHexHeader(im, ZNAK, ts.Headers.TransmitHeader);
                continue;  // no attempt spent, no new invitation
            }
            if (r == ZSINIT) {
                // The sender's options come in a subpacket; it waits for
                // ZACK and repeats ZSINIT until it gets one.
                const uint16_t d = line.ReceiveData(im, ts.Data.DataBuffer);
                line.ShowFrameName(im, d);
                if (d == kGotCrcW) {
                    line.StoreHeader(im, 1);
                    line.SendHexHeader(im, ZACK, ts.Headers.TransmitHeader);
                    line.StoreHeader(im, 0);  // a later ZNAK carries the invitation's bytes
                    ts.Headers.TransmitHeader[3] = kReceiverFlags;
                } else {
                    line.SendHexHeader(im, ZNAK, ts.Headers.TransmitHeader);
                }
                // Each one spends an attempt, so that a sender repeating
                // ZSINIT for ever cannot hold the receiver.
                if (attempts == 0) return Fail(im, EndReason::TooManyErrors);
                --attempts;
                continue;
            }
            if (r == ZCOMPL || r == ZFIN) return kBatchEnded;
            if (r == kZCanResult) {
                CountError(*im.Status, im.Transfer.File);
                NoteEndReason(*im.Status, EndReason::SenderCancelled);
                return kCancelled;
            }
            break;  // anything else: invite again while attempts last
        }
        if (attempts == 0) return Fail(im, EndReason::TooManyErrors);
        --attempts;
    }
}

int AcceptFileInfo(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    ParseFileInfo(im);
    const int r = PrepareOutputFile(im);
    if (r != kReceiveFile) return r;
    SetDisplayName(im);
    line.ShowFileName(im, ts.File.DisplayName);
    line.ShowFileSize(im, ts.File.FileSize);
    return 0;
}

int ReceiveFileBody(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    const int accepted = AcceptFileInfo(im);
    if (accepted != 0) {
        // Skipped or refused: the log line is this file's, with nothing
        // received.
        if (accepted == kSkipFile) ts.Headers.ReplyFrameType = ZSKIP;
        SetDisplayName(im);
        line.ShowFileName(im, ts.File.DisplayName);
        ts.File.StartTime = SecondsOfDay();
        ts.File.Rate = 0;
        ts.File.ResumeOffset = 0;
        ts.File.ReceivedPos = 0;
        ts.Data.WritePos = 0;
        return accepted;
    }
    int retries = kRetries;
    ts.File.StartTime = SecondsOfDay();
    ts.File.Rate = 0;
    ts.File.ReceivedPos = ts.File.ResumeOffset;
    ts.Data.WritePos = ts.File.ResumeOffset;

    bool ask = true;
    for (;;) {
        if (ask) {
            line.StoreHeader(im, ts.File.ReceivedPos);
            line.SendHexHeader(im, ZRPOS, ts.Headers.TransmitHeader);
        }
        ask = false;
        bool again = false;
        const uint16_t r = line.ReceiveHeader(im, ts.Headers.ReceivedHeader);
        line.ShowFrameName(im, r);
        if (r == ZEOF) {
            if (ts.Headers.HeaderPos == ts.File.ReceivedPos) return kFileDone;
            continue;  // a ZEOF at another position is ignored
        }
        if (r == ZDATA) {
            if (ts.Headers.HeaderPos != ts.File.ReceivedPos) {
                --retries;
                CountError(*im.Status, im.Transfer.File);
                if (retries < 0) return Fail(im, EndReason::TooManyErrors);
                ask = true;
                continue;
            }
            bool leave = false;
            while (!leave) {
                const uint16_t d = line.ReceiveData(im, ts.Data.DataBuffer);
                line.ShowFrameName(im, d);
                if (d == kZCanResult) return Fail(im, EndReason::SenderCancelled);
                if (d == kError || d == kTimeoutResult) {
                    if (line.CarrierLost(im)) return NoCarrier(im);
                    CountError(*im.Status, im.Transfer.File);
                    --retries;
                    leave = true;
                    again = true;
                    if (retries < 0) return Fail(im, EndReason::TooManyErrors);
                } else if (d >= kGotCrcE && d <= kGotCrcW) {
                    retries = kRetries;
                    if (AnswerAbort(im, FlushData(im)) != 0) return kFailed;
                    line.ShowReceivedSize(im, ts.File.ReceivedPos);
                    if (d == kGotCrcE || d == kGotCrcW) leave = true;
                    if (d == kGotCrcQ || d == kGotCrcW) {
                        line.StoreHeader(im, ts.File.ReceivedPos);
                        line.SendHexHeader(im, ZACK, ts.Headers.TransmitHeader);
                    }
                }
                if (!line.CarrierPresent(im)) leave = true;
            }
            ask = again;
            continue;
        }
        if (r == ZNAK || r == kError || r == kTimeoutResult) {
            if (r != ZNAK && line.CarrierLost(im)) return NoCarrier(im);
            CountError(*im.Status, im.Transfer.File);
            --retries;
            if (retries < 0) return Fail(im, EndReason::TooManyErrors);
            line.ShowReceivedSize(im, ts.File.ReceivedPos);
            ask = true;
            continue;
        }
        if (r == ZFILE) {
            line.ShowFrameName(im, line.ReceiveData(im, ts.Data.DataBuffer));  // the repeated information
            ask = true;
            continue;
        }
        if (r == kZCanResult) return Fail(im, EndReason::SenderCancelled);
        return Fail(im, EndReason::ProtocolError);
    }
}

int ReceiveBatch(ResidentImage& im) {
    const LineServices& line = *im.Services;
    TransferState& ts = im.Transfer;
    ts.File.ErrorCount = 0;
    for (;;) {
        if (!line.CarrierPresent(im)) return NoCarrier(im);
        int r = ReceiveFileBody(im);
        // Only subpackets that passed their check reach the file: what a
        // damaged, late or cancelled one left in DataBuffer is not data,
        // and the log step would otherwise append it.
        ts.Data.DataCount = 0;
        // The last data go out before the file is acknowledged, so that a
        // failed write (a full disk) ends the batch instead of passing for a
        // received file; the log step cannot report it.
        if (r == kFileDone && ts.Data.WriteFill != 0 && AnswerAbort(im, FinishFile(im)) != 0) r = kFailed;
        line.ShowFrameName(im, static_cast<uint16_t>(r));
        ts.File.FileSize = ts.File.ReceivedPos;
        ComputeRate(im);
        WriteOutForLog(im);
        WriteLogLine(im);
        if (r != kFileDone && r != kSkipFile) return r;
        const int a = AwaitFileHeader(im);
        line.ShowFrameName(im, static_cast<uint16_t>(a));
        if (a == kGotFile) continue;
        if (a == kBatchEnded) {
            line.SendFinish(im);
            return 0;
        }
        return kFailed;
    }
}

}  // namespace bkr
