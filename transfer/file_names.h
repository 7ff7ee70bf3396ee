// The names of received files: what of a sender's name is kept, which
// names a download may write under, and the full DOS name in the download
// folder.
#pragma once

#include "kernel/pstring.h"

namespace bkr {

struct ResidentImage;

inline constexpr char kLogFileName[] = "DWLOG.BKR";
// The longest download path, its final backslash included: an 8.3 name
// after it still fits in the 79 characters of a DOS name.
inline constexpr int kMaxDownloadPath = 66;

// Whether the bytes end in a backslash of their own, not in the trail
// byte 5Ch of a double-byte character.
bool EndsInBackslash(const uint8_t* bytes, int length);
// Whether the bytes, with the backslash they may still need, are short
// enough for a download path.
bool FitsAsDownloadPath(const uint8_t* bytes, int length);
// Appends the final backslash if the path has none.
void EndWithBackslash(PString& path);

// Drops everything up to the last ":", "\" or "/" (a Shift-JIS trail byte
// is no separator).
void StripDirectories(PString& name);
// A name the download may write under: not empty, ".", "..", nor the log.
bool IsSafeFileName(const PString& name);
// The download folder followed by `name`.
PString FullName(const ResidentImage& im, const PString& name);

}  // namespace bkr
