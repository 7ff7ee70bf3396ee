#include "pc98/cables/line_noise.h"

namespace pc98::cables {

Odds::Odds(double p) {
    if (p >= 1) {
        always_ = true;
    } else if (p > 0) {
        threshold_ = static_cast<uint64_t>(p * 18446744073709551616.0);  // p * 2^64
    }
}

LineNoise::LineNoise(const FaultPlan& plan, uint64_t seed)
    : rng_(seed),
      bit_error_(plan.bit_error_rate),
      drop_(plan.drop_rate),
      insert_(plan.insert_rate),
      duplicate_(plan.duplicate_rate),
      burst_(plan.burst_length > 0 ? plan.burst_rate : 0),
      burst_length_(plan.burst_length) {}

int LineNoise::Pass(uint8_t byte, uint8_t* out) {
    ++counts_.bytes;
    if (drop_.Happen(rng_)) {
        ++counts_.dropped;
        return 0;
    }
    if (burst_left_ == 0 && burst_.Happen(rng_)) {
        ++counts_.bursts;
        burst_left_ = burst_length_;
    }
    if (burst_left_ > 0) {
        --burst_left_;
        ++counts_.burst_bytes;
        byte ^= static_cast<uint8_t>(1 + rng_.Next() % 255);  // never the byte it was
    }
    if (!bit_error_.never()) {
        for (int bit = 0; bit < 8; ++bit) {
            if (bit_error_.Happen(rng_)) {
                byte ^= static_cast<uint8_t>(1u << bit);
                ++counts_.bit_errors;
            }
        }
    }
    int n = 0;
    if (insert_.Happen(rng_)) {
        out[n++] = static_cast<uint8_t>(rng_.Next());
        ++counts_.inserted;
    }
    out[n++] = byte;
    if (duplicate_.Happen(rng_)) {
        out[n++] = byte;
        ++counts_.duplicated;
    }
    return n;
}

}  // namespace pc98::cables
