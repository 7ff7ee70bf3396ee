// What the fuzz targets share: a download by BKR whose sender's side of the
// line is the fuzzer's input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

struct DownloadCheck {
    bool ended = false;          // the busy query fell to 0 within the limit
    bool outcome_recorded = false;
    bool names_safe = true;      // every file in the download folder has a DOS name
};

// Installs BKR on a fresh machine with C: on a fresh folder, puts `input`
// on the line towards it, starts a download with `request` (and `name` for
// X and K) and waits until it ends.
DownloadCheck RunDownload(const uint8_t* input, std::size_t size, char request,
                          const std::string& name = "");

// Stops the fuzzer with a message: a broken invariant.
[[noreturn]] void Broken(const char* what);

}  // namespace fuzzing
