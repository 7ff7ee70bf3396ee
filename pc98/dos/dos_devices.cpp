#include "pc98/dos/dos_devices.h"

namespace pc98::dos {

int DeviceEntry(std::string_view canonical_name) {
    struct Device {
        std::string_view name;
        int entry;
    };
    static constexpr Device kDevices[] = {
        {"CON", kConsoleEntry},  {"AUX", kAuxEntry},     {"COM1", kAuxEntry},     {"COM2", kAuxEntry},
        {"COM3", kAuxEntry},     {"COM4", kAuxEntry},    {"PRN", kPrinterEntry},  {"LPT1", kPrinterEntry},
        {"LPT2", kPrinterEntry}, {"LPT3", kPrinterEntry}, {"NUL", kNullEntry},    {"CLOCK$", kNullEntry},
    };
    // The extension does not matter, nor does a trail byte: no device name
    // holds a double-byte character, so the first dot ends the name.
    const std::string_view base = canonical_name.substr(0, canonical_name.find('.'));
    for (const Device& d : kDevices) {
        if (base == d.name) return d.entry;
    }
    return -1;
}

}  // namespace pc98::dos
