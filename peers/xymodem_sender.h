// An XMODEM / XMODEM-1K / YMODEM sender for tests: the far end of the line
// for the X, K, Y and T downloads, with faults on demand. It waits for the
// receiver's handshake, sends its blocks and answers ACK, NAK and CAN as
// the XMODEM and YMODEM documents describe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "peers/link.h"

namespace peers {

struct XyFile {
    std::string name;                // as the header block names it
    std::vector<uint8_t> data;
    std::optional<int64_t> mtime;    // seconds since 1970 UTC, sent in octal
};

enum class XyVariant {
    Xmodem,    // 128-byte blocks; checksum or CRC as the handshake asks
    Xmodem1K,  // 1,024-byte blocks
    Ymodem,    // header block 0, 1,024-byte blocks; a batch of files
};

struct XyFaults {
    bool never_start = false;     // only listens
    int repeat_block = 0;         // sends block n again after its ACK
    int bad_check_block = 0;      // block n's first sending has a wrong checksum or CRC
    int wrong_number_block = 0;   // block n's first sending carries a wrong number
    int cancel_after = -1;        // sends CAN CAN once n blocks are acknowledged
    bool long_header = false;     // the header block has 1,024 bytes
    bool bad_header_crc = false;  // the first header block's CRC is wrong
    int short_blocks_first = 0;   // the first n blocks have 128 bytes, then 1,024
};

struct XySenderConfig {
    XyVariant variant = XyVariant::Xmodem;
    std::vector<XyFile> files;  // XMODEM sends the first only
    bool end_batch = true;      // YMODEM: the empty header block after the last file
    uint8_t fill = 0x1A;        // pads the last block
    XyFaults faults;
    Nanos timeout = 10 * pc98::kSecond;  // for each answer
    int retries = 10;
    Nanos handshake_timeout = 60 * pc98::kSecond;
    // After the last step, keeps reading what the receiver sends until the
    // line has been quiet this long.
    Nanos linger = 0;
};

struct XySenderResult {
    bool completed = false;      // every file and the batch's end acknowledged
    bool cancelled = false;      // the receiver sent CAN
    std::string from_receiver;   // every byte read from the receiver
    int files_sent = 0;
    int naks = 0;                // NAKs read (handshakes included)
};

class XymodemSender : public Peer {
public:
    explicit XymodemSender(XySenderConfig config) : config_(std::move(config)) {}
    void Run(Link& link) override;
    const XySenderResult& result() const { return result_; }

private:
    enum class Answer { Ack, Nak, Cancel, Timeout };

    int Read(Link& link, Nanos timeout);
    Answer AwaitAnswer(Link& link);
    bool AwaitHandshake(Link& link, bool& crc);
    bool SendBlock(Link& link, uint8_t number, const std::vector<uint8_t>& body, bool crc,
                   bool bad_check, bool wrong_number);
    bool SendHeader(Link& link, const XyFile* file);
    bool SendFileData(Link& link, const XyFile& file, bool crc);
    bool SendEot(Link& link);
    void Linger(Link& link);

    XySenderConfig config_;
    XySenderResult result_;
    bool first_header_ = true;
};

}  // namespace peers
