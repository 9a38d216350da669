#include "win/clipboard.h"

#include "zip/errors.h"

#include <cstring>
#include <utility>

namespace zmi::win {
namespace {

class OpenClipboardScope {
public:
    explicit OpenClipboardScope(HWND owner) {
        if (!::OpenClipboard(owner)) throw Exception("Cannot open clipboard");
    }
    ~OpenClipboardScope() { ::CloseClipboard(); }
    OpenClipboardScope(const OpenClipboardScope&) = delete;
    OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
};

// Global memory that is ours until the clipboard takes it.
class GlobalMemory {
public:
    explicit GlobalMemory(std::size_t size) : h_(::GlobalAlloc(GMEM_MOVEABLE, size)) {
        if (!h_) throw EOutOfMemory();
    }
    ~GlobalMemory() {
        if (h_) ::GlobalFree(h_);
    }
    GlobalMemory(const GlobalMemory&) = delete;
    GlobalMemory& operator=(const GlobalMemory&) = delete;
    HGLOBAL get() const { return h_; }
    HGLOBAL release() { return std::exchange(h_, nullptr); }

private:
    HGLOBAL h_;
};

}  // namespace

void SetClipboardText(HWND owner, std::string_view ansiText) {
    const OpenClipboardScope open(owner);
    ::EmptyClipboard();
    GlobalMemory memory(ansiText.size() + 1);
    if (void* p = ::GlobalLock(memory.get())) {
        std::memcpy(p, ansiText.data(), ansiText.size());
        static_cast<char*>(p)[ansiText.size()] = '\0';
        ::GlobalUnlock(memory.get());
    }
    if (::SetClipboardData(CF_TEXT, memory.get())) memory.release();
}

}  // namespace zmi::win
