// The end-of-download alert: the buzzer sounds while the whole text screen
// flashes once in reverse video.
#pragma once

namespace bkr {

void CompletionAlert();

}  // namespace bkr
