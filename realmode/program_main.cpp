// The main of a real-mode program that runs as the machine runs its native
// form: its descriptor's image, on the heap, then its main. The build names
// the descriptor (BKR_DOS_PROGRAM) and the header that declares it
// (BKR_DOS_PROGRAM_HEADER) for each program it compiles this file for.
#include <cstdint>

#include "platform/dos.h"
#include "realmode/segments.h"
#include BKR_DOS_PROGRAM_HEADER

namespace {
// A heap too small for the image is a fault of the build, which sizes it.
constexpr uint8_t kNoImageExitCode = 255;
}  // namespace

extern "C" [[noreturn]] void RealModeMain(uint16_t psp) {
    const platform::ProgramDescriptor& program = BKR_DOS_PROGRAM;
    void* image = program.create_image();
    if (image) program.main(image, platform::RealModeStart(psp));
    platform::DosExit(image ? 0 : kNoImageExitCode);  // a main that returned without DosExit
    __builtin_unreachable();
}
