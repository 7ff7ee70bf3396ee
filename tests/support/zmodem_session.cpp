#include "tests/support/zmodem_session.h"

#include <sys/stat.h>

#include <filesystem>

#include "pc98/dos/dos_clock.h"
#include "pc98/dos/dos_names.h"
#include "pc98/machine.h"
#include "peers/in_process_cable.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

namespace {
constexpr pc98::Nanos kSenderGrace = 400 * pc98::kSecond;

void RunEach(void* context) { (*static_cast<std::function<void()>*>(context))(); }
}  // namespace

ZmodemSession::ZmodemSession(const std::string& folder)
    : folder_path_(m_.drive_c() + "/" + folder) {
    std::filesystem::create_directories(folder_path_);
    m_.machine().dos().clock().Set(LocalSeconds(1993, 6, 14, 4, 33, 20));
    m_.Run("BKR C:\\" + folder);
}

int64_t ZmodemSession::LocalSeconds(int year, unsigned month, unsigned day, int hour, int minute,
                                    int second) {
    return pc98::dos::DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

std::string ZmodemSession::Path(const std::string& dos_name) const {
    return folder_path_ + "/" + pc98::dos::HostNameOf(dos_name);
}

bool ZmodemSession::Download(peers::ZmodemSender& sender, pc98::Nanos limit,
                             std::function<void()> each) {
    peers::InProcessCable cable(sender);
    std::string error;
    if (!m_.machine().Plug(0, &cable, error)) return false;
    m_.Request('Z');
    bool done = each ? m_.fg().IdleUntilDone(limit, &RunEach, &each) : m_.fg().IdleUntilDone(limit);
    // The sender may still wait for an answer that never comes; its own
    // time-outs end it.
    const pc98::Nanos until = m_.machine().now() + kSenderGrace;
    while (!cable.finished() && m_.machine().now() < until) m_.fg().Idle(100 * pc98::kMillisecond);
    done = done && cable.finished();
    m_.machine().Plug(0, nullptr, error);
    return done;
}

std::vector<std::string> ZmodemSession::LogLines() const {
    const std::string text = ReadFile(Path(kLogName));
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string> ZmodemSession::FilesOutsideFolder() const {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    const fs::path root(m_.drive_c());
    const fs::path folder(folder_path_);
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_directory()) continue;
        if (e.path().parent_path() == folder) continue;
        out.push_back(fs::relative(e.path(), root).string());
    }
    return out;
}

int64_t ModificationTime(const std::string& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_mtime);
}

}  // namespace testing_support
