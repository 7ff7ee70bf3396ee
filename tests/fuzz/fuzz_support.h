// What the fuzz targets share: one copy of BKR installed on the fuzzing
// platform, put back to the moment after its installation for each input;
// the foreground that idles while the task runs; and a sender's side of the
// line played from the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "resident/1_image/resident_image.h"

namespace fuzzing {

// Splits the input into the sender's turns: after each turn the sender
// waits for BKR's answer (a short while at most) before it goes on.
inline constexpr uint8_t kTurnMark[] = {0xFF, 0xFE, 0xFD, 0xFC};

// How a run goes on once the input is used up.
enum class InputEnd {
    Leave,    // it ends there: what would follow is the receiver waiting
    TimeOut,  // the line stays quiet; the receiver's own time-outs run out
    HangUp,   // the far end hangs up
    Abort,    // the user asks for the abort (control request R)
};

// Most inputs leave at their end; a small share, picked by the input's own
// bytes so that a run can be repeated, goes on to the download's end.
InputEnd EndOf(const uint8_t* input, std::size_t size);

// The installed copy for one input: as it was right after its
// installation, with drive C: empty and `disk_free` bytes free on it. It is
// put back when the input is done, so that nothing of a run outlives it.
class FreshBkr {
public:
    explicit FreshBkr(uint32_t disk_free = 1u << 20);
    ~FreshBkr();
    FreshBkr(const FreshBkr&) = delete;
    FreshBkr& operator=(const FreshBkr&) = delete;

    bkr::ResidentImage& image();
};

// INT 2Fh with BKR's signature and DH = code; `text` at DS:SI.
void Request(uint8_t code, std::string_view text = {});

// Runs the download a start request began, with `input` as the sender's
// side of the line, until it ends, or until the input is used up if `end`
// says to leave there. Stops the fuzzer when an invariant breaks.
void RunDownload(bkr::ResidentImage& im, const uint8_t* input, std::size_t size, InputEnd end);

// Runs `body` as BKR's task in place of its task body (as a debugger would
// patch the task entry), on a quiet line, until it returns.
void RunAsTask(bkr::ResidentImage& im, void (*body)(bkr::ResidentImage& im, void* arg), void* arg);

// Whether DOS would read a drive or a folder into `name`.
bool NamesAFolder(std::string_view name);

// Stops the fuzzer with a message: a broken invariant.
[[noreturn]] void Broken(const char* what);

}  // namespace fuzzing
