/*
 * Plays the sending end of an XMODEM or YMODEM transfer, one block at a time, each waiting for its
 * answer before the next goes out. Run takes the handshake, sends the data and then EOT; for
 * YMODEM every file also gets a header block and a second handshake before its data. Incoming
 * bytes all pass through Read, which logs them in `result_`, whichever step is waiting. A step
 * that returns false ends the transfer, and Run then only lingers.
 */
#include "peers/xymodem_sender.h"

#include <algorithm>
#include <utility>

#include "peers/wire/file_info.h"
#include "peers/wire/xmodem_blocks.h"

namespace peers {

using namespace wire::xmodem;

int XymodemSender::Read(Link& link, Nanos timeout) {
    const int b = link.Read(timeout);
    if (b >= 0) {
        result_.from_receiver.push_back(static_cast<char>(b));
        // Counted here so that NAKs meant as handshakes and NAKs meant as answers are both
        // included.
        if (b == NAK) ++result_.naks;
    }
    return b;
}

XymodemSender::Answer XymodemSender::AwaitAnswer(Link& link) {
    // One deadline covers the whole wait, so stray bytes cannot prolong it: with 10 seconds
    // allowed, noise after 4 leaves 6.
    const Nanos until = link.Now() + config_.timeout;
    for (;;) {
        const Nanos left = until - link.Now();
        if (left <= 0) return Answer::Timeout;
        const int b = Read(link, left);
        if (b < 0) return Answer::Timeout;
        if (b == ACK) return Answer::Ack;
        if (b == NAK) return Answer::Nak;
        // A single CAN is enough to end the transfer.
        if (b == CAN) {
            result_.cancelled = true;
            return Answer::Cancel;
        }
        // Anything else (a handshake sent early, noise) is passed over.
    }
}

bool XymodemSender::AwaitHandshake(Link& link, bool& crc) {
    const Nanos until = link.Now() + config_.handshake_timeout;
    for (;;) {
        const Nanos left = until - link.Now();
        if (left <= 0) return false;
        const int b = Read(link, left);
        if (b < 0) return false;
        if (b == kCrcRequest || b == NAK) {
            // C asks for CRC-16 and NAK for the checksum. `crc` keeps its old value when no
            // handshake comes.
            crc = b == kCrcRequest;
            return true;
        }
        if (b == CAN) {
            result_.cancelled = true;
            return false;
        }
    }
}

bool XymodemSender::SendBlock(Link& link, uint8_t number, const std::vector<uint8_t>& body,
                              bool crc, bool bad_check, bool wrong_number) {
    // The first sending is not a retry, so 10 retries allow 11 sendings. NAK and silence both lead
    // to the next one.
    for (int attempt = 0; attempt <= config_.retries; ++attempt) {
        // Faults touch the first sending only; the repeat is correct, so the receiver can recover.
        const bool faulty = attempt == 0;
        // Block derives the complement from this altered number, so the header agrees with itself
        // and only the sequence is wrong. The sum wraps: 253 becomes 2.
        const uint8_t n = (faulty && wrong_number) ? static_cast<uint8_t>(number + 5) : number;
        std::vector<uint8_t> frame = Block(n, body, crc ? Check::Crc16 : Check::Sum);
        if (faulty && bad_check && crc) {
            frame[frame.size() - 2] ^= 1;  // a bit off in each byte of the CRC
            frame.back() ^= 1;
        } else if (faulty && bad_check) {
            // Wraps from 255 to 0, so the checksum is always wrong.
            ++frame.back();
        }
        link.Write(frame.data(), frame.size());
        switch (AwaitAnswer(link)) {
            case Answer::Ack:
                return true;
            case Answer::Cancel:
                return false;
            case Answer::Nak:
            case Answer::Timeout:
                break;
        }
    }
    return false;
}

bool XymodemSender::SendHeader(Link& link, const XyFile* file) {
    // The zeros pad the file information, and with no file they stay as the empty header that ends
    // a batch.
    std::vector<uint8_t> body(config_.faults.long_header ? kLongBlock : kShortBlock, 0);
    if (file) {
        const std::string info = wire::FileInfo(file->name, file->data.size(), file->mtime);
        // Information longer than the block is cut at the block's size.
        std::copy_n(info.begin(), std::min(info.size(), body.size()), body.begin());
    }
    const bool bad = first_header_ && config_.faults.bad_header_crc;
    // Cleared whatever the outcome, so headers of later files are never damaged.
    first_header_ = false;
    return SendBlock(link, 0, body, true, bad, false);
}

bool XymodemSender::SendFileData(Link& link, const XyFile& file, bool crc) {
    const XyFaults& f = config_.faults;
    const std::size_t base = config_.variant == XyVariant::Xmodem ? kShortBlock : kLongBlock;
    std::size_t pos = 0;
    int number = 1;
    // An empty file sends no block at all and goes straight to EOT.
    while (pos < file.data.size()) {
        // `number` is the block about to go, so `number - 1` blocks are acknowledged. A value of 0
        // cancels before the first block, and the default -1 never matches.
        if (number - 1 == f.cancel_after) {
            const uint8_t cancel[2] = {CAN, CAN};
            link.Write(cancel, 2);
            return false;
        }
        const std::size_t size = number <= f.short_blocks_first ? kShortBlock : base;
        // Filled first and then overwritten: 1,500 bytes in 1,024-byte blocks put 476 bytes and
        // 548 of fill in the second.
        std::vector<uint8_t> body(size, config_.fill);
        const std::size_t n = std::min(size, file.data.size() - pos);
        std::copy_n(file.data.begin() + static_cast<std::ptrdiff_t>(pos), n, body.begin());
        // The line carries the number modulo 256, so block 256 goes as 0. The faults compare the
        // full count and thus hit one block, not every 256th.
        const auto wire = static_cast<uint8_t>(number);
        if (!SendBlock(link, wire, body, crc, number == f.bad_check_block, number == f.wrong_number_block))
            return false;
        if (number == f.repeat_block && !SendBlock(link, wire, body, crc, false, false)) return false;
        // May step past the end after a padded block, which ends the loop.
        pos += size;
        ++number;
    }
    return true;
}

bool XymodemSender::SendEot(Link& link) {
    for (int attempt = 0; attempt <= config_.retries; ++attempt) {
        // NAK or silence brings another EOT, for receivers that question the first.
        link.Write(EOT);
        switch (AwaitAnswer(link)) {
            case Answer::Ack:
                return true;
            case Answer::Cancel:
                return false;
            default:
                break;
        }
    }
    return false;
}

void XymodemSender::Linger(Link& link) {
    if (config_.linger <= 0) return;
    // Each byte starts the quiet time anew; Read keeps what arrives.
    while (Read(link, config_.linger) >= 0) {
    }
}

void XymodemSender::Run(Link& link) {
    if (config_.faults.never_start) {
        // Nothing is sent, but the receiver's attempts are still recorded until it falls quiet.
        while (Read(link, config_.handshake_timeout) >= 0) {
        }
        return;
    }
    bool crc = false;
    if (config_.files.empty() || !AwaitHandshake(link, crc)) {
        Linger(link);
        return;
    }
    if (config_.variant != XyVariant::Ymodem) {
        result_.completed = SendFileData(link, config_.files[0], crc) && SendEot(link);
        result_.files_sent = result_.completed ? 1 : 0;
        Linger(link);
        return;
    }
    bool ok = true;
    for (std::size_t i = 0; ok && i < config_.files.size(); ++i) {
        // The receiver asks again for every file after the first.
        if (i > 0) ok = AwaitHandshake(link, crc);
        // The order is the protocol's: header acknowledged, new handshake, data, EOT. The data go
        // with CRC-16 whichever handshake came.
        ok = ok && SendHeader(link, &config_.files[i]) && AwaitHandshake(link, crc) &&
             SendFileData(link, config_.files[i], true) && SendEot(link);
        if (ok) ++result_.files_sent;
    }
    // The empty header needs a handshake of its own, and `completed` depends on its
    // acknowledgement too.
    if (ok && config_.end_batch) ok = AwaitHandshake(link, crc) && SendHeader(link, nullptr);
    result_.completed = ok;
    Linger(link);
}

}  // namespace peers
