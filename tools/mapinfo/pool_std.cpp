// The workers as the C++ library makes them, where its threads exist.
#include "pool.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zmi::pool {

// The library answers 0 where it cannot tell.
unsigned Cores() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

void RunInOrder(std::size_t count, unsigned threads, std::size_t window,
                const std::function<void(std::size_t)>& task,
                const std::function<void(std::size_t)>& deliver) {
    // A window of 0 would divide by zero in i % window and let no task begin.
    if (window == 0) window = 1;
    if (threads <= 1 || count <= 1) {
        RunOneByOne(count, task, deliver);
        return;
    }
    std::mutex lock;
    std::condition_variable changed;
    std::size_t next = 0;
    std::size_t delivered = 0;
    std::vector<bool> done(window, false);
    const auto Work = [&] {
        std::unique_lock held(lock);
        for (;;) {
            // With 2 delivered and a window of 4, tasks up to 5 may begin; task 6 would share slot
            // 2 with task 2, which is not yet delivered.
            changed.wait(held, [&] { return next >= count || next < delivered + window; });
            if (next >= count) return;
            const std::size_t i = next++;
            held.unlock();
            task(i);
            held.lock();
            done[i % window] = true;
            // Workers and the calling thread wait on the same condition, so waking just one could
            // wake the wrong one.
            changed.notify_all();
        }
    };
    // Declared after what the workers refer to, so that they are joined before any of it goes.
    std::vector<std::jthread> workers;
    const std::size_t n = std::min<std::size_t>(threads, count);
    try {
        for (std::size_t k = 0; k < n; ++k) workers.emplace_back(Work);
    } catch (const std::exception&) {
        // Fewer threads than asked for (the system had no more, or no memory
        // for another) still do every task.
    }
    if (workers.empty()) {
        RunOneByOne(count, task, deliver);
        return;
    }
    for (std::size_t d = 0; d < count; ++d) {
        {
            std::unique_lock held(lock);
            changed.wait(held, [&] { return bool(done[d % window]); });
            // Cleared before the count of delivered tasks grows, since the task one window later
            // reuses the slot.
            done[d % window] = false;
        }
        deliver(d);
        std::lock_guard held(lock);
        ++delivered;
        changed.notify_all();
    }
}

}  // namespace zmi::pool
