// The pool's lock, semaphores and threads as the C++ library makes them.
#include "sync.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zmi::sync {

unsigned Processors() {
    const unsigned n = std::thread::hardware_concurrency();
    // The library answers 0 where it cannot tell the count, which becomes 1 to keep the promised
    // minimum.
    return n == 0 ? 1 : n;
}

struct Lock::Native {
    std::mutex mutex;
};

Lock::Lock() : native_(std::make_unique<Native>()) {}
Lock::~Lock() = default;
void Lock::Enter() {
    native_->mutex.lock();
}
void Lock::Leave() {
    native_->mutex.unlock();
}

struct Semaphore::Native {
    std::mutex mutex;
    std::condition_variable given;
    std::size_t permits;
    std::size_t most;
};

Semaphore::Semaphore(std::size_t initial, std::size_t most) : native_(std::make_unique<Native>()) {
    native_->permits = initial;
    native_->most = most;
}
Semaphore::~Semaphore() = default;

void Semaphore::Take() {
    Native& n = *native_;
    std::unique_lock held(n.mutex);
    // The predicate is tested under the mutex before sleeping and after each wake, so an earlier
    // Give is not missed and a spurious wake takes nothing.
    n.given.wait(held, [&] { return n.permits > 0; });
    --n.permits;
}

void Semaphore::Give() {
    Native& n = *native_;
    {
        const std::lock_guard held(n.mutex);
        // With `most` 1, two Gives before a Take leave one permit, so a second Take waits.
        if (n.permits == n.most) return;
        ++n.permits;
    }
    // Notified after the mutex is released, so the woken thread need not block on it.
    n.given.notify_one();
}

struct Threads::Native {
    std::vector<std::jthread> threads;
};

Threads::Threads() : native_(std::make_unique<Native>()) {
    native_->threads.reserve(kMostThreads);
}
// Each jthread joins its thread as it is destroyed.
Threads::~Threads() = default;

bool Threads::Start(const std::function<void()>& body) {
    // Threads whose body has returned still count, as none is removed before the group ends.
    if (native_->threads.size() >= kMostThreads) return false;
    try {
        // Only the reference is captured, hence the lifetime rule for `body`.
        native_->threads.emplace_back([&body] { body(); });
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::size_t Threads::size() const {
    return native_->threads.size();
}

}  // namespace zmi::sync
