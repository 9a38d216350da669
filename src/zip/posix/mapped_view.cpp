#include "zip/posix/mapped_view.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace zmi::zip::posix {
namespace {

// The views alive now, for the handler to look up without a lock: a view
// claims a free slot, and the handler only reads them. More views at once
// than slots simply go without a mapping.
struct Slot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> damaged{false};
    std::atomic<bool> used{false};
};
std::array<Slot, 64> slots;

struct sigaction previous {};

void Restore() {
    sigaction(SIGBUS, &previous, nullptr);
}

void OnBus(int signal, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& slot : slots) {
        if (!slot.used.load(std::memory_order_acquire)) continue;
        if (at < slot.begin.load(std::memory_order_relaxed) ||
            at >= slot.end.load(std::memory_order_relaxed))
            continue;
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        void* const start = reinterpret_cast<void*>(at - at % page);
        // A page of zeros in its place; the faulting read then goes on.
        if (::mmap(start, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
            MAP_FAILED) {
            slot.damaged.store(true, std::memory_order_relaxed);
            return;
        }
        break;
    }
    // Not ours: as if we had never been here.
    if (previous.sa_flags & SA_SIGINFO) {
        previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
    } else {
        Restore();  // the fault recurs on return and takes its default course
    }
}

bool InstallHandler() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = OnBus;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        return sigaction(SIGBUS, &action, &previous) == 0;
    }();
    return installed;
}

int ClaimSlot(std::uintptr_t begin, std::uintptr_t end) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        bool expected = false;
        if (!slots[i].used.compare_exchange_strong(expected, true)) continue;
        // Marked used before its range is set: until then it matches nothing.
        slots[i].begin.store(begin, std::memory_order_relaxed);
        slots[i].end.store(end, std::memory_order_relaxed);
        slots[i].damaged.store(false, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

MappedView::MappedView(int fd, std::uint64_t offset, std::uint64_t size) {
    if (offset >= size || !InstallHandler()) return;
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t start = offset - offset % page;
    if (size - start > SIZE_MAX) return;
    const auto length = static_cast<std::size_t>(size - start);
    // The slot is claimed with an empty range first, so that no fault can
    // find the mapping before the handler would know it.
    slot_ = ClaimSlot(0, 0);
    if (slot_ < 0) return;
    void* map = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd,
                       static_cast<off_t>(start));
    if (map == MAP_FAILED) {
        slots[static_cast<std::size_t>(slot_)].used.store(false, std::memory_order_release);
        slot_ = -1;
        return;
    }
    map_ = map;
    length_ = length;
    Slot& slot = slots[static_cast<std::size_t>(slot_)];
    slot.begin.store(reinterpret_cast<std::uintptr_t>(map), std::memory_order_relaxed);
    slot.end.store(reinterpret_cast<std::uintptr_t>(map) + length, std::memory_order_release);
    bytes_ = {static_cast<const std::uint8_t*>(map) + (offset - start),
              static_cast<std::size_t>(size - offset)};
}

MappedView::~MappedView() {
    if (slot_ < 0) return;
    Slot& slot = slots[static_cast<std::size_t>(slot_)];
    slot.end.store(0, std::memory_order_relaxed);
    slot.begin.store(0, std::memory_order_relaxed);
    if (map_) ::munmap(map_, length_);
    slot.used.store(false, std::memory_order_release);
}

bool MappedView::damaged() const {
    return slot_ >= 0 && slots[static_cast<std::size_t>(slot_)].damaged.load();
}

}  // namespace zmi::zip::posix
