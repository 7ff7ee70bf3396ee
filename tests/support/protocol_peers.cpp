#include "tests/support/protocol_peers.h"

#include <cstdio>
#include <cstdlib>

#include "peers/quickvan_host.h"
#include "peers/xymodem_sender.h"
#include "peers/zmodem_sender.h"
#include "tests/support/download_session.h"

namespace testing_support {

namespace {
constexpr int64_t kSenderTime = 740000000;  // 1993-06-13 19:33:20 UTC
constexpr uint8_t kFill = 0x1A;
}  // namespace

std::vector<Offered> Files(const std::vector<std::size_t>& sizes, uint32_t seed, const std::string& prefix) {
    std::vector<Offered> files;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        files.push_back({prefix + std::to_string(i) + ".BIN",
                         Pattern(sizes[i], seed * 31 + static_cast<uint32_t>(i))});
    }
    return files;
}

std::unique_ptr<peers::Peer> MakeSender(char code, const std::vector<Offered>& files) {
    using pc98::kSecond;
    if (code == 'Z') {
        std::vector<peers::ZFile> z;
        for (const Offered& f : files) z.emplace_back(f.name, f.data, kSenderTime);
        peers::ZSenderOptions o;
        o.tries = 30;
        // As sz: a minute for an answer, longer than the receiver waits for
        // a header. A sender that repeated its ZEOF sooner would never let
        // that wait run out after a lost ZDATA header, since the receiver
        // ignores a ZEOF at another position than its own.
        o.timeout = 60 * kSecond;
        return std::make_unique<peers::ZmodemSender>(z, o);
    }
    if (code == 'V') {
        peers::QvHostConfig c;
        c.file.name = files.at(0).name;
        c.file.data = Bytes(files.at(0).data);
        c.file.date = "19930512";
        c.file.time = "134500";
        c.timeout = 20 * kSecond;
        c.retries = 30;
        return std::make_unique<peers::QuickVanHost>(c);
    }
    peers::XySenderConfig c;
    c.variant = code == 'X'   ? peers::XyVariant::Xmodem
                : code == 'K' ? peers::XyVariant::Xmodem1K
                              : peers::XyVariant::Ymodem;
    for (const Offered& f : files) {
        c.files.push_back({f.name, Bytes(f.data), kSenderTime});
        if (code != 'T') break;
    }
    c.end_batch = code == 'T';
    c.retries = 30;
    return std::make_unique<peers::XymodemSender>(c);
}

std::string RequestName(char code, const std::vector<Offered>& files) {
    return code == 'X' || code == 'K' ? files.at(0).name : "";
}

std::string StoredBytes(char code, const std::string& data) {
    if (code != 'X' && code != 'K') return data;
    const std::size_t block = code == 'X' ? 128 : 1024;
    std::string s = data;
    while (s.size() % block) s.push_back(static_cast<char>(kFill));
    return s;
}

std::string LogHead(char code, const Offered& file) {
    const bool named = code != 'X' && code != 'K';
    char head[32];
    std::snprintf(head, sizeof head, "%-12s%8zu", named ? file.name.c_str() : "X:YMODEM",
                  StoredBytes(code, file.data).size());
    return head;
}

::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                         << " were expected, first difference at " << i;
}

int ErrorField(const std::string& line) {
    const std::size_t at = line.find(" ER[");
    const std::size_t end = at == std::string::npos ? at : line.find(']', at);
    if (end == std::string::npos) return -2;
    const std::string field = line.substr(at + 4, end - at - 4);
    return field == "--" ? -1 : std::atoi(field.c_str());
}

}  // namespace testing_support
