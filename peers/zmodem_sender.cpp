#include "peers/zmodem_sender.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "line/line_codes.h"

namespace peers {

namespace {

using namespace bkr;  // the ZModem characters and frame types

constexpr uint8_t TESCCTL = 0x40;  // ZSINIT ZF0: the receiver should escape controls
constexpr Nanos kFollowingHeader = 2 * pc98::kSecond;
constexpr int kZrqinitAnswers = 100;  // a receiver that never gives up is a fault too

// CRC-16/XMODEM, kept apart from the receiver's own table on purpose.
const std::array<uint16_t, 256>& CrcTable() {
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (int i = 0; i < 256; ++i) {
            auto c = static_cast<uint16_t>(i << 8);
            for (int k = 0; k < 8; ++k)
                c = static_cast<uint16_t>(c & 0x8000 ? (c << 1) ^ 0x1021 : c << 1);
            t[static_cast<std::size_t>(i)] = c;
        }
        return t;
    }();
    return table;
}

uint16_t Crc(uint16_t crc, uint8_t b) {
    return static_cast<uint16_t>((crc << 8) ^ CrcTable()[((crc >> 8) ^ b) & 0xFF]);
}

// ZDLE escaping: ZDLE itself, XON and XOFF with and without bit 7, DLE
// (10h, 90h); with `controls`, every byte whose bits 6 and 5 are clear.
void FillEscapes(bool (&escape)[256], bool controls) {
    for (int b = 0; b < 256; ++b) {
        switch (b) {
            case ZDLE: case 0x10: case 0x90: case XON: case XON | 0x80: case XOFF: case XOFF | 0x80:
                escape[b] = true;
                break;
            default:
                escape[b] = controls && (b & 0x60) == 0;
        }
    }
}

void AppendEscaped(std::vector<uint8_t>& out, const bool (&escape)[256], uint8_t b) {
    if (escape[b]) {
        out.push_back(ZDLE);
        out.push_back(static_cast<uint8_t>(b ^ 0x40));
    } else {
        out.push_back(b);
    }
}

void AppendHexByte(std::vector<uint8_t>& out, uint8_t b) {
    static const char kDigits[] = "0123456789abcdef";
    out.push_back(static_cast<uint8_t>(kDigits[b >> 4]));
    out.push_back(static_cast<uint8_t>(kDigits[b & 15]));
}

void BuildHex(std::vector<uint8_t>& out, uint8_t type, const uint8_t* bytes, bool damaged) {
    out.insert(out.end(), {ZPAD, ZPAD, ZDLE, ZHEX});
    uint16_t crc = Crc(0, type);
    AppendHexByte(out, type);
    for (int i = 0; i < 4; ++i) {
        AppendHexByte(out, bytes[i]);
        crc = Crc(crc, bytes[i]);
    }
    if (damaged) crc ^= 1;
    AppendHexByte(out, static_cast<uint8_t>(crc >> 8));
    AppendHexByte(out, static_cast<uint8_t>(crc));
    out.push_back(CR);
    out.push_back(LF | 0x80);  // as sz sends it
    if (type != ZFIN && type != ZACK) out.push_back(XON);
}

void BuildBinary(std::vector<uint8_t>& out, const bool (&escape)[256], uint8_t type,
                 const uint8_t* bytes, bool damaged) {
    out.insert(out.end(), {ZPAD, ZDLE, ZBIN});
    AppendEscaped(out, escape, type);
    uint16_t crc = Crc(0, type);
    for (int i = 0; i < 4; ++i) {
        AppendEscaped(out, escape, bytes[i]);
        crc = Crc(crc, bytes[i]);
    }
    if (damaged) crc ^= 1;
    AppendEscaped(out, escape, static_cast<uint8_t>(crc >> 8));
    AppendEscaped(out, escape, static_cast<uint8_t>(crc));
}

void PositionBytes(uint32_t p, uint8_t (&bytes)[4]) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(p >> (8 * i));
}

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string AsString(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

}  // namespace

ZmodemSender::ZmodemSender(std::vector<ZFile> files, ZSenderOptions options)
    : files_(std::move(files)), opt_(std::move(options)) {
    FillEscapes(escape_, opt_.escape_controls);
    lengths_ = opt_.subpacket_lengths;
    if (lengths_.empty()) lengths_.push_back(opt_.subpacket_length);
    for (std::size_t& n : lengths_) n = std::max<std::size_t>(n, 1);
    for (std::size_t n : lengths_) period_ += n;
    if (opt_.frame_ends.empty()) opt_.frame_ends = "i";
    const std::size_t longest = *std::max_element(lengths_.begin(), lengths_.end());
    out_.reserve(2 * std::max<std::size_t>(longest, 1024) + 64);
    results_.assign(files_.size(), FileResult::NotOffered);
    zfile_sends_.assign(files_.size(), 0);
    injected_.assign(opt_.inject.size(), false);
    damage_used_.assign(opt_.damage.size(), 0);
}

// ---- Frames for injections -------------------------------------------------

std::string ZmodemSender::HexHeader(uint8_t type, uint32_t position) {
    uint8_t bytes[4];
    PositionBytes(position, bytes);
    std::vector<uint8_t> out;
    BuildHex(out, type, bytes, false);
    return AsString(out);
}

std::string ZmodemSender::BinaryHeader(uint8_t type, uint32_t position) {
    bool escape[256];
    FillEscapes(escape, false);
    uint8_t bytes[4];
    PositionBytes(position, bytes);
    std::vector<uint8_t> out;
    BuildBinary(out, escape, type, bytes, false);
    return AsString(out);
}

std::string ZmodemSender::CancelSequence() { return std::string(8, '\x18') + std::string(10, '\x08'); }

std::string ZmodemSender::FileInfo(const ZFile& file) {
    std::string info = file.name;
    info += '\0';
    if (file.fields) {
        info += *file.fields;
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "%zu %llo 100644", file.data.size(),
                      static_cast<unsigned long long>(file.mtime));
        info += text;
    }
    info += '\0';
    return info;
}

// ---- Output ----------------------------------------------------------------

void ZmodemSender::Put(const uint8_t* data, std::size_t n) {
    link_->Write(data, n);
    bytes_written_ += n;
}

bool ZmodemSender::HeaderDamaged(uint8_t type) {
    const int sent = header_sends_[type]++;
    for (const ZHeaderDamage& d : opt_.damage_headers) {
        if (d.type == type && d.occurrence == sent) return true;
    }
    return false;
}

void ZmodemSender::PutHex(uint8_t type, const uint8_t* bytes) {
    out_.clear();
    BuildHex(out_, type, bytes, HeaderDamaged(type));
    Put(out_.data(), out_.size());
}

void ZmodemSender::PutBinary(uint8_t type, const uint8_t* bytes) {
    out_.clear();
    BuildBinary(out_, escape_, type, bytes, HeaderDamaged(type));
    Put(out_.data(), out_.size());
}

void ZmodemSender::PutPosHeader(uint8_t type, uint32_t position, bool binary) {
    uint8_t bytes[4];
    PositionBytes(position, bytes);
    if (binary) {
        PutBinary(type, bytes);
    } else {
        PutHex(type, bytes);
    }
}

void ZmodemSender::PutSubpacket(const uint8_t* data, std::size_t n, char frame_end, bool damaged) {
    out_.clear();
    uint16_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        AppendEscaped(out_, escape_, data[i]);
        crc = Crc(crc, data[i]);
    }
    out_.push_back(ZDLE);
    out_.push_back(static_cast<uint8_t>(frame_end));
    crc = Crc(crc, static_cast<uint8_t>(frame_end));
    if (damaged) crc ^= 1;
    AppendEscaped(out_, escape_, static_cast<uint8_t>(crc >> 8));
    AppendEscaped(out_, escape_, static_cast<uint8_t>(crc));
    if (frame_end == ZCRCW) out_.push_back(XON);
    Put(out_.data(), out_.size());
}

void ZmodemSender::PutInjections(int file, int64_t at) {
    for (std::size_t i = 0; i < opt_.inject.size(); ++i) {
        const ZInjection& j = opt_.inject[i];
        if (injected_[i] || j.file != file || j.at != at) continue;
        injected_[i] = true;
        Put(reinterpret_cast<const uint8_t*>(j.bytes.data()), j.bytes.size());
    }
}

void ZmodemSender::PutZFile(int file) {
    PutInjections(file, -1);
    const ZFile& f = files_[static_cast<std::size_t>(file)];
    const uint8_t bytes[4] = {0, 0, 0, static_cast<uint8_t>(f.resume ? ZCRESUM : 0)};
    PutBinary(ZFILE, bytes);
    const std::string info = FileInfo(f);
    int& sends = zfile_sends_[static_cast<std::size_t>(file)];
    PutSubpacket(reinterpret_cast<const uint8_t*>(info.data()), info.size(),
                 sends == 0 ? f.first_info_end : static_cast<char>(ZCRCW), false);
    ++sends;
}

bool ZmodemSender::SubpacketDamaged(int file, int64_t number) {
    bool hit = false;
    for (std::size_t i = 0; i < opt_.damage.size(); ++i) {
        const ZDamage& d = opt_.damage[i];
        if (d.file < 0) {
            hit = hit || static_cast<uint64_t>(d.index) == subpackets_sent_;
        } else if (d.file == file && d.index == number && damage_used_[i] < d.times) {
            ++damage_used_[i];
            hit = true;
        }
    }
    return hit;
}

// The subpacket that holds `offset`, in the layout the lengths give from
// the start of the file: its number and where it ends.
void ZmodemSender::Segment(int64_t offset, int64_t& number, int64_t& end) const {
    const auto period = static_cast<int64_t>(period_);
    const int64_t round = offset / period;
    const int64_t rest = offset % period;
    int64_t start = 0;
    for (std::size_t j = 0; j < lengths_.size(); ++j) {
        const auto n = static_cast<int64_t>(lengths_[j]);
        if (rest < start + n) {
            number = round * static_cast<int64_t>(lengths_.size()) + static_cast<int64_t>(j);
            end = round * period + start + n;
            return;
        }
        start += n;
    }
    number = round;
    end = offset + 1;
}

// ---- Input -----------------------------------------------------------------

// The receiver's headers, one byte at a time; five CAN in a row are its
// cancel sequence.
bool ZmodemSender::Feed(uint8_t b, ZHeard& out) {
    can_run_ = b == CAN ? can_run_ + 1 : 0;
    if (can_run_ >= 5) saw_cancel_ = true;
    const auto c = static_cast<uint8_t>(b & 0x7F);
    switch (in_) {
        case In::Hunt:
            if (c == ZPAD) in_ = In::Pad;
            return false;
        case In::Pad:
            if (c == ZDLE) in_ = In::PadZdle;
            else if (c != ZPAD) in_ = In::Hunt;
            return false;
        case In::PadZdle:
            got_ = 0;
            escaped_ = false;
            in_ = c == ZHEX ? In::Hex : c == ZBIN ? In::Binary : c == ZPAD ? In::Pad : In::Hunt;
            return false;
        case In::Hex: {
            const int v = HexValue(c);
            if (v < 0) {
                in_ = In::Hunt;
                return false;
            }
            if (got_ % 2 == 0) raw_[got_ / 2] = static_cast<uint8_t>(v << 4);
            else raw_[got_ / 2] = static_cast<uint8_t>(raw_[got_ / 2] | v);
            if (++got_ < 14) return false;
            break;
        }
        case In::Binary: {
            if (!escaped_ && b == ZDLE) {
                escaped_ = true;
                return false;
            }
            uint8_t v = b;
            if (escaped_) {
                escaped_ = false;
                v = b == ZRUB0 ? 0x7F : b == ZRUB1 ? 0xFF : static_cast<uint8_t>(b ^ 0x40);
            }
            raw_[got_] = v;
            if (++got_ < 7) return false;
            break;
        }
    }
    in_ = In::Hunt;
    uint16_t crc = 0;
    for (int i = 0; i < 5; ++i) crc = Crc(crc, raw_[i]);
    if (crc != (raw_[5] << 8 | raw_[6])) return false;
    out.type = raw_[0];
    out.pos = 0;
    for (int i = 0; i < 4; ++i) {
        out.bytes[i] = raw_[1 + i];
        out.pos |= static_cast<int32_t>(static_cast<uint32_t>(raw_[1 + i]) << (8 * i));
    }
    return true;
}

void ZmodemSender::Record(ZHeard& h) {
    h.at = link_->Now();
    heard_.push_back(h);
    if (h.type == ZRINIT) zrinit_flags_ = h.bytes[3];
}

ZmodemSender::Incoming ZmodemSender::Wait(Nanos timeout) {
    const Nanos deadline = link_->Now() + timeout;
    for (;;) {
        if (saw_cancel_) return {Got::Cancel, {}};
        const Nanos left = deadline - link_->Now();
        if (left <= 0) return {Got::Timeout, {}};
        const int b = link_->Read(left);
        if (b < 0) return {Got::Timeout, {}};
        ZHeard h;
        if (Feed(static_cast<uint8_t>(b), h)) {
            Record(h);
            return {Got::Header, h};
        }
    }
}

// Like sz: a ZRINIT that is not the answer may be an old invitation, so a
// header that follows it soon is taken instead.
ZmodemSender::Incoming ZmodemSender::Answer(bool zrinit_wanted) {
    Incoming in = Wait(opt_.timeout);
    while (!zrinit_wanted && in.got == Got::Header && in.header.type == ZRINIT) {
        const Incoming next = Wait(kFollowingHeader);
        if (next.got == Got::Timeout) break;
        in = next;
    }
    return in;
}

bool ZmodemSender::Poll(ZHeard& out) {
    for (;;) {
        const int b = link_->Read(0);
        if (b < 0) return false;
        if (Feed(static_cast<uint8_t>(b), out)) {
            Record(out);
            return true;
        }
    }
}

// ---- The conversation ------------------------------------------------------

void ZmodemSender::Run(Link& link) {
    link_ = &link;
    if (opt_.silent) {
        StaySilent();
        return;
    }
    if (!Invite()) return;
    if (opt_.send_zsinit && !SendZsinit()) return;
    if (!opt_.fin_at_once) {
        for (std::size_t i = 0; i < files_.size(); ++i) {
            results_[i] = SendFile(static_cast<int>(i));
            if (end_ != End::Running) return;
        }
    }
    Finish();
}

void ZmodemSender::StaySilent() {
    const Nanos until = link_->Now() + opt_.silent_for;
    while (link_->Now() < until && !saw_cancel_) Wait(until - link_->Now());
    end_ = End::Silent;
}

bool ZmodemSender::Invite() {
    static const uint8_t kRz[] = {'r', 'z', '\r'};
    Put(kRz, sizeof kRz);
    PutPosHeader(ZRQINIT, 0, false);
    int tries = 0;
    int answers = 0;
    for (;;) {
        const Incoming in = Wait(opt_.timeout);
        if (in.got == Got::Cancel) {
            end_ = End::Cancelled;
            return false;
        }
        if (in.got == Got::Header && in.header.type == ZRINIT) {
            if (!opt_.repeat_zrqinit) return true;
            if (++answers >= kZrqinitAnswers) break;
        } else if (++tries >= opt_.tries) {
            break;
        }
        PutPosHeader(ZRQINIT, 0, false);
    }
    end_ = End::GaveUp;
    return false;
}

bool ZmodemSender::SendZsinit() {
    std::vector<uint8_t> attention(opt_.attention.begin(), opt_.attention.end());
    attention.push_back(0);
    const uint8_t bytes[4] = {0, 0, 0, static_cast<uint8_t>(opt_.escape_controls ? TESCCTL : 0)};
    for (int t = 0; t < opt_.zsinit_tries; ++t) {
        // sz -e sends it as a hex header, which needs no escaping.
        if (opt_.escape_controls) {
            PutHex(ZSINIT, bytes);
        } else {
            PutBinary(ZSINIT, bytes);
        }
        PutSubpacket(attention.data(), attention.size(), static_cast<char>(ZCRCW), false);
        const Incoming in = Answer(false);
        if (in.got == Got::Cancel) {
            end_ = End::Cancelled;
            return false;
        }
        if (in.got == Got::Header && in.header.type == ZACK) return true;
    }
    end_ = End::GaveUp;
    return false;
}

ZmodemSender::Offer ZmodemSender::OfferFile(int file, int32_t& pos) {
    const auto size = static_cast<int32_t>(files_[static_cast<std::size_t>(file)].data.size());
    for (int t = 0; t < opt_.tries; ++t) {
        PutZFile(file);
        const Incoming in = Answer(false);
        if (in.got == Got::Cancel) {
            end_ = End::Cancelled;
            return Offer::Stop;
        }
        if (in.got != Got::Header) continue;
        if (in.header.type == ZRPOS) {
            pos = std::clamp(in.header.pos, 0, size);
            return Offer::Go;
        }
        if (in.header.type == ZSKIP) return Offer::Skipped;
        // ZRINIT, ZNAK or anything else: the offer again.
    }
    end_ = End::GaveUp;
    return Offer::Stop;
}

ZmodemSender::FileResult ZmodemSender::SendFile(int file) {
    const ZFile& f = files_[static_cast<std::size_t>(file)];
    const auto size = static_cast<int32_t>(f.data.size());
    int32_t pos = 0;
    Offer offer = OfferFile(file, pos);
    if (offer == Offer::Go && file == opt_.repeat_zfile_of) offer = OfferFile(file, pos);
    if (offer == Offer::Skipped) return FileResult::Skipped;
    if (offer == Offer::Stop) return FileResult::Failed;
    for (;;) {
        const StreamEnd s = Stream(file, pos);
        if (s == StreamEnd::Skipped) return FileResult::Skipped;
        if (s == StreamEnd::Cancelled) return FileResult::Failed;
        if (s == StreamEnd::Restart) continue;
        int tries = 0;
        for (;;) {
            const Incoming in = Answer(true);
            if (in.got == Got::Cancel) {
                end_ = End::Cancelled;
                return FileResult::Failed;
            }
            if (in.got == Got::Header) {
                const uint8_t type = in.header.type;
                if (type == ZRINIT) return FileResult::Sent;
                if (type == ZSKIP) return FileResult::Skipped;
                if (type == ZACK) continue;
                if (type == ZRPOS) {
                    link_->FlushOutput();
                    pos = std::clamp(in.header.pos, 0, size);
                    break;
                }
            }
            if (++tries >= opt_.tries) {
                end_ = End::GaveUp;
                return FileResult::Failed;
            }
            PutPosHeader(ZEOF, static_cast<uint32_t>(size), true);
        }
    }
}

ZmodemSender::StreamEnd ZmodemSender::Stream(int file, int32_t& pos) {
    const ZFile& f = files_[static_cast<std::size_t>(file)];
    const auto* data = reinterpret_cast<const uint8_t*>(f.data.data());
    const auto size = static_cast<int64_t>(f.data.size());
    PutInjections(file, pos);
    PutPosHeader(ZDATA, static_cast<uint32_t>(pos), true);
    int64_t off = pos;
    std::size_t ends = 0;
    bool first = true;
    while (first || off < size) {
        first = false;
        ZHeard h;
        while (Poll(h)) {
            if (h.type == ZRPOS) {
                link_->FlushOutput();
                pos = static_cast<int32_t>(std::clamp<int64_t>(h.pos, 0, size));
                return StreamEnd::Restart;
            }
            if (h.type == ZSKIP) {
                link_->FlushOutput();
                return StreamEnd::Skipped;
            }
        }
        if (saw_cancel_) {
            end_ = End::Cancelled;
            return StreamEnd::Cancelled;
        }
        if (opt_.cancel_after >= 0 && data_bytes_written_ >= static_cast<uint64_t>(opt_.cancel_after)) {
            const std::string cancel = CancelSequence();
            Put(reinterpret_cast<const uint8_t*>(cancel.data()), cancel.size());
            end_ = End::CancelledBySender;
            return StreamEnd::Cancelled;
        }
        if (opt_.hang_up_after >= 0 && data_bytes_written_ >= static_cast<uint64_t>(opt_.hang_up_after)) {
            end_ = End::HungUp;  // the carrier drops once the line has carried what was sent
            return StreamEnd::Cancelled;
        }
        PutInjections(file, off);
        int64_t number = 0, segment_end = 0;
        Segment(off, number, segment_end);
        const int64_t n = std::min(segment_end, size) - off;
        const bool last = off + n >= size;
        const char end = last ? opt_.last_frame_end : opt_.frame_ends[ends++ % opt_.frame_ends.size()];
        const bool damaged = SubpacketDamaged(file, number);
        PutSubpacket(data + off, static_cast<std::size_t>(n), end, damaged);
        ++subpackets_sent_;
        data_bytes_written_ += static_cast<uint64_t>(n);
        off += n;
        if (last) break;
        if (end == ZCRCW) {
            // The receiver acknowledges before the data go on.
            const Incoming in = Answer(false);
            if (in.got == Got::Cancel) {
                end_ = End::Cancelled;
                return StreamEnd::Cancelled;
            }
            if (in.got == Got::Header && in.header.type == ZRPOS) {
                link_->FlushOutput();
                pos = static_cast<int32_t>(std::clamp<int64_t>(in.header.pos, 0, size));
                return StreamEnd::Restart;
            }
            if (in.got != Got::Header || in.header.type != ZACK) {
                pos = static_cast<int32_t>(off - n);
                return StreamEnd::Restart;
            }
        }
        // After ZCRCE or ZCRCW the receiver waits for a header again.
        if (end == ZCRCE || end == ZCRCW) {
            PutInjections(file, off);
            PutPosHeader(ZDATA, static_cast<uint32_t>(off), true);
        }
    }
    PutInjections(file, size);
    PutPosHeader(ZEOF, static_cast<uint32_t>(size), true);
    return StreamEnd::Eof;
}

void ZmodemSender::Finish() {
    for (int t = 0; t < opt_.tries; ++t) {
        PutPosHeader(opt_.end_frame, 0, false);
        const Incoming in = Answer(false);
        if (in.got == Got::Cancel) {
            end_ = End::Cancelled;
            return;
        }
        if (in.got == Got::Header && in.header.type == ZFIN) {
            static const uint8_t kOverAndOut[] = {'O', 'O'};
            Put(kOverAndOut, sizeof kOverAndOut);
            end_ = End::Completed;
            return;
        }
    }
    end_ = End::GaveUp;
}

// ---- The record --------------------------------------------------------------

int ZmodemSender::Count(uint8_t type) const {
    return static_cast<int>(std::count_if(heard_.begin(), heard_.end(),
                                          [type](const ZHeard& h) { return h.type == type; }));
}

std::vector<int32_t> ZmodemSender::Positions(uint8_t type) const {
    std::vector<int32_t> out;
    for (const ZHeard& h : heard_) {
        if (h.type == type) out.push_back(h.pos);
    }
    return out;
}

}  // namespace peers
