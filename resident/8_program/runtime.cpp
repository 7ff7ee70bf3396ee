#include "resident/8_program/runtime.h"

#include "platform/cpu.h"
#include "platform/dos.h"
#include "resident/1_image/resident_image.h"
#include "resident/1_image/vectors.h"
#include "resident/8_program/texts.h"

namespace bkr {

namespace {
constexpr uint8_t kDivideErrorVector = 0x00;
constexpr uint8_t kOverlayVector = 0x3F;
}  // namespace

void RuntimeStart(ResidentImage& im) {
    RuntimeState& rt = im.Kernel.Runtime;
    platform::DisableInterrupts();
    TakeOverVector(kDivideErrorVector, im.Kernel.Entries.DivideError, rt.SavedInt00);
    TakeOverVector(kOverlayVector, im.Kernel.Entries.OverlayManager, rt.SavedInt3F);
    platform::EnableInterrupts();
}

void RuntimeRestoreVectors(ResidentImage& im) {
    platform::DisableInterrupts();
    WriteVector(kDivideErrorVector, im.Kernel.Runtime.SavedInt00);
    WriteVector(kOverlayVector, im.Kernel.Runtime.SavedInt3F);
    platform::EnableInterrupts();
}

void RuntimeExit(ResidentImage& im, uint8_t exit_code) {
    RuntimeRestoreVectors(im);
    platform::DosExit(exit_code);
}

}  // namespace bkr
