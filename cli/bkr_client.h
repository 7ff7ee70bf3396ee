// BKR as a communications program drives it from the DOS prompt: BKR's
// requests (programs/client) made from the foreground, the busy query, and
// the foreground idling in DOS until the download has ended.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc98/clock.h"
#include "pc98/foreground.h"
#include "platform/types.h"

namespace cli {

class BkrClient {
public:
    explicit BkrClient(pc98::Foreground& fg) : fg_(fg) {}

    // A request to the resident copy: INT 2Fh with BKR's signature, DH =
    // `code`, DL = `dl`, and `text` with a NUL after it at DS:SI.
    platform::Regs Request(uint8_t code, std::string_view text = {}, uint8_t dl = 0);
    // The install check (request 1): whether BKR answers it.
    bool Installed();
    // The busy query (request 3): AL.
    uint8_t BusyQuery();
    // Idles until the busy query answers 0, at most `limit`. `each` (if
    // given) runs between the slices of the wait. False at the limit.
    bool IdleUntilDone(pc98::Nanos limit, void (*each)(void*) = nullptr, void* context = nullptr);

private:
    pc98::Foreground& fg_;
};

}  // namespace cli
