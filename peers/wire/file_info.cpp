#include "peers/wire/file_info.h"

#include <algorithm>

namespace peers::wire {

namespace {

std::string Octal(uint64_t v) {
    std::string s;
    do {
        s.insert(s.begin(), static_cast<char>('0' + v % 8));
        v /= 8;
    } while (v > 0);
    return s;
}

}  // namespace

std::string FileInfo(std::string_view name, uint64_t size, std::optional<int64_t> mtime) {
    std::string info(name);
    info += '\0';
    info += std::to_string(size);
    // A time before 1970 is no time a DOS directory can hold.
    if (mtime) info += " " + Octal(static_cast<uint64_t>(std::max<int64_t>(*mtime, 0))) + " 100644";
    info += '\0';
    return info;
}

}  // namespace peers::wire
