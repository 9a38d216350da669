// A few worker threads that do numbered tasks, their outcomes handed over in
// the order of their numbers whatever order they finish in.
#pragma once

#include <cstddef>
#include <functional>

namespace zmi::pool {

// The threads the machine runs at once (at least 1).
unsigned Cores();

// Runs task(i) for each i below `count` on `threads` workers (1: all on the
// calling thread, one after another), and deliver(i) on the calling thread in
// ascending order of i, each once its task is done. At most `window` tasks are
// begun and not yet delivered, so a caller may keep each outcome in slot
// i % window of its own, and the memory held stays bounded however slow one
// task is. Neither function may throw.
void RunInOrder(std::size_t count, unsigned threads, std::size_t window,
                const std::function<void(std::size_t)>& task,
                const std::function<void(std::size_t)>& deliver);

// Every task and its delivery on the calling thread, in order: what the pool
// does with one thread, or where no thread is to be had.
inline void RunOneByOne(std::size_t count, const std::function<void(std::size_t)>& task,
                        const std::function<void(std::size_t)>& deliver) {
    for (std::size_t i = 0; i < count; ++i) {
        task(i);
        deliver(i);
    }
}

}  // namespace zmi::pool
