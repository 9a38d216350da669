// The pool's lock, semaphores and threads as Windows makes them, from XP on:
// a critical section, kernel semaphores, and threads waited for all at once.
#include "sync.h"

#include "win/handles.h"

#include <windows.h>

#include <system_error>
#include <vector>

namespace zmi::sync {
namespace {

[[noreturn]] void ThrowLastError(const char* what) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
}

DWORD WINAPI Run(void* body) {
    (*static_cast<const std::function<void()>*>(body))();
    return 0;
}

}  // namespace

unsigned Processors() {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return info.dwNumberOfProcessors == 0 ? 1 : info.dwNumberOfProcessors;
}

struct Lock::Native {
    Native() { ::InitializeCriticalSection(&section); }
    ~Native() { ::DeleteCriticalSection(&section); }
    CRITICAL_SECTION section;
};

Lock::Lock() : native_(std::make_unique<Native>()) {}
Lock::~Lock() = default;
void Lock::Enter() {
    ::EnterCriticalSection(&native_->section);
}
void Lock::Leave() {
    ::LeaveCriticalSection(&native_->section);
}

struct Semaphore::Native {
    win::KernelObject semaphore;
};

Semaphore::Semaphore(std::size_t initial, std::size_t most) : native_(std::make_unique<Native>()) {
    native_->semaphore.reset(
        ::CreateSemaphoreW(nullptr, static_cast<LONG>(initial), static_cast<LONG>(most), nullptr));
    if (!native_->semaphore) ThrowLastError("CreateSemaphore");
}
Semaphore::~Semaphore() = default;
void Semaphore::Take() {
    ::WaitForSingleObject(native_->semaphore.get(), INFINITE);
}
// Past `most` the release fails, and the permit is lost, as sync.h says.
void Semaphore::Give() {
    ::ReleaseSemaphore(native_->semaphore.get(), 1, nullptr);
}

struct Threads::Native {
    std::vector<win::KernelObject> threads;
    std::vector<HANDLE> raw;
};

// Room for every handle before the first thread starts: a thread already
// running must never be left behind by a failed allocation.
Threads::Threads() : native_(std::make_unique<Native>()) {
    native_->threads.reserve(kMostThreads);
    native_->raw.reserve(kMostThreads);
}

Threads::~Threads() {
    if (!native_->raw.empty())
        ::WaitForMultipleObjects(static_cast<DWORD>(native_->raw.size()), native_->raw.data(), TRUE,
                                 INFINITE);
}

bool Threads::Start(const std::function<void()>& body) {
    if (native_->threads.size() >= kMostThreads) return false;
    HANDLE h =
        ::CreateThread(nullptr, 0, Run, const_cast<std::function<void()>*>(&body), 0, nullptr);
    if (!h) return false;
    native_->threads.emplace_back(h);
    native_->raw.push_back(h);
    return true;
}

std::size_t Threads::size() const {
    return native_->threads.size();
}

}  // namespace zmi::sync
