/*
 * Plays the sending side of a transfer as a chain of steps, each of which writes through the Link
 * and waits for its answer; the first step that fails ends the chain. Next turns the incoming
 * bytes into events for all of them. Negotiate's parameter sets the window in SendData, and
 * Announce's resume count sets which blocks it sends. SendData and SendEnd can both send the end
 * packet, so they share end_sent_ and end_answered_ to agree on whether it is still owed.
 */
#include "peers/quickvan_host.h"

#include <algorithm>
#include <utility>

#include "peers/wire/xmodem_blocks.h"

namespace peers {

namespace {

using namespace wire::xmodem;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t kParameterKind = 0x30;
constexpr uint8_t kFileInfoKind = 0x31;
constexpr uint8_t kEndKind = 0x32;
constexpr std::size_t kNameLimit = 18;
constexpr std::size_t kLongestPacket = 16;
constexpr Nanos kWithinPacket = pc98::kSecond;

}  // namespace

// The checksum is taken over the padded body before the three header bytes go in front, so it does
// not cover the kind. The result is 3 + 128 + 1 = 132 bytes; a longer body is cut to 128.
std::vector<uint8_t> QuickVanHost::ControlPacket(uint8_t kind, std::vector<uint8_t> body) {
    body.resize(kShortBlock, 0);
    const uint8_t sum = Checksum(body.data(), body.size());
    body.insert(body.begin(), {SOH, 0x00, kind});
    body.push_back(sum);
    return body;
}

std::vector<uint8_t> QuickVanHost::FileInfoBody(const QvHostFile& file) {
    std::vector<uint8_t> body(2, 0);
    const std::size_t name = std::min(file.name.size(), kNameLimit);
    body.insert(body.end(), file.name.begin(), file.name.begin() + static_cast<std::ptrdiff_t>(name));
    body.push_back(0);  // ends the name; the byte after 18 of them when it is that long
    const std::string size = std::to_string(file.data.size());
    body.insert(body.end(), size.begin(), size.end());
    body.push_back(0);
    // Nothing separates date from time, so an absent one still fills its 8 or 6 bytes; otherwise
    // what follows would be read from the wrong place. Given strings go in unpadded and must
    // already have those lengths.
    if (file.date.empty()) {
        body.insert(body.end(), 8, 0);
    } else {
        body.insert(body.end(), file.date.begin(), file.date.end());
    }
    if (file.time.empty()) {
        body.insert(body.end(), 6, 0);
    } else {
        body.insert(body.end(), file.time.begin(), file.time.end());
    }
    body.push_back(0);
    return body;
}

bool QuickVanHost::PacketIsGood(const std::vector<uint8_t>& p) {
    if (p.size() < 4 || p.front() != STX || p.back() != CR) return false;
    // The check covers everything before it, STX included. Its top bit is set, so it can't equal
    // CR, which Next takes as the end of a packet.
    return p[p.size() - 2] == (Checksum(p.data(), p.size() - 2) | 0x80);
}

int QuickVanHost::Read(Link& link, Nanos timeout) {
    const int b = link.Read(timeout);
    // The steps receive only through here, which keeps from_receiver a full record, noise and
    // broken packets included.
    if (b >= 0) result_.from_receiver.push_back(static_cast<char>(b));
    return b;
}

// Returns the next good packet or single control byte, or Timeout at `until`. The limit is a fixed
// moment, so noise and bad packets don't extend it, though a packet already begun may finish after
// it.
QuickVanHost::Event QuickVanHost::Next(Link& link, Nanos until) {
    Event ev;
    for (;;) {
        const Nanos left = until - link.Now();
        if (left <= 0) return ev;
        const int b = Read(link, left);
        if (b < 0) return ev;
        if (b == STX) {
            std::vector<uint8_t> p = {STX};
            for (;;) {
                const int c = Read(link, kWithinPacket);
                if (c < 0) break;
                p.push_back(static_cast<uint8_t>(c));
                // The length limit stops a packet that lost its CR from swallowing the ones behind
                // it.
                if (c == CR || p.size() >= kLongestPacket) break;
            }
            if (!PacketIsGood(p)) {
                ++result_.bad_packets;
                continue;
            }
            result_.packets.push_back(p);
            ev.kind = Event::Packet;
            ev.packet = std::move(p);
            return ev;
        }
        if (b == ACK || b == NAK || b == CAN) {
            ev.kind = b == ACK ? Event::Ack : (b == NAK ? Event::Nak : Event::Can);
            return ev;
        }
    }
}

// Everything but a NAK is passed over here, a CAN too, and none of it moves the deadline.
bool QuickVanHost::AwaitStart(Link& link) {
    const Nanos until = link.Now() + config_.start_timeout;
    for (;;) {
        const Event ev = Next(link, until);
        if (ev.kind == Event::Timeout) return false;
        if (ev.kind == Event::Nak) {
            result_.started = true;
            return true;
        }
    }
}

QuickVanHost::Event QuickVanHost::Ask(Link& link, const std::vector<uint8_t>& packet, char letter,
                                      std::size_t size) {
    // The first sending is not a retry: with retries at 10 the packet goes out up to 11 times.
    // Other packets that arrive meanwhile are dropped without a new sending.
    for (int attempt = 0; attempt <= config_.retries; ++attempt) {
        link.Write(packet.data(), packet.size());
        const Nanos until = link.Now() + config_.timeout;
        for (;;) {
            Event ev = Next(link, until);
            if (ev.kind == Event::Timeout) break;
            if (ev.kind == Event::Can) return ev;
            if (ev.kind == Event::Packet && ev.letter() == letter && (size == 0 || ev.packet.size() == size))
                return ev;
        }
    }
    return Event{};
}

bool QuickVanHost::Negotiate(Link& link) {
    // The proposal has two digits on the wire, hence the limit of 99; 30 goes out as 0030.
    const int p = std::clamp(config_.proposal, 0, 99);
    const std::vector<uint8_t> body = {'0', '0', static_cast<uint8_t>('0' + p / 10),
                                       static_cast<uint8_t>('0' + p % 10)};
    if (config_.stray_byte_first) link.Write(0x7F);
    const Event ev = Ask(link, ControlPacket(kParameterKind, body), 'R', 10);
    if (ev.kind == Event::Can) result_.cancelled = true;
    if (ev.kind != Event::Packet) return false;
    // Ask let only a packet of 10 bytes through, so both digits are there: '3' and '0' give 30.
    result_.parameter = (ev.packet[5] - '0') * 10 + (ev.packet[6] - '0');
    return true;
}

bool QuickVanHost::Announce(Link& link) {
    const std::vector<uint8_t> packet =
        ControlPacket(kFileInfoKind, config_.info_body ? *config_.info_body : FileInfoBody(config_.file));
    const Event ev = Ask(link, packet, 'P');
    // A CAN at this step counts as a refusal of the file, not as a cancelled transfer.
    if (ev.kind == Event::Can) result_.refused = true;
    if (ev.kind != Event::Packet) return false;
    long n = 0;
    // The number runs from the fourth byte up to the check and CR. In a packet of 8 bytes those
    // are bytes 3 to 5, so '0', '1', '2' give 12.
    for (std::size_t i = 3; i + 2 < ev.packet.size(); ++i) n = n * 10 + (ev.packet[i] - '0');
    result_.resume_blocks = n;
    return true;
}

bool QuickVanHost::SendAbandoned(Link& link) {
    const QvHostFile& file = *config_.abandoned;
    if (Ask(link, ControlPacket(kFileInfoKind, FileInfoBody(file)), 'P').kind != Event::Packet) return false;
    // Two blocks go out even for a shorter file, the rest being fill. Each waits for its own A,
    // without a window, and resume_blocks stays untouched for the real file.
    for (uint8_t number = 1; number <= 2; ++number) {
        std::vector<uint8_t> body(kShortBlock, config_.fill);
        const std::size_t at = (number - 1u) * kShortBlock;
        if (at < file.data.size())
            std::copy_n(file.data.begin() + static_cast<std::ptrdiff_t>(at),
                        std::min(kShortBlock, file.data.size() - at), body.begin());
        const std::vector<uint8_t> block = Block(number, body, Check::Sum);
        link.Write(block.data(), block.size());
        Event ev;
        do {
            ev = Next(link, link.Now() + config_.timeout);
        } while (ev.kind == Event::Packet && ev.letter() != 'A');
        if (ev.kind != Event::Packet) return false;
    }
    return true;
}

void QuickVanHost::SendBlock(Link& link, long number) {
    const std::vector<uint8_t>& data = config_.file.data;
    // Block numbers start at 1 after the resume point, while the data offset counts from the start
    // of the file: with 3 blocks resumed, block 1 starts at byte 384.
    const std::size_t at = static_cast<std::size_t>(result_.resume_blocks + number - 1) * kShortBlock;
    std::vector<uint8_t> body(kShortBlock, config_.fill);
    if (at < data.size())
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), std::min(kShortBlock, data.size() - at),
                    body.begin());
    // The number on the wire is one byte and wraps, so block 256 is sent as 0.
    std::vector<uint8_t> block = Block(static_cast<uint8_t>(number), body, Check::Sum);
    const uint8_t sum = block.back();
    // Spoiled once only, so that the block is good when it is sent again.
    if (number == config_.bad_check_block && !corrupted_) {
        corrupted_ = true;
        block.back() = static_cast<uint8_t>(sum + 1);
    }
    link.Write(block.data(), block.size());
    if (number == config_.repeat_block && !repeated_) {
        repeated_ = true;
        // The repeat carries the true checksum even when the first copy was spoiled.
        block.back() = sum;
        link.Write(block.data(), block.size());
    }
}

// Sends the data with a sliding window. Blocks up to acked are accepted, those from acked + 1 to
// next - 1 are on their way, and next is the one to send. A timeout or an N moves next back, and
// the loop sends again from there.
bool QuickVanHost::SendData(Link& link) {
    // Rounded up, so 300 bytes make 3 blocks. A resume point past the end leaves none to send.
    const long all = static_cast<long>((config_.file.data.size() + kShortBlock - 1) / kShortBlock);
    blocks_ = std::max(0L, all - result_.resume_blocks);
    // A window of 0 would let no block out, so an agreed 0 counts as 1. With 30 and nothing
    // acknowledged, blocks 1 to 30 go out before the first wait.
    const long window = config_.window > 0 ? config_.window : std::max(1, result_.parameter);
    const std::vector<uint8_t> end = ControlPacket(kEndKind, {});
    long acked = 0;
    long next = 1;
    int retries = config_.retries;
    for (;;) {
        if (config_.cancel_after >= 0 && acked >= config_.cancel_after) {
            link.Write(CAN);
            result_.cancelled = true;
            return false;
        }
        // Once the end packet is out, acknowledged data is not enough: the loop stays for its T,
        // or for an N that asks for it again.
        if (end_answered_ || (acked >= blocks_ && !end_sent_)) return true;
        while (next <= blocks_ && next - acked <= window) SendBlock(link, next++);
        if (next > blocks_ && config_.end_right_behind && !config_.eot_before_end && !end_sent_) {
            link.Write(end.data(), end.size());
            end_sent_ = true;
        }
        const Event ev = Next(link, link.Now() + config_.timeout);
        if (ev.kind == Event::Can) {
            result_.cancelled = true;
            return false;
        }
        if (ev.kind == Event::Timeout) {
            // Nothing heard: start again after the last block acknowledged.
            if (--retries < 0) return false;
            // Blocks still queued would otherwise go out ahead of the ones sent again.
            link.FlushOutput();
            next = acked + 1;
            end_sent_ = false;
            continue;
        }
        if (ev.kind != Event::Packet) continue;
        const int v = ev.value();
        if (ev.letter() == 'A') {
            // A carries the count of blocks accepted before this one.
            for (long b = acked + 1; b < next; ++b) {
                // Only seven bits of the count arrive, so it is matched against the blocks on
                // their way. With acked 130 and next 135, a 4 stands for 132 blocks before this
                // one, so acked becomes 133. An old A matches nothing and changes nothing.
                if (((b - 1) & 0x7F) == v) {
                    acked = b;
                    // Progress refills the tries, so only timeouts without a newly accepted block
                    // add up to a failure.
                    retries = config_.retries;
                    break;
                }
            }
        } else if (ev.letter() == 'N') {
            ++result_.naks;
            // N names the block wanted next; the end packet counts as the
            // block after the last.
            for (long b = acked + 1; b <= next; ++b) {
                if ((b & 0x7F) == v) {
                    link.FlushOutput();
                    next = b;
                    // Asking for block b means those before it arrived. After 5 blocks, an N for 6
                    // leaves acked at 5 and the end packet unsent, so the loop returns and SendEnd
                    // sends it again.
                    acked = b - 1;
                    end_sent_ = false;
                    break;
                }
            }
        } else if (ev.letter() == 'T' && end_sent_) {
            result_.end_value = v;
            end_answered_ = true;
        }
    }
}

bool QuickVanHost::SendEnd(Link& link) {
    if (config_.eot_before_end && !end_answered_) {
        // A bare EOT is answered with ACK and an A packet; the transfer goes on.
        link.Write(EOT);
        const Nanos until = link.Now() + config_.timeout;
        for (;;) {
            const Event ev = Next(link, until);
            if (ev.kind == Event::Timeout) return false;
            if (ev.kind == Event::Packet && ev.letter() == 'A') break;
        }
    }
    const std::vector<uint8_t> end = ControlPacket(kEndKind, {});
    // Skipped when SendData already got the T. A timeout or an N leads to the next try.
    for (int attempt = 0; !end_answered_ && attempt <= config_.retries; ++attempt) {
        link.Write(end.data(), end.size());
        end_sent_ = true;
        const Nanos until = link.Now() + config_.timeout;
        for (;;) {
            const Event ev = Next(link, until);
            if (ev.kind == Event::Timeout) break;
            if (ev.kind == Event::Can) {
                result_.cancelled = true;
                return false;
            }
            if (ev.kind == Event::Packet && ev.letter() == 'T') {
                result_.end_value = ev.value();
                end_answered_ = true;
                break;
            }
            if (ev.kind == Event::Packet && ev.letter() == 'N') {
                ++result_.naks;
                break;  // the end packet did not arrive whole
            }
        }
    }
    if (!end_answered_) return false;
    link.Write(EOT);
    const Nanos until = link.Now() + config_.timeout;
    for (;;) {
        const Event ev = Next(link, until);
        if (ev.kind == Event::Timeout) return false;
        if (ev.kind == Event::Ack) return true;
    }
}

void QuickVanHost::Linger(Link& link) {
    if (config_.linger <= 0) return;
    // Each byte starts the quiet time again.
    while (Read(link, config_.linger) >= 0) {
    }
}

void QuickVanHost::Run(Link& link) {
    if (AwaitStart(link) && Negotiate(link) && (!config_.abandoned || SendAbandoned(link)) &&
        Announce(link) && SendData(link) && SendEnd(link))
        result_.completed = true;
    // Runs after a failure too, so late bytes still reach the record.
    Linger(link);
}

}  // namespace peers
