// Locks that work on every Windows from XP on: the runtime of the win32
// thread model has no std::mutex, and XP has no slim reader/writer locks.
#pragma once

#include <windows.h>

namespace zmi::win::com {

class CriticalSection {
public:
    CriticalSection() { ::InitializeCriticalSection(&section_); }
    ~CriticalSection() { ::DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { ::EnterCriticalSection(&section_); }
    void Leave() { ::LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

class Lock {
public:
    explicit Lock(CriticalSection& section) : section_(section) { section_.Enter(); }
    ~Lock() { section_.Leave(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CriticalSection& section_;
};

// Many readers at once or one writer alone. A writer holds the entry section
// for its whole turn, so no new reader gets in, and waits until the readers
// already inside have left; the count of readers and the event that says
// "none inside" change together under a second section. Not re-entrant: a
// reader must not ask for the lock again while it holds it.
class ReadWriteLock {
public:
    ReadWriteLock();
    ~ReadWriteLock();
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void LockShared();
    void UnlockShared();
    void LockExclusive();
    void UnlockExclusive();

private:
    CriticalSection entry_;
    CriticalSection count_;
    long readers_ = 0;
    HANDLE noReaders_;  // manual-reset, signalled while readers_ is 0
};

class SharedLock {
public:
    explicit SharedLock(ReadWriteLock& lock) : lock_(lock) { lock_.LockShared(); }
    ~SharedLock() { lock_.UnlockShared(); }
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

private:
    ReadWriteLock& lock_;
};

class ExclusiveLock {
public:
    explicit ExclusiveLock(ReadWriteLock& lock) : lock_(lock) { lock_.LockExclusive(); }
    ~ExclusiveLock() { lock_.UnlockExclusive(); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    ReadWriteLock& lock_;
};

}  // namespace zmi::win::com
