// What the tool's pool asks of the system to work side by side: a lock, a
// semaphore and a group of threads, over each system's own. The C++ library
// of the Windows build has no threads, and Windows XP has no condition
// variables, so the pool is written over these instead of over <thread>.
//
// The constructors throw (std::bad_alloc, std::system_error) where the system
// has none to give; nothing else here throws.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace zmi::sync {

// The threads the machine runs at once (at least 1).
unsigned Processors();

// Held by one thread at a time; not re-entrant.
class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void Enter();
    void Leave();

private:
    struct Native;
    std::unique_ptr<Native> native_;
};

class Held {
public:
    explicit Held(Lock& lock) : lock_(lock) { lock_.Enter(); }
    ~Held() { lock_.Leave(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    Lock& lock_;
};

// A count of permits between 0 and `most` (at most 2^20): Take waits for one
// and takes it, Give hands one back, and one given where `most` are already
// there is lost. With `most` 1 it is an event that resets as it is taken.
class Semaphore {
public:
    Semaphore(std::size_t initial, std::size_t most);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Take();
    void Give();

private:
    struct Native;
    std::unique_ptr<Native> native_;
};

// Threads that each run `body` (which must outlive the group), waited for
// when the group ends. At most kMostThreads.
class Threads {
public:
    // One Windows wait takes no more handles than this.
    static constexpr std::size_t kMostThreads = 64;

    Threads();
    ~Threads();
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;

    // False where no thread is to be had, or the group is full.
    bool Start(const std::function<void()>& body);
    std::size_t size() const;

private:
    struct Native;
    std::unique_ptr<Native> native_;
};

}  // namespace zmi::sync
