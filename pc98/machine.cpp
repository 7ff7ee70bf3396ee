#include "pc98/machine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "pc98/bios.h"
#include "pc98/system_board.h"
#include "pc98/x86/guest_fault.h"
#include "platform/context.h"

namespace pc98 {

namespace {

// IRQ 1 (keyboard) open as the BIOS leaves it; IRQ 3 and 5 open when the
// extension boards are there, as their drivers leave them.
uint8_t InitialMask(bool extension_boards) {
    uint8_t mask = 0xFF & ~0x02;
    if (extension_boards) mask &= static_cast<uint8_t>(~((1u << 3) | (1u << 5)));
    return mask;
}
}  // namespace

Machine::Machine(const MachineConfig& config)
    : config_(config),
      pic_(InitialMask(config.extension_boards)),
      ppi_(*this) {
    previous_current_ = current_;
    current_ = this;

    channels_.push_back(std::make_unique<SerialChannel>(SerialChannel::kInternal, clock_, pic_));
    channels_.push_back(std::make_unique<SerialChannel>(SerialChannel::kExtension1, clock_, pic_));
    channels_.push_back(std::make_unique<SerialChannel>(SerialChannel::kExtension2, clock_, pic_));
    for (auto& c : channels_) {
        c->SetBitRate(config_.bit_rate);
        c->SetTrace([](void* m, const char* line) { static_cast<Machine*>(m)->Trace(line); }, this);
    }
    ppi_.Preset(board::kSystemPpiMode, 0, 0, board::kSystemPpiPortCAtBoot);

    pic_.MapPorts(bus_);
    ppi_.MapPorts(bus_, board::kSystemPpiPortA, board::kSystemPpiStrideBits);
    vsync_.MapPorts(bus_);
    keyboard_.MapPorts(bus_);
    channels_[0]->MapPorts(bus_);
    if (config_.extension_boards) {
        channels_[1]->MapPorts(bus_);
        channels_[2]->MapPorts(bus_);
    }

    entries_.AttachCore(&x86_);
    native_.AttachCore(&x86_);
    x86_.SetProcessor(config_.processor);
    native_.set_flags(0x0202);  // IF set at the DOS prompt
    InstallBios(*this);
    dos_ = std::make_unique<dos::Dos>(*this);

    pacer_.Start();
    platform::SetSwitchObserver(&Machine::OnSwitch);
}

Machine::~Machine() {
    dos_.reset();
    for (auto& c : channels_) c->Plug(nullptr);
    platform::SetSwitchObserver(previous_current_ ? &Machine::OnSwitch : nullptr);
    current_ = previous_current_;
}

void Machine::NoMachine() {
    std::fprintf(stderr, "bkr98: a platform operation ran without a machine\n");
    std::abort();
}

uint8_t Machine::Input(Ppi8255::Port port) {
    if (port == Ppi8255::kPortA) return board::kDipSwitch2;
    return static_cast<uint8_t>(board::kPortBOthers | (channels_[0]->SignalInputs() & board::kPortBSignals));
}

void Machine::Output(Ppi8255::Port port, uint8_t value) {
    if (port != Ppi8255::kPortC) return;
    channels_[0]->SetInterruptEnables(value & board::kPortCInterruptEnables);
    buzzer_.Set((value & board::kPortCBuzzerOff) == 0);
}

void Machine::CountVsync() {
    ++vsync_delivered_;
    ++ticks_since_switch_;
    if (config_.trace) Trace("vsync");
}

void Machine::DeliverInterrupts() {
    while (pic_.pending() && native_.interrupts_enabled()) {
        platform::Regs r{};
        native_.Interrupt(AcknowledgeInterrupt(), r);
    }
}

void Machine::TestAccess::AtBoundary(uint64_t n, void (*fn)(void*), void* context) {
    m_.test_boundaries_left_ = n;
    m_.test_fn_ = fn;
    m_.test_context_ = context;
    m_.clock_.Watch(n != 0);
}

void Machine::CountTestBoundary() {
    if (--test_boundaries_left_ != 0) return;
    clock_.Watch(false);
    auto fn = test_fn_;
    test_fn_ = nullptr;
    if (fn) fn(test_context_);
}

void Machine::IdleStep(Nanos deadline) {
    // An interrupt that became pending while interrupts were off is taken
    // before time moves on, as the next instruction would take it.
    Boundary();
    pacer_.AdvanceTowards(std::min(clock_.next_due(), deadline));
    Boundary();
}

void Machine::Halt() {
    if (!native_.interrupts_enabled()) throw x86::GuestFault("HLT with interrupts disabled");
    const uint64_t before = interrupts_taken_;
    for (;;) {
        Boundary();
        if (interrupts_taken_ != before) return;
        if (clock_.next_due() == kNever) throw x86::GuestFault("HLT with nothing left to wake it");
        pacer_.AdvanceTowards(clock_.next_due());
    }
}

void Machine::WaitForEvent() {
    pacer_.AdvanceTowards(clock_.next_due());
    if (clock_.Due()) clock_.RunDue();
}

void Machine::BusyFor(Nanos duration) {
    const Nanos end = clock_.now() + duration;
    while (clock_.now() < end) IdleStep(end);
}

bool Machine::Plug(int channel, Cable* cable, std::string& error) {
    if (channel < 0 || channel > 2 || (channel > 0 && !config_.extension_boards)) {
        error = "no such channel";
        return false;
    }
    if (cable && cable->RealTime() && !pacer_.paced()) {
        error = "a cable to the outside world needs paced time";
        return false;
    }
    channels_[static_cast<std::size_t>(channel)]->Plug(cable);
    pacer_.Plugged(channel);
    return true;
}

void Machine::Trace(const char* what) {
    if (!config_.trace) return;
    std::fprintf(config_.trace, "[%12.6f] %s\n", static_cast<double>(clock_.now()) / kSecond, what);
}

void Machine::OnSwitch(const char* from, const char* to) {
    if (!current_) return;
    if (std::strcmp(from, "task") != 0 && std::strcmp(to, "task") != 0) return;
    current_->TraceTaskSwitch(std::strcmp(to, "task") == 0);
}

void Machine::TraceTaskSwitch(bool to_task) {
    if (!config_.trace) return;
    char line[128];
    const auto ticks = static_cast<unsigned long long>(ticks_since_switch_);
    if (to_task) {
        std::snprintf(line, sizeof line, "the task gets the processor (%llu vsync ticks since it gave it back)",
                      ticks);
    } else {
        std::snprintf(line, sizeof line, "the task gives the processor back (%llu vsync ticks while it ran)",
                      ticks);
    }
    ticks_since_switch_ = 0;
    Trace(line);
}

}  // namespace pc98
