/*
 * Builds the reader/writer lock from two critical sections and an event.
 */
#include "win/com/locks.h"

#include <new>

namespace zmi::win::com {

ReadWriteLock::ReadWriteLock() : noReaders_(::CreateEventW(nullptr, TRUE, TRUE, nullptr)) {
    if (!noReaders_) throw std::bad_alloc();
}

ReadWriteLock::~ReadWriteLock() {
    ::CloseHandle(noReaders_);
}

void ReadWriteLock::LockShared() {
    const Lock entry(entry_);
    const Lock count(count_);
    if (++readers_ == 1) ::ResetEvent(noReaders_);
}

void ReadWriteLock::UnlockShared() {
    // Takes only the count section: a waiting writer holds the entry section, and readers needing
    // that to leave would deadlock with it.
    const Lock count(count_);
    if (--readers_ == 0) ::SetEvent(noReaders_);
}

void ReadWriteLock::LockExclusive() {
    // Critical sections belong to a thread, so the same thread must call UnlockExclusive.
    entry_.Enter();
    ::WaitForSingleObject(noReaders_, INFINITE);
}

void ReadWriteLock::UnlockExclusive() {
    entry_.Leave();
}

}  // namespace zmi::win::com
