// Captures what the installed lrzsz `sz -b` puts on the line for one file,
// by playing a minimal receiver at it: ZRINIT, ZRPOS 0, ZRINIT, ZFIN.
#pragma once

#include <string>

namespace testing_support {

// The bytes sz sent, or "" if sz is not installed or did not answer.
std::string CaptureSzBinary(const std::string& file, const std::string& extra_options = "");

}  // namespace testing_support
