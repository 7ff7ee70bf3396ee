// The names of received files: what of a sender's name is kept, which
// names a download may write under, and the full DOS name in the download
// folder.
#pragma once

#include "kernel/pstring.h"

namespace bkr {

struct ResidentImage;

inline constexpr char kLogFileName[] = "DWLOG.BKR";

// Drops everything up to the last ":", "\" or "/" (a Shift-JIS trail byte
// is no separator).
void StripDirectories(PString& name);
// A name the download may write under: not empty, ".", "..", nor the log.
bool IsSafeFileName(const PString& name);
// The download folder followed by `name`.
PString FullName(const ResidentImage& im, const PString& name);

}  // namespace bkr
