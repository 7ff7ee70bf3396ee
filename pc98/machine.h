// The simulated PC-9801 with MS-DOS: memory, processor, I/O bus and devices,
// BIOS, DOS and virtual time, which its Pacer holds to the wall clock when
// paced. The platform operations (host/) act on the current machine.
//
// Interrupts are delivered at platform-call boundaries: every platform call
// first runs the events that are due, then takes a pending interrupt if the
// interrupt flag is set and the 8259 lets it through. x86 code on the core
// takes them between its instructions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "pc98/buzzer.h"
#include "pc98/clock.h"
#include "pc98/crtc_vsync.h"
#include "pc98/dos/dos.h"
#include "pc98/io_bus.h"
#include "pc98/keyboard/keyboard.h"
#include "pc98/memory.h"
#include "pc98/native_code.h"
#include "pc98/native_entries.h"
#include "pc98/pacer.h"
#include "pc98/pic8259.h"
#include "pc98/ppi8255.h"
#include "pc98/serial_channel.h"
#include "pc98/x86/core.h"

namespace pc98 {

struct MachineConfig {
    TimeMode time_mode = TimeMode::Free;
    double pace = 1.0;               // virtual seconds per wall second when paced
    uint32_t bit_rate = 38400;       // every channel, as the foreground's driver set it
    bool extension_boards = true;    // channels 1 and 2 present
    std::FILE* trace = nullptr;      // scheduler, vsync and 8251 mode trace, when set
    x86::Processor processor = x86::Processor::I386;  // the x86 core's
};

// The disk model: what one disk BIOS call costs.
struct DiskTiming {
    Nanos latency = 0;               // per call
    uint64_t bytes_per_second = 0;   // 0: transfers take no time
};

class Machine : private Ppi8255::Wiring {
public:
    // Costs of the processor's work, in virtual time.
    static constexpr Nanos kPortAccessCost = 1 * kMicrosecond;
    static constexpr Nanos kIoDelayCost = 600;  // an OUT to 5Fh

    explicit Machine(const MachineConfig& config = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine the platform operations act on.
    static Machine& Current() {
        if (!current_) NoMachine();
        return *current_;
    }

    const MachineConfig& config() const { return config_; }
    Memory& memory() { return memory_; }
    NativeEntries& entries() { return entries_; }
    NativeCode& native() { return native_; }
    x86::Core& x86() { return x86_; }
    IoBus& bus() { return bus_; }
    EventClock& clock() { return clock_; }
    Pic8259& pic() { return pic_; }
    Ppi8255& ppi() { return ppi_; }
    Buzzer& buzzer() { return buzzer_; }
    CrtcVsync& vsync() { return vsync_; }
    Keyboard& keyboard() { return keyboard_; }
    SerialChannel& channel(int n) { return *channels_[static_cast<std::size_t>(n)]; }
    dos::Dos& dos() { return *dos_; }
    Nanos now() const { return clock_.now(); }

    // --- What the processor does (the platform operations use these).
    void Boundary() {
        if (clock_.DueOrWatched()) {
            clock_.RunDue();
            if (test_boundaries_left_) CountTestBoundary();
        }
        if (pic_.pending() && native_.interrupts_enabled()) DeliverInterrupts();
    }
    uint8_t InPort(uint16_t port) {
        Boundary();
        const uint8_t v = bus_.In(port);
        Charge(kPortAccessCost);
        return v;
    }
    void OutPort(uint16_t port, uint8_t value) {
        Boundary();
        bus_.Out(port, value);
        Charge(kPortAccessCost);
    }
    void Charge(Nanos cost) {
        clock_.AdvanceBy(cost);
        if (clock_.now() >= pacer_.next_check()) pacer_.Check();
    }
    // The processor busy for `duration` with interrupts as they are (a
    // BIOS waiting for its device).
    void BusyFor(Nanos duration);

    // --- What x86 code does: its port accesses run the devices, but it
    // takes interrupts only between its instructions (the core delivers).
    // The core charges IN and OUT their clocks.
    uint8_t DeviceIn(uint16_t port) {
        if (clock_.Due()) clock_.RunDue();
        return bus_.In(port);
    }
    void DeviceOut(uint16_t port, uint8_t value) {
        if (clock_.Due()) clock_.RunDue();
        bus_.Out(port, value);
    }
    // INTA: the vector of the interrupt the 8259 puts into service.
    uint8_t AcknowledgeInterrupt() {
        ++interrupts_taken_;
        const uint8_t vector = pic_.Acknowledge();
        if (vector == 0x0A) CountVsync();
        return vector;
    }
    // Time moves on to the next event (free) or as the wall clock does
    // (paced); due events run, no interrupt is taken.
    void WaitForEvent();

    // --- HLT: time moves on until an interrupt has been taken (interrupts
    // must be enabled); an x86 guest fault if nothing is left to raise one.
    void Halt();

    // --- The foreground's idle: time moves on to the next event (free) or
    // as the wall clock does (paced), never past `deadline`; due events run
    // and pending interrupts are taken.
    void IdleStep(Nanos deadline);

    // --- Disk model.
    void SetDiskTiming(const DiskTiming& t) { disk_timing_ = t; }
    const DiskTiming& disk_timing() const { return disk_timing_; }

    // --- Cables. A real-time cable needs paced time.
    bool Plug(int channel, Cable* cable, std::string& error);

    // --- The STOP key (Ctrl-Break) seen by the keyboard BIOS, for DOS.
    bool keyboard_break_pending() const { return break_pending_; }
    void set_keyboard_break() { break_pending_ = true; }
    void clear_keyboard_break() { break_pending_ = false; }

    // --- Trace (switches of the scheduler, vsync ticks, 8251 modes), if configured.
    void Trace(const char* what);
    // The background task got the processor, or gave it back.
    void TraceTaskSwitch(bool to_task);
    uint64_t vsync_interrupts_delivered() const { return vsync_delivered_; }
    // Hardware interrupts the processor has taken, of any kind.
    uint64_t interrupts_taken() const { return interrupts_taken_; }

    // --- Test access: what only tests do to the machine.
    class TestAccess {
    public:
        explicit TestAccess(Machine& m) : m_(m) {}
        // Runs `fn` once, at the n-th platform-call boundary from now.
        void AtBoundary(uint64_t n, void (*fn)(void*), void* context);

    private:
        Machine& m_;
    };
    TestAccess test() { return TestAccess(*this); }

private:
    [[noreturn]] static void NoMachine();
    static inline Machine* current_ = nullptr;

    void DeliverInterrupts();
    void CountVsync();
    void CountTestBoundary();
    // The system 8255's wiring on the board.
    uint8_t Input(Ppi8255::Port port) override;
    void Output(Ppi8255::Port port, uint8_t value) override;
    static void OnSwitch(const char* from, const char* to);

    MachineConfig config_;
    Memory memory_;
    NativeEntries entries_{memory_};
    NativeCode native_{memory_, entries_};
    x86::Core x86_{*this};
    IoBus bus_;
    EventClock clock_;
    Pic8259 pic_;
    CrtcVsync vsync_{clock_, pic_};
    Keyboard keyboard_{clock_, pic_};
    std::vector<std::unique_ptr<SerialChannel>> channels_;
    Pacer pacer_{clock_, channels_, config_.time_mode, config_.pace};
    Buzzer buzzer_{clock_};
    Ppi8255 ppi_;
    std::unique_ptr<dos::Dos> dos_;
    DiskTiming disk_timing_;

    // A test's function, run at a platform-call boundary: the clock is
    // watched meanwhile, so that counting them costs nothing otherwise.
    uint64_t test_boundaries_left_ = 0;  // 0: none
    void (*test_fn_)(void*) = nullptr;
    void* test_context_ = nullptr;

    uint64_t vsync_delivered_ = 0;
    uint64_t interrupts_taken_ = 0;
    uint64_t ticks_since_switch_ = 0;
    bool break_pending_ = false;
    Machine* previous_current_ = nullptr;
};

}  // namespace pc98
