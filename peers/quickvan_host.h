// A Quick Van host: the sending side of a Quick Van transfer. It waits for
// the receiver's NAK, proposes a parameter, announces the file, resumes
// where the receiver's P packet says, sends 128-byte blocks with a window
// of blocks ahead of the A packets, goes back to the block an N packet
// names, and ends with the end packet and EOT. A test peer, and the host
// program of `bkr98 qvsend`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "peers/link.h"

namespace peers {

struct QvHostFile {
    std::string name;
    std::vector<uint8_t> data;
    std::string date;             // YYYYMMDD; empty: eight zero bytes (no date)
    std::string time;             // HHMMSS; empty: six zero bytes (no time)
};

struct QvHostConfig {
    QvHostFile file;
    int proposal = 30;             // the parameter proposed
    int window = 0;                // blocks ahead of the A packets; 0: the agreed parameter
    bool end_right_behind = true;  // the end packet follows the last block at once
    bool eot_before_end = false;   // a bare EOT after the data, before the end packet
    int cancel_after = -1;         // sends CAN once n blocks are acknowledged
    int bad_check_block = 0;       // block n's first sending has a wrong checksum
    int repeat_block = 0;          // block n goes out twice in a row
    bool stray_byte_first = false; // line noise just before the parameter packet
    std::optional<std::vector<uint8_t>> info_body;  // the file-information body as given
    // A file announced first and given up after its first two blocks, as
    // a host that starts over with another file does.
    std::optional<QvHostFile> abandoned;
    uint8_t fill = 0x1A;           // pads the last block
    Nanos timeout = 30 * pc98::kSecond;  // for each answer
    int retries = 10;
    Nanos start_timeout = 120 * pc98::kSecond;
    // After the last step, keeps reading until the line is quiet this long.
    Nanos linger = 0;
};

struct QvHostResult {
    bool started = false;     // the receiver's NAK came
    bool completed = false;   // the end packet answered and the EOT acknowledged
    bool refused = false;     // CAN in answer to the file information
    bool cancelled = false;   // the receiver cancelled, or the host did
    int parameter = -1;       // the R packet's value
    long resume_blocks = -1;  // the P packet's number
    int end_value = -1;       // the T packet's value (seven bits)
    int naks = 0;             // N packets
    int bad_packets = 0;      // packets whose check byte was wrong
    std::vector<std::vector<uint8_t>> packets;  // each packet, STX to CR
    std::string from_receiver;                  // every byte read
};

class QuickVanHost : public Peer {
public:
    explicit QuickVanHost(QvHostConfig config) : config_(std::move(config)) {}
    void Run(Link& link) override;
    const QvHostResult& result() const { return result_; }

    // SOH, 0x00, the kind byte, the body padded to 128 bytes, its checksum.
    static std::vector<uint8_t> ControlPacket(uint8_t kind, std::vector<uint8_t> body);
    // Name (up to 18 bytes), size, date and time, as the receiver reads them.
    static std::vector<uint8_t> FileInfoBody(const QvHostFile& file);
    // STX ... check CR with the check byte the receiver computes.
    static bool PacketIsGood(const std::vector<uint8_t>& packet);

private:
    struct Event {
        enum Kind { Packet, Ack, Nak, Can, Timeout } kind = Timeout;
        std::vector<uint8_t> packet;
        char letter() const { return packet.size() > 1 ? static_cast<char>(packet[1]) : 0; }
        int value() const { return packet.size() > 2 ? packet[2] & 0x7F : -1; }
    };

    int Read(Link& link, Nanos timeout);
    Event Next(Link& link, Nanos until);
    bool AwaitStart(Link& link);
    // Sends a control packet until the receiver answers with the packet of
    // `letter` (of `size` bytes, if not 0) or cancels; Timeout when the
    // tries run out.
    Event Ask(Link& link, const std::vector<uint8_t>& packet, char letter, std::size_t size = 0);
    bool Negotiate(Link& link);
    bool Announce(Link& link);
    bool SendAbandoned(Link& link);
    bool SendData(Link& link);
    bool SendEnd(Link& link);
    void SendBlock(Link& link, long number);
    void Linger(Link& link);

    QvHostConfig config_;
    QvHostResult result_;
    long blocks_ = 0;       // blocks to send after the resume point
    bool end_sent_ = false;
    bool end_answered_ = false;
    bool repeated_ = false;
    bool corrupted_ = false;
};

}  // namespace peers
