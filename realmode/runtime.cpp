// The little of a C and C++ run time that the program's code calls:
// memory and string functions, 64-bit division, and a heap that hands out
// the block after the data once and for all (nothing is ever freed).
// Compiled with -fno-builtin, so that none of these loops is turned back
// into a call of itself.
#include <cstddef>
#include <cstdint>
#include <new>

extern "C" {

extern uint8_t __heap_start[], __heap_end[];

// Four bytes a step, then the rest: a REP string instruction costs a step
// per iteration, and register frames are copied often.
void* memcpy(void* dest, const void* src, size_t n) {
    void* d = dest;
    size_t words = n / 4;
    size_t rest = n % 4;
    asm volatile("rep movsl\n\tmovl %3, %%ecx\n\trep movsb"
                 : "+D"(d), "+S"(src), "+c"(words)
                 : "r"(rest)
                 : "memory");
    return dest;
}

void* memset(void* dest, int c, size_t n) {
    void* d = dest;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
    return dest;
}

void* memmove(void* dest, const void* src, size_t n) {
    auto* d = static_cast<uint8_t*>(dest);
    auto* s = static_cast<const uint8_t*>(src);
    if (d <= s || d >= s + n) return memcpy(dest, src, n);
    while (n-- > 0) d[n] = s[n];
    return dest;
}

int memcmp(const void* a, const void* b, size_t n) {
    auto* x = static_cast<const uint8_t*>(a);
    auto* y = static_cast<const uint8_t*>(b);
    for (size_t i = 0; i < n; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

size_t strlen(const char* s) {
    size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

size_t strnlen(const char* s, size_t limit) {
    size_t n = 0;
    while (n < limit && s[n] != 0) ++n;
    return n;
}

// Shift and subtract: the 386 divides 32 bits, not 64. Only shifts by a
// constant, which need no helper of their own.
static uint64_t DivideUnsigned(uint64_t n, uint64_t d, uint64_t* remainder) {
    uint64_t q = 0, r = 0;
    for (int i = 0; i < 64; ++i) {
        r = (r << 1) | (n >> 63);
        n <<= 1;
        q <<= 1;
        if (r >= d) {
            r -= d;
            q |= 1;
        }
    }
    if (remainder) *remainder = r;
    return q;
}

uint64_t __udivdi3(uint64_t n, uint64_t d) { return DivideUnsigned(n, d, nullptr); }

uint64_t __umoddi3(uint64_t n, uint64_t d) {
    uint64_t r;
    DivideUnsigned(n, d, &r);
    return r;
}

int64_t __divdi3(int64_t n, int64_t d) {
    const bool negative = (n < 0) != (d < 0);
    const uint64_t q = DivideUnsigned(n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n),
                                      d < 0 ? 0 - static_cast<uint64_t>(d) : static_cast<uint64_t>(d), nullptr);
    return negative ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
}

int64_t __moddi3(int64_t n, int64_t d) {
    uint64_t r;
    DivideUnsigned(n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n),
                   d < 0 ? 0 - static_cast<uint64_t>(d) : static_cast<uint64_t>(d), &r);
    return n < 0 ? -static_cast<int64_t>(r) : static_cast<int64_t>(r);
}

}  // extern "C"

namespace {
uint8_t* g_heap_next = __heap_start;

void* Allocate(size_t bytes) {
    const size_t rounded = (bytes + 3) & ~size_t{3};
    if (rounded > static_cast<size_t>(__heap_end - g_heap_next)) return nullptr;
    void* block = g_heap_next;
    g_heap_next += rounded;
    return block;
}
}  // namespace

namespace std {
const nothrow_t nothrow{};
}

void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void operator delete(void*) noexcept {}
void operator delete[](void*) noexcept {}
void operator delete(void*, size_t) noexcept {}
void operator delete[](void*, size_t) noexcept {}
