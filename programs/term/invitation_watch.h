// Watches the bytes from the line for a ZModem sender's invitation:
// ZRQINIT as a hex header, "**", ZDLE, "B", then its type 00. Bytes that
// could begin one are held back from the screen until they cannot.
#pragma once

#include <cstdint>

namespace programs {

class InvitationWatch {
public:
    static constexpr int kLength = 6;

    // Feeds one byte; what is certain not to be part of an invitation goes
    // to `out` (at most kLength bytes), its count to `count`. True when the
    // invitation is complete.
    bool Feed(uint8_t byte, uint8_t* out, int& count);
    // What is held, given up as text.
    int Release(uint8_t* out);
    void Forget() { held_ = 0; }
    bool holding() const { return held_ > 0; }

private:
    uint8_t bytes_[kLength] = {};
    int held_ = 0;
};

}  // namespace programs
