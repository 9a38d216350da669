/*
 * Puts a text on the clipboard in two stages: it fills a block of global memory, then opens and
 * empties the clipboard and hands the block over. Three scope guards undo the steps on each way
 * out, exceptions included. The block is declared before the open clipboard, so on a failure the
 * clipboard closes first and the block is freed after it. Guards and caller go through one
 * ClipboardCalls object, held by reference, which must outlive them.
 */
#include "win/clipboard.h"

#include "zip/errors.h"

#include <cstring>
#include <utility>

namespace zmi::win {
namespace {

// Global memory that is ours until the clipboard takes it.
class GlobalMemory {
public:
    GlobalMemory(const ClipboardCalls& calls, std::size_t size)
        : calls_(calls), h_(calls.Alloc(size)) {
        if (!h_) throw EOutOfMemory();
    }
    ~GlobalMemory() {
        if (h_) calls_.Free(h_);
    }
    GlobalMemory(const GlobalMemory&) = delete;
    GlobalMemory& operator=(const GlobalMemory&) = delete;
    HGLOBAL get() const { return h_; }
    // Gives up the block without freeing it; the destructor then finds null and does nothing.
    HGLOBAL release() { return std::exchange(h_, nullptr); }

private:
    const ClipboardCalls& calls_;
    HGLOBAL h_;
};

class MemoryLock {
public:
    MemoryLock(const ClipboardCalls& calls, HGLOBAL memory)
        : calls_(calls), memory_(memory), p_(calls.Lock(memory)) {
        // A throw here skips this class's destructor, so a lock that was never taken is not
        // undone; the block's holder still frees it.
        if (!p_) throw Exception("Cannot lock clipboard data");
    }
    ~MemoryLock() { calls_.Unlock(memory_); }
    MemoryLock(const MemoryLock&) = delete;
    MemoryLock& operator=(const MemoryLock&) = delete;
    char* get() const { return static_cast<char*>(p_); }

private:
    const ClipboardCalls& calls_;
    HGLOBAL memory_;
    void* p_;
};

class OpenClipboardScope {
public:
    OpenClipboardScope(const ClipboardCalls& calls, HWND owner) : calls_(calls) {
        if (!calls.Open(owner)) throw Exception("Cannot open clipboard");
    }
    ~OpenClipboardScope() { calls_.Close(); }
    OpenClipboardScope(const OpenClipboardScope&) = delete;
    OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;

private:
    const ClipboardCalls& calls_;
};

}  // namespace

const ClipboardCalls& SystemClipboard() {
    static const ClipboardCalls system;
    return system;
}

void SetClipboardText(HWND owner, std::string_view ansiText, const ClipboardCalls& calls) {
    // One byte more than the text for the terminating zero: "abc" takes 4 bytes. An empty text
    // still gets a block of 1.
    GlobalMemory memory(calls, ansiText.size() + 1);
    {
        // The inner scope ends the lock before the hand-over, since the clipboard must be given
        // unlocked memory.
        const MemoryLock lock(calls, memory.get());
        std::memcpy(lock.get(), ansiText.data(), ansiText.size());
        lock.get()[ansiText.size()] = '\0';
    }
    const OpenClipboardScope open(calls, owner);
    if (!calls.Empty()) throw Exception("Cannot empty clipboard");
    // On failure the block is still ours, and the throw lets its holder free it. Releasing it
    // before this call would leak it here.
    if (!calls.SetData(CF_TEXT, memory.get())) throw Exception("Cannot set clipboard data");
    // The clipboard owns the memory now.
    memory.release();
}

}  // namespace zmi::win
