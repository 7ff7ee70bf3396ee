#include "cli/bkr_client.h"

#include <algorithm>

#include "pc98/machine.h"
#include "programs/client/bkr_request.h"

namespace cli {

namespace {
// How often a waiting communications program asks whether it is done.
constexpr pc98::Nanos kPollSlice = 50 * pc98::kMillisecond;
}  // namespace

platform::Regs BkrClient::Request(uint8_t code, std::string_view text, uint8_t dl) {
    platform::Regs r = programs::BkrRequest(code, fg_.PutString(text), dl);
    return fg_.Interrupt(programs::kBkrInterrupt, r);
}

bool BkrClient::Installed() { return programs::AnswersInstalled(Request(programs::kInstallCheck)); }

uint8_t BkrClient::BusyQuery() { return Request(programs::kBusyQuery).al(); }

bool BkrClient::IdleUntilDone(pc98::Nanos limit, void (*each)(void*), void* context) {
    pc98::Machine& m = fg_.machine();
    const pc98::Nanos end = m.now() + limit;
    while (BusyQuery() != 0) {
        if (m.now() >= end) return false;
        fg_.Idle(std::min(end - m.now(), kPollSlice));
        if (each) each(context);
    }
    return true;
}

}  // namespace cli
