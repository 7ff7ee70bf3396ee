#include "programs/client/bkr_request.h"

#include "platform/cpu.h"
#include "resident/8_program/startup.h"

namespace programs {

platform::Regs BkrRequest(uint8_t code, platform::FarPtr text, uint8_t dl) {
    platform::Regs r{};
    r.ax = bkr::kSignatureAx;
    r.bx = bkr::kSignatureBx;
    r.set_dh(code);
    r.set_dl(dl);
    r.ds = text.segment;
    r.si = text.offset;
    return r;
}

platform::Regs AskBkr(uint8_t code, platform::FarPtr text, uint8_t dl) {
    platform::Regs r = BkrRequest(code, text, dl);
    platform::SoftwareInterrupt(kBkrInterrupt, r);
    return r;
}

bool AnswersInstalled(const platform::Regs& answer) {
    return answer.ax == bkr::kInstalledAx && answer.bx == bkr::kInstalledBx;
}

bool BkrInstalled() { return AnswersInstalled(AskBkr(kInstallCheck, {})); }

}  // namespace programs
