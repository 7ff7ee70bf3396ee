/*
 * Builds the exception that ends a run, putting the far address before the cause so that what()
 * tells both.
 */
#include "pc98/x86/guest_fault.h"

#include <cstdio>

namespace pc98::x86 {

namespace {
std::string At(platform::FarPtr at) {
    char text[48];
    std::snprintf(text, sizeof text, "the processor stopped at %04X:%04X: ", at.segment, at.offset);
    return text;
}
}  // namespace

GuestFault::GuestFault(platform::FarPtr at, const std::string& cause) : std::runtime_error(At(at) + cause) {}

}  // namespace pc98::x86
