#pragma once

#include <windows.h>

#include <string_view>

namespace zmi::win {

// The system calls that a copy to the clipboard makes, one virtual function
// each, so that a test can make any of them fail.
class ClipboardCalls {
public:
    virtual ~ClipboardCalls() = default;
    virtual HGLOBAL Alloc(SIZE_T size) const { return ::GlobalAlloc(GMEM_MOVEABLE, size); }
    virtual void* Lock(HGLOBAL memory) const { return ::GlobalLock(memory); }
    virtual void Unlock(HGLOBAL memory) const { ::GlobalUnlock(memory); }
    virtual void Free(HGLOBAL memory) const { ::GlobalFree(memory); }
    virtual bool Open(HWND owner) const { return ::OpenClipboard(owner) != FALSE; }
    virtual bool Empty() const { return ::EmptyClipboard() != FALSE; }
    virtual bool SetData(UINT format, HGLOBAL memory) const {
        return ::SetClipboardData(format, memory) != nullptr;
    }
    virtual void Close() const { ::CloseClipboard(); }
};

const ClipboardCalls& SystemClipboard();

// Empties the clipboard and leaves on it this one text, as CF_TEXT with its
// terminating zero. The text is made ready first, so that a failure to make
// it leaves the clipboard as it was. Raises zmi::Exception for each failure:
// "Out of memory" (EOutOfMemory), "Cannot lock clipboard data", "Cannot open
// clipboard" (another program holds it), "Cannot empty clipboard", "Cannot
// set clipboard data".
void SetClipboardText(HWND owner, std::string_view ansiText,
                      const ClipboardCalls& calls = SystemClipboard());

}  // namespace zmi::win
