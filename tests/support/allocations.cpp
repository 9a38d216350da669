/*
 * Replaces the global operator new and delete so that each block passes through Allocate and
 * Release, which keep a running count of live bytes and its peak. The throwing forms go through
 * AllocateOrThrow, the nothrow forms straight to Allocate. HeapPeak, HeapLive and RefuseAllocation
 * read or set the same atomic counters, which all threads share. Allocate and Release come in two
 * versions, and both must agree on where a block's size is found.
 */
#include "support/allocations.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};
// Allocations still to pass before the refused one; negative means none is refused. Set to 2, it
// lets two through, refuses the third and rests at -1.
std::atomic<long> refuseIn{-1};

// Counts down to the allocation to refuse.
bool Refused() {
    // The load keeps a negative counter from sinking further with each allocation. If two threads
    // both read 0, fetch_sub still hands the old value 0 to just one of them.
    return refuseIn.load(std::memory_order_relaxed) >= 0 &&
           refuseIn.fetch_sub(1, std::memory_order_relaxed) == 0;
}

void Count(std::size_t bytes) {
    const std::size_t now = live.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::size_t high = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads high, so the loop ends once this thread's value is stored or
    // another thread has stored one as large.
    while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
    }
}

void Uncount(std::size_t bytes) {
    live.fetch_sub(bytes, std::memory_order_relaxed);
}

#if defined(__GLIBC__)
// glibc tells a block's size (and the sanitizers' allocator the size asked
// for), so the blocks are the allocator's own, as its checks expect.
void* Allocate(std::size_t size, std::size_t alignment) {
    if (Refused()) return nullptr;
    // operator new must give a non-null pointer even for zero bytes, while malloc(0) may return
    // null, which would pass for a failure.
    if (size == 0) size = 1;
    // Alignment 0, from the forms that take none, goes to malloc and never reaches the division.
    // The other branch rounds up to a multiple of the alignment: 100 bytes at 64 become 128.
    void* p = alignment <= alignof(std::max_align_t)
                  ? std::malloc(size)
                  : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (p) Count(::malloc_usable_size(p));
    return p;
}

void Release(void* p) {
    if (!p) return;
    Uncount(::malloc_usable_size(p));
    std::free(p);
}
#else
// Elsewhere each block carries its size, and where it began, just before it.
struct Header {
    void* start;
    std::size_t size;
};
constexpr std::size_t kHeaderRoom = 2 * alignof(std::max_align_t);
static_assert(sizeof(Header) <= kHeaderRoom);

void* Allocate(std::size_t size, std::size_t alignment) {
    if (Refused()) return nullptr;
    alignment = std::max(alignment, alignof(std::max_align_t));
    // Without this check the sum below could wrap and malloc would return a block far too small.
    if (size > SIZE_MAX - kHeaderRoom - alignment) return nullptr;
    void* start = std::malloc(size + kHeaderRoom + alignment);
    if (!start) return nullptr;
    const auto first = reinterpret_cast<std::uintptr_t>(start) + kHeaderRoom;
    // With a room of 32, a start of 0x1010 and alignment 64, first is 0x1030 and p is 0x1040. The
    // extra alignment bytes requested cover this shift.
    auto* p = reinterpret_cast<void*>((first + alignment - 1) / alignment * alignment);
    static_cast<Header*>(p)[-1] = {start, size};
    Count(size);
    return p;
}

void Release(void* p) {
    if (!p) return;
    // Copied out first, because the header lies inside the block about to be freed.
    const Header header = static_cast<Header*>(p)[-1];
    Uncount(header.size);
    std::free(header.start);
}
#endif

// Calls the new handler between attempts, until one succeeds, the handler throws or none is
// installed. A refusal counts once, so with a handler installed the retry can succeed.
void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
    for (;;) {
        if (void* p = Allocate(size, alignment)) return p;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

namespace zmi::test {

HeapPeak::HeapPeak() : base_(live.load()) {
    peak.store(base_);
}

std::size_t HeapPeak::Bytes() const {
    const std::size_t high = peak.load();
    // The peak falls below base_ if a later HeapPeak restarted it at a lower level; the
    // subtraction would then wrap.
    return high > base_ ? high - base_ : 0;
}

std::size_t HeapLive() {
    return live.load();
}

void RefuseAllocation(long n) {
    refuseIn.store(n);
}

bool RefusalPending() {
    return refuseIn.load() >= 0;
}

}  // namespace zmi::test

void* operator new(std::size_t size) {
    return AllocateOrThrow(size, 0);
}
void* operator new[](std::size_t size) {
    return AllocateOrThrow(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<std::size_t>(alignment));
}

// Release finds the size itself, so the size and alignment passed to the other forms are ignored.
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    Release(p);
}
