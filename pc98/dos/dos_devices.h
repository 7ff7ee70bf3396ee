// The character devices MS-DOS opens in place of a file of the same name:
// in any folder and whatever the extension, "AUX.C" is the serial port and
// "CON" the screen. Each has an entry of its own in the system file table.
#pragma once

#include <string_view>

namespace pc98::dos {

inline constexpr int kConsoleEntry = 0;
inline constexpr int kAuxEntry = 1;
inline constexpr int kPrinterEntry = 2;
inline constexpr int kNullEntry = 3;  // NUL, and the clock: what is written vanishes
inline constexpr int kDeviceEntries = 4;

// The system file table entry of the device a canonical 8.3 name opens,
// or -1 if it names a file.
int DeviceEntry(std::string_view canonical_name);

}  // namespace pc98::dos
