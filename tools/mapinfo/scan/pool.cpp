// The pool over the system's lock, semaphores and threads: a semaphore counts
// the room left in the window, and a second, of one permit, tells of each
// finished task.
#include "pool.h"

#include "sync.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace zmi::pool {
namespace {

// Well inside a LONG, beyond which no Windows semaphore counts; the same on
// every system, so that the tool runs alike on each.
constexpr std::size_t kMostWindow = std::size_t{1} << 20;

struct Shared {
    Shared(std::size_t tasks, std::size_t slots, const std::function<void(std::size_t)>& each)
        : count(tasks),
          window(slots),
          task(each),
          done(slots, 0),
          room(slots, slots),
          ready(0, 1) {}

    const std::size_t count;
    const std::size_t window;
    const std::function<void(std::size_t)>& task;
    sync::Lock lock;
    std::size_t next = 0;
    std::vector<char> done;
    sync::Semaphore room;
    sync::Semaphore ready;
};

void Work(Shared& s) {
    for (;;) {
        s.room.Take();
        std::size_t i;
        {
            sync::Held held(s.lock);
            if (s.next >= s.count) {
                // The room taken is given back, so that the other workers see the end too.
                s.room.Give();
                return;
            }
            i = s.next++;
        }
        s.task(i);
        {
            sync::Held held(s.lock);
            s.done[i % s.window] = 1;
        }
        s.ready.Give();
    }
}

}  // namespace

unsigned Cores() {
    return sync::Processors();
}

void RunInOrder(std::size_t count, unsigned threads, std::size_t window,
                const std::function<void(std::size_t)>& task,
                const std::function<void(std::size_t)>& deliver) {
    window = std::clamp<std::size_t>(window, 1, kMostWindow);
    const std::size_t n = std::min({std::size_t{threads}, count, sync::Threads::kMostThreads});
    if (n <= 1) {
        RunOneByOne(count, task, deliver);
        return;
    }
    std::unique_ptr<Shared> s;
    std::function<void()> body;
    std::unique_ptr<sync::Threads> workers;
    try {
        s = std::make_unique<Shared>(count, window, task);
        body = [&s] { Work(*s); };
        workers = std::make_unique<sync::Threads>();
    } catch (const std::exception&) {
        // No lock, semaphore or memory to be had: the calling thread does all, in order.
        RunOneByOne(count, task, deliver);
        return;
    }
    // Fewer threads than asked for (the system had no more) still do every task.
    for (std::size_t k = 0; k < n; ++k)
        if (!workers->Start(body)) break;
    if (workers->size() == 0) {
        RunOneByOne(count, task, deliver);
        return;
    }
    for (std::size_t d = 0; d < count; ++d) {
        for (;;) {
            bool finished;
            {
                sync::Held held(s->lock);
                finished = s->done[d % window] != 0;
                if (finished) s->done[d % window] = 0;
            }
            if (finished) break;
            s->ready.Take();
        }
        deliver(d);
        s->room.Give();
    }
    // Every worker has seen the end once the group is gone, before what they share goes.
    workers.reset();
}

}  // namespace zmi::pool
