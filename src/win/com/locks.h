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

// A lock held for the scope: taken by Take, given back by Give.
template <typename Section, void (Section::*Take)(), void (Section::*Give)()>
class Held {
public:
    explicit Held(Section& section) : section_(section) { (section_.*Take)(); }
    ~Held() { (section_.*Give)(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    Section& section_;
};

using Lock = Held<CriticalSection, &CriticalSection::Enter, &CriticalSection::Leave>;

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

using SharedLock = Held<ReadWriteLock, &ReadWriteLock::LockShared, &ReadWriteLock::UnlockShared>;
using ExclusiveLock =
    Held<ReadWriteLock, &ReadWriteLock::LockExclusive, &ReadWriteLock::UnlockExclusive>;

}  // namespace zmi::win::com
