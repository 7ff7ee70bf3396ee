// A BKR machine installed with a download folder on C:, running ZModem
// downloads from an in-process sender on the internal channel. The DOS
// clock starts at a fixed date so that log lines can be compared.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kernel/resident_image.h"
#include "pc98/clock.h"
#include "peers/zmodem_sender.h"
#include "tests/support/bkr_fixture.h"

namespace testing_support {

class ZmodemSession {
public:
    static constexpr const char* kLogName = "DWLOG.BKR";

    // `folder` is made on C: and becomes the download path C:\<folder>.
    explicit ZmodemSession(const std::string& folder = "DL");

    BkrMachine& m() { return m_; }
    bkr::ResidentImage& image() { return *m_.Resident(); }
    // The host path of a DOS name in the download folder, and of the folder.
    std::string Path(const std::string& dos_name) const;
    const std::string& folder() const { return folder_path_; }

    // One download from `sender`: waits until BKR is no longer busy and the
    // sender has stopped. `each` runs between the slices of the wait.
    // False if either did not happen within `limit` of virtual time.
    bool Download(peers::ZmodemSender& sender, pc98::Nanos limit = 600 * pc98::kSecond,
                  std::function<void()> each = {});

    // The log's lines, without their CR LF.
    std::vector<std::string> LogLines() const;
    // Every file on C: outside the download folder, as paths from C:'s root.
    std::vector<std::string> FilesOutsideFolder() const;

    // Seconds since 1970 in local time of the DOS clock's start.
    static int64_t LocalSeconds(int year, unsigned month, unsigned day, int hour, int minute,
                                int second);

private:
    BkrMachine m_;
    std::string folder_path_;
};

// The host file's modification time, in Unix seconds.
int64_t ModificationTime(const std::string& path);

}  // namespace testing_support
