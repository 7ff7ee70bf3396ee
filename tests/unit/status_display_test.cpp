// The status line as the host shows it: the simulated screen's JIS cells
// back to text.
#include <gtest/gtest.h>

#include "app/status_display.h"
#include "kernel/resident_image.h"
#include "line/status_line.h"
#include "tests/support/bkr_fixture.h"

namespace {

TEST(StatusDisplay, CellsDecodeToTheTextTheResidentProgramDrew) {
    testing_support::BkrMachine m;
    m.Run("BKR C:\\");
    bkr::ResidentImage& im = *m.Resident();
    bkr::ResetStatusLine(im);
    bkr::PString name;
    name.Assign("\x8A\xBF\x8E\x9A\xB1.TXT    ");  // 漢字ｱ.TXT
    bkr::ShowFileName(im, name);
    bkr::ShowReceivedSize(im, 1000);
    bkr::ShowFileSize(im, 128 * 100);
    bkr::ShowFrameName(im, 10);
    uint8_t attribute = 0;
    EXPECT_EQ(app::StatusLineText(m.machine(), &attribute), "漢字ｱ.TXT         8/   100 ZData");
    EXPECT_EQ(attribute, bkr::kStatusAttribute);
}

}  // namespace
