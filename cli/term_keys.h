// What the user types at the host's terminal during `bkr98 term`, typed on
// the machine's keyboard, for TERM to read from the keyboard BIOS: each
// character of the host's UTF-8 as the Shift-JIS a PC-9801 has for it
// (bytes that are no UTF-8 go on as they are; a character Shift-JIS does
// not have is not typed), pressed as the keys that give it, make and
// break, SHIFT, CTRL or the KANA lock held as it needs. A double-byte
// character, which no key gives, goes into the key buffer as an input
// method (a FEP) hands over what it converted: a byte a key. Keys go only
// as the BIOS's buffer has room for them, so that a burst typed at once is
// not lost.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace pc98 {
class Machine;
}

namespace cli {

class TermKeys {
public:
    void Feed(std::string_view typed);
    // Types on `machine`'s keyboard what its key buffer has room for.
    void Type(pc98::Machine& machine);
    bool empty() const { return sjis_.empty() && utf8_.empty(); }

private:
    void Key(uint8_t b);
    void Emit(std::string_view sjis);
    void FlushUtf8();

    std::deque<uint8_t> sjis_;  // to type
    std::string utf8_;          // a character still coming
    int utf8_missing_ = 0;      // its bytes still to come
};

}  // namespace cli
