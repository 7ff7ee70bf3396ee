// The file information a sender announces, in ZModem's ZFILE subpacket and
// YMODEM's block 0 alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace peers::wire {

// The name, NUL, the size in decimal; with a modification time (seconds
// since 1970 UTC) a blank, the time in octal, a blank and the mode 100644;
// then NUL.
std::string FileInfo(std::string_view name, uint64_t size, std::optional<int64_t> mtime);

}  // namespace peers::wire
