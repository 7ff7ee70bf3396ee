#include "peers/in_process_cable.h"

#include <algorithm>

namespace peers {

namespace {
constexpr std::size_t kPeerStack = 512 * 1024;
}

InProcessCable::InProcessCable(Peer& peer, std::size_t in_flight)
    : peer_(peer), capacity_(std::max<std::size_t>(in_flight, 1)), low_water_(capacity_ / 2),
      to_receiver_(capacity_), stack_(kPeerStack) {
    peer_context_.set_label("peer");
    machine_context_.set_label("line");
}

InProcessCable::~InProcessCable() = default;

void InProcessCable::Plug(pc98::CablePort& port) {
    Cable::Plug(port);
    if (!started_) {
        started_ = true;
        platform::PrepareContext(peer_context_, stack_, &InProcessCable::Entry, this);
        waiting_ = Waiting::Time;
        port.WakeAt(port.clock().now());
    }
}

void InProcessCable::Entry(void* p) {
    auto* self = static_cast<InProcessCable*>(p);
    self->peer_.Run(*self);
    self->finished_ = true;
    self->running_ = false;
    self->waiting_ = Waiting::Nothing;
    if (self->port_) self->port_->CarrierChanged();
    platform::LeaveContext(self->peer_context_, self->machine_context_);
}

void InProcessCable::Resume() {
    if (finished_ || running_) return;
    running_ = true;
    waiting_ = Waiting::Nothing;
    platform::SwitchContext(machine_context_, peer_context_);
}

void InProcessCable::WaitFor(Waiting what, Nanos until) {
    waiting_ = what;
    if (until != pc98::kNever) port_->WakeAt(until);
    running_ = false;
    platform::SwitchContext(peer_context_, machine_context_);
}

void InProcessCable::Wake() {
    if (waiting_ != Waiting::Nothing) Resume();
}

bool InProcessCable::Receive(uint8_t& byte) {
    if (to_receiver_count_ == 0 || hung_up_) return false;
    byte = to_receiver_[to_receiver_head_];
    to_receiver_head_ = to_receiver_head_ + 1 == capacity_ ? 0 : to_receiver_head_ + 1;
    --to_receiver_count_;
    if (waiting_ == Waiting::Room && to_receiver_count_ <= low_water_)
        port_->WakeAt(port_->clock().now());
    if (to_receiver_count_ == 0 && finished_ && port_) port_->CarrierChanged();
    return true;
}

void InProcessCable::Transmit(uint8_t byte) {
    if (hung_up_) return;
    from_receiver_.push_back(byte);
    if (waiting_ == Waiting::Input) port_->WakeAt(port_->clock().now());
}

bool InProcessCable::Carrier() const {
    return !hung_up_ && (!finished_ || to_receiver_count_ != 0);
}

void InProcessCable::Close() {
    if (hung_up_) return;
    hung_up_ = true;
    to_receiver_count_ = 0;
    if (port_) port_->CarrierChanged();
    // The peer hears nothing more: its reads fail and its waits end at
    // once, so it runs to its end now, and nothing it holds is left on a
    // stack that is never resumed.
    if (started_ && !running_) Resume();
}

int InProcessCable::Read(Nanos timeout) {
    const Nanos deadline = Now() + timeout;
    for (;;) {
        if (hung_up_) return -1;
        if (!from_receiver_.empty()) {
            const uint8_t b = from_receiver_.front();
            from_receiver_.pop_front();
            return b;
        }
        if (Now() >= deadline) return -1;
        WaitFor(Waiting::Input, deadline);
    }
}

void InProcessCable::Write(const uint8_t* data, std::size_t n) {
    if (hung_up_) return;
    for (std::size_t i = 0; i < n; ++i) {
        while (to_receiver_count_ == capacity_) WaitFor(Waiting::Room, pc98::kNever);
        if (hung_up_) return;
        const std::size_t tail = to_receiver_head_ + to_receiver_count_;
        to_receiver_[tail < capacity_ ? tail : tail - capacity_] = data[i];
        if (++to_receiver_count_ == 1) port_->DataAvailable();
    }
}

void InProcessCable::FlushOutput() { to_receiver_count_ = 0; }

Nanos InProcessCable::Now() const { return port_->clock().now(); }

void InProcessCable::Sleep(Nanos d) {
    const Nanos until = Now() + d;
    while (Now() < until && !hung_up_) WaitFor(Waiting::Time, until);
}

}  // namespace peers
