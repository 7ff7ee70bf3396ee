// The serial port driver: one RS-232C channel for the length of a download.
// Bytes arrive by interrupt into the LineRing; RTS holds the sender back when
// the ring fills; reads wait in yields of the background task.
#pragma once

#include <cstdint>

#include "platform/types.h"
#include "resident/1_image/line_codes.h"  // the reads return a byte or kTimeout
#include "resident/3_line/line_engine.h"

namespace bkr {

// 8251A command bytes.
inline constexpr uint8_t kCommandNormal = 0x37;    // Tx on, DTR, Rx on, error reset, RTS on
inline constexpr uint8_t kCommandFlowHeld = 0x17;  // the same with RTS off
inline constexpr uint8_t kCommandReset = 0x40;     // internal reset: a mode byte follows
// Three of these before the internal reset reach the command state from
// wherever the chip was: they fill a pending mode and its two sync
// characters (Intel 8251A datasheet, its initialization note).
inline constexpr uint8_t kCommandDummy = 0x00;
inline constexpr int kDummyCommands = 3;
inline constexpr uint8_t kModeAsync8N1x16 = 0x4E;  // async, x16, 8 bits, no parity, 1 stop
// 8251A status bits.
inline constexpr uint8_t kStatusTxReady = 0x01;
inline constexpr uint8_t kStatusErrors = 0x38;     // parity, overrun, framing
// Interrupt control of the internal channel: bit set/reset bytes to the
// system 8255 for its port C bits 0 (receive), 1 and 2 (transmitter).
inline constexpr uint8_t kReceiveInterruptOff = 0x00;
inline constexpr uint8_t kReceiveInterruptOn = 0x01;
inline constexpr uint8_t kTxEmptyInterruptOff = 0x02;
inline constexpr uint8_t kTxReadyInterruptOff = 0x04;
// An extension board's interrupt control is a mask register with the same
// bits, written whole: receive on and the transmitter's off, or all off
// (which is the same byte as kReceiveInterruptOff).
inline constexpr uint8_t kMaskReceiveOnly = 0x01;
inline constexpr uint8_t kMaskAllOff = 0x00;
// Signal inputs, low when on: carrier detect, clear to send.
inline constexpr uint8_t kSignalCarrierLow = 0x20;
inline constexpr uint8_t kSignalClearToSendLow = 0x40;

// Waits counted in yields.
inline constexpr uint16_t kReadYields = 100;
inline constexpr uint16_t kReadShortYields = 10;
inline constexpr uint16_t kReadLongYields = 200;

void OpenLine(const LineEngine& e);
void CloseLine(const LineEngine& e);
// Hands the byte to the transmitter. While CTS is off it waits in yields,
// and gives up (noting why, and dropping this byte and the later ones that
// the transmitter does not take at once) at the abort chord, when a
// carrier that was seen is gone, or after kReadYields yields.
void SendByte(const LineEngine& e, uint8_t byte);
// A send has given up in this download.
bool SendBlocked(const LineEngine& e);
uint16_t ReadByteTimed(const LineEngine& e, uint16_t yields);
uint16_t ReadByte(const LineEngine& e);
uint16_t ReadByteShort(const LineEngine& e);
uint16_t ReadByteLong(const LineEngine& e);
bool DataPending(const LineEngine& e);
uint8_t TakeByte(const LineEngine& e);
void PurgeLine(const LineEngine& e);
bool CarrierPresent(const LineEngine& e);
// The carrier was there during this download and is gone.
bool CarrierLost(const LineEngine& e);
// A download is asked for while the line is connected: a carrier seen now
// that is gone when the task starts is a far end that has already hung up.
void WatchCarrier(const LineEngine& e);
bool AbortRequested(const LineEngine& e);

// Port operations of the selected channel, each after the I/O delay.
void WriteCommand(const LineEngine& e, uint8_t value);
void WriteData(const LineEngine& e, uint8_t value);
void WriteIrqControl(const LineEngine& e, uint8_t value);
uint8_t ReadStatus(const LineEngine& e);
uint8_t ReadData(const LineEngine& e);
uint8_t ReadSignals(const LineEngine& e);

}  // namespace bkr
