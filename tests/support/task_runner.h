// Runs a piece of the resident program as BKR's background task, through
// the real scheduler: the test's function takes the place of the task body
// (as a debugger would patch the task entry), so it yields, waits and is
// resumed exactly as the download code is.
#pragma once

#include <functional>

#include "pc98/clock.h"
#include "resident/1_image/resident_image.h"
#include "tests/support/bkr_fixture.h"

namespace testing_support {

// Runs `body` as the task of the resident copy in `m` and idles until it
// has ended (at most `limit` of virtual time). The line is opened before
// and closed after, as the task body does. False at the limit.
bool RunAsTask(BkrMachine& m, const std::function<void(bkr::ResidentImage&)>& body,
               pc98::Nanos limit = 10 * 60 * pc98::kSecond);

}  // namespace testing_support
