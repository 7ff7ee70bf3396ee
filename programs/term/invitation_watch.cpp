#include "programs/term/invitation_watch.h"

#include "resident/1_image/line_codes.h"

namespace programs {

namespace {

// A hex header's opening, then its type, ZRQINIT, as two hex digits.
constexpr uint8_t kInvitation[InvitationWatch::kLength] = {bkr::ZPAD, bkr::ZPAD, bkr::ZDLE, bkr::ZHEX, '0', '0'};

bool BeginsInvitation(const uint8_t* bytes, int n) {
    for (int i = 0; i < n; ++i) {
        if (bytes[i] != kInvitation[i]) return false;
    }
    return true;
}

}  // namespace

bool InvitationWatch::Feed(uint8_t byte, uint8_t* out, int& count) {
    count = 0;
    bytes_[held_++] = byte;
    // Drop from the front what cannot begin an invitation.
    int from = 0;
    while (from < held_ && !BeginsInvitation(bytes_ + from, held_ - from)) out[count++] = bytes_[from++];
    for (int i = from; i < held_; ++i) bytes_[i - from] = bytes_[i];
    held_ -= from;
    if (held_ < kLength) return false;
    held_ = 0;
    return true;
}

int InvitationWatch::Release(uint8_t* out) {
    const int n = held_;
    for (int i = 0; i < n; ++i) out[i] = bytes_[i];
    held_ = 0;
    return n;
}

}  // namespace programs
