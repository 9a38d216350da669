// The workers as Windows makes them: the C++ library of this build has no
// threads, and Windows XP has no condition variables, so a semaphore counts
// the room left in the window and an event tells of each finished task.
#include "pool.h"

#include "win/com/locks.h"
#include "win/handles.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <vector>

namespace zmi::pool {
namespace {

struct Shared {
    std::size_t count;
    std::size_t window;
    const std::function<void(std::size_t)>* task;
    win::com::CriticalSection lock;
    std::size_t next = 0;
    std::vector<char> done;
    HANDLE room;
    HANDLE ready;
};

DWORD WINAPI Work(void* parameter) {
    Shared& s = *static_cast<Shared*>(parameter);
    for (;;) {
        ::WaitForSingleObject(s.room, INFINITE);
        s.lock.Enter();
        if (s.next >= s.count) {
            s.lock.Leave();
            // The room taken is given back, so that the other workers see the end too.
            ::ReleaseSemaphore(s.room, 1, nullptr);
            return 0;
        }
        const std::size_t i = s.next++;
        s.lock.Leave();
        (*s.task)(i);
        s.lock.Enter();
        s.done[i % s.window] = 1;
        s.lock.Leave();
        ::SetEvent(s.ready);
    }
}

}  // namespace

unsigned Cores() {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return info.dwNumberOfProcessors == 0 ? 1 : info.dwNumberOfProcessors;
}

void RunInOrder(std::size_t count, unsigned threads, std::size_t window,
                const std::function<void(std::size_t)>& task,
                const std::function<void(std::size_t)>& deliver) {
    if (window == 0) window = 1;
    // One wait takes at most this many threads, and no semaphore counts beyond a LONG.
    threads = std::min(threads, static_cast<unsigned>(MAXIMUM_WAIT_OBJECTS));
    window = std::min<std::size_t>(window, 1 << 20);
    const win::KernelObject room(
        ::CreateSemaphoreW(nullptr, static_cast<LONG>(window), static_cast<LONG>(window), nullptr));
    const win::KernelObject ready(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (threads <= 1 || count <= 1 || !room.get() || !ready.get()) {
        RunOneByOne(count, task, deliver);
        return;
    }
    Shared s{count, window, &task};
    s.done.assign(window, 0);
    s.room = room.get();
    s.ready = ready.get();
    std::vector<win::KernelObject> workers;
    std::vector<HANDLE> raw;
    const std::size_t n = std::min<std::size_t>(threads, count);
    // Room for every handle before the first thread starts: a thread already
    // running on `s` must never be left behind by a failed allocation.
    try {
        workers.reserve(n);
        raw.reserve(n);
    } catch (const std::bad_alloc&) {
        RunOneByOne(count, task, deliver);
        return;
    }
    for (std::size_t k = 0; k < n; ++k) {
        HANDLE h = ::CreateThread(nullptr, 0, Work, &s, 0, nullptr);
        if (!h) break;
        workers.emplace_back(h);
        raw.push_back(h);
    }
    if (workers.empty()) {
        // No thread to be had: the calling thread does all, in order.
        RunOneByOne(count, task, deliver);
        return;
    }
    for (std::size_t d = 0; d < count; ++d) {
        for (;;) {
            s.lock.Enter();
            const bool finished = s.done[d % window] != 0;
            if (finished) s.done[d % window] = 0;
            s.lock.Leave();
            if (finished) break;
            ::WaitForSingleObject(s.ready, INFINITE);
        }
        deliver(d);
        ::ReleaseSemaphore(s.room, 1, nullptr);
    }
    ::WaitForMultipleObjects(static_cast<DWORD>(raw.size()), raw.data(), TRUE, INFINITE);
}

}  // namespace zmi::pool
