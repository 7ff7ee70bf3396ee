// The stack switch between the foreground and a second context (the
// background task, or a test's in-process peer). One host thread carries
// both; a switch saves the running side's registers and loads the other's.
// The switch tells AddressSanitizer and valgrind about the stacks, so both
// keep working across it.
#pragma once

#include <cstddef>
#include <memory>

namespace platform {

// A fixed stack reserved once, with an inaccessible guard page below it so
// that an overflow faults instead of corrupting memory.
class TaskStack {
public:
    explicit TaskStack(std::size_t bytes);
    ~TaskStack();
    TaskStack(const TaskStack&) = delete;
    TaskStack& operator=(const TaskStack&) = delete;

    void* base() const { return base_; }   // lowest usable byte
    std::size_t size() const { return size_; }
    bool Contains(const void* p) const;

private:
    void* mapping_ = nullptr;
    std::size_t mapping_size_ = 0;
    void* base_ = nullptr;
    std::size_t size_ = 0;
    unsigned valgrind_id_ = 0;
};

// The saved registers of one side. A default-constructed context stands for
// whatever stack is running when it is first switched away from.
class CpuContext {
public:
    CpuContext();
    ~CpuContext();
    CpuContext(const CpuContext&) = delete;
    CpuContext& operator=(const CpuContext&) = delete;

    // Shown by a switch observer ("foreground" unless set).
    void set_label(const char* label);
    const char* label() const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Told of every switch, with the labels of both sides.
void SetSwitchObserver(void (*observer)(const char* from, const char* to));

// Makes `context` start entry(arg) at the top of `stack` when it is next
// switched to. Whatever the context held before is dropped.
void PrepareContext(CpuContext& context, TaskStack& stack, void (*entry)(void*), void* arg);

// Saves the running side in `from` and continues `to`. Returns when some
// later switch continues `from`.
void SwitchContext(CpuContext& from, CpuContext& to);

// As SwitchContext, for a side that is never continued again: its stack may
// be prepared afresh afterwards.
[[noreturn]] void LeaveContext(CpuContext& from, CpuContext& to);

}  // namespace platform
