// The damage one direction of a line does to the bytes it carries, drawn
// from a small generator of our own (splitmix64) and compared as integers,
// so that a seed gives the same damage on every machine and library.
#pragma once

#include <cstdint>

#include "pc98/cables/fault_plan.h"

namespace pc98::cables {

class SplitMix64 {
public:
    explicit SplitMix64(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    uint64_t state_;
};

// A probability as a threshold for one 64-bit draw.
class Odds {
public:
    explicit Odds(double p);
    bool never() const { return !always_ && threshold_ == 0; }
    bool Happen(SplitMix64& rng) const { return always_ || (threshold_ != 0 && rng.Next() < threshold_); }

private:
    uint64_t threshold_ = 0;
    bool always_ = false;
};

struct FaultCounts {
    uint64_t bytes = 0;        // bytes that came in to be damaged
    uint64_t bit_errors = 0;   // data bits flipped
    uint64_t dropped = 0;
    uint64_t inserted = 0;
    uint64_t duplicated = 0;
    uint64_t bursts = 0;
    uint64_t burst_bytes = 0;  // bytes damaged by bursts
};

class LineNoise {
public:
    static constexpr int kMaxOut = 3;  // an inserted byte, the byte, its duplicate

    LineNoise(const FaultPlan& plan, uint64_t seed);

    // Passes one byte over the line: what comes out at the far end, 0 to
    // kMaxOut bytes, goes to `out`; returns how many.
    int Pass(uint8_t byte, uint8_t* out);
    const FaultCounts& counts() const { return counts_; }

private:
    SplitMix64 rng_;
    Odds bit_error_;
    Odds drop_;
    Odds insert_;
    Odds duplicate_;
    Odds burst_;
    uint32_t burst_length_;
    uint32_t burst_left_ = 0;
    FaultCounts counts_;
};

}  // namespace pc98::cables
