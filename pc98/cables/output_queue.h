// What the 8251 has sent that the descriptor has not taken yet. Writes never
// block; what a descriptor does not take now is written on the next call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc98::cables {

class OutputQueue {
public:
    void Push(uint8_t byte) { bytes_.push_back(byte); }
    // Writes as much as `fd` takes now (send() without SIGPIPE for a
    // socket). False if the descriptor failed; what it holds stays queued.
    bool WriteTo(int fd, bool socket);
    bool empty() const { return head_ == bytes_.size(); }
    std::size_t size() const { return bytes_.size() - head_; }
    void Clear();

private:
    std::vector<uint8_t> bytes_;
    std::size_t head_ = 0;
};

}  // namespace pc98::cables
