// The receiver's Quick Van packets. Each begins with STX and a letter and
// ends with CR; the check byte before the CR is the sum of the bytes before
// it with bit 7 set, so that it can never be taken for the CR.
#include <cstdint>

#include "resident/3_line/line_services.h"
#include "resident/7_receivers/quickvan.h"

namespace bkr {

namespace {

constexpr uint8_t kPacketStart = 0x02;  // STX
constexpr uint8_t kPacketEnd = 0x0D;    // CR
constexpr uint8_t kBit7 = 0x80;
constexpr uint8_t kDigitZero = '0';
constexpr int kLongestPacket = 10;

// A value goes out as its low seven bits with bit 7 set.
uint8_t ValueByte(uint16_t v) { return static_cast<uint8_t>((v & 0x7F) | kBit7); }

struct Packet {
    uint8_t bytes[kLongestPacket];
    int length = 0;
    void Add(uint8_t b) {
        if (length < kLongestPacket - 2) bytes[length++] = b;
    }
};

void SendPacket(const Receiver& rx, Packet& p) {
    uint8_t sum = 0;
    for (int i = 0; i < p.length; ++i) sum = static_cast<uint8_t>(sum + p.bytes[i]);
    p.bytes[p.length++] = static_cast<uint8_t>(sum | kBit7);
    p.bytes[p.length++] = kPacketEnd;
    for (int i = 0; i < p.length; ++i) rx.Line.SendByte(rx.Engine, p.bytes[i]);
}

Packet Begin(char letter) {
    Packet p;
    p.Add(kPacketStart);
    p.Add(static_cast<uint8_t>(letter));
    return p;
}

}  // namespace

void QvSendAck(const Receiver& rx, uint16_t value) {
    Packet p = Begin('A');
    p.Add(ValueByte(value));
    SendPacket(rx, p);
}

// Bit 7 of the check byte is set here as in every other packet: the plain
// sum is CR for some values and would end the packet early.
void QvSendNak(const Receiver& rx, uint16_t value) {
    Packet p = Begin('N');
    p.Add(ValueByte(value));
    SendPacket(rx, p);
}

// The number of whole blocks already in the file, in decimal without
// leading zeros (no digits at all for 0).
void QvSendPosition(const Receiver& rx, uint16_t value) {
    Packet p = Begin('P');
    p.Add(kBit7);
    uint8_t digits[5];
    int n = 0;
    for (uint16_t v = value; v != 0; v = static_cast<uint16_t>(v / 10))
        digits[n++] = static_cast<uint8_t>(kDigitZero + v % 10);
    while (n > 0) p.Add(digits[--n]);
    SendPacket(rx, p);
}

void QvSendParameter(const Receiver& rx, uint16_t value) {
    const uint16_t v = value % 100;
    Packet p = Begin('R');
    p.Add(kBit7);
    p.Add('1');
    p.Add('0');
    p.Add(static_cast<uint8_t>(kDigitZero + v / 10));
    p.Add(static_cast<uint8_t>(kDigitZero + v % 10));
    p.Add('0');
    SendPacket(rx, p);
}

void QvSendEnd(const Receiver& rx, uint16_t value) {
    Packet p = Begin('T');
    p.Add(ValueByte(value));
    p.Add('0');
    SendPacket(rx, p);
}

}  // namespace bkr
