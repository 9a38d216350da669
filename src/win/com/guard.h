// The one catch of our COM entry points: an exception must not cross into a
// caller that knows none, so what an entry point's work throws becomes its
// answer instead.
#pragma once

#include <windows.h>

#include <new>
#include <type_traits>

namespace zmi::win::com {

// What a guarded entry point answers for what its work threw. A few answer
// otherwise on purpose, as their callers were promised (registration's
// E_FAIL for any error, a factory's E_UNEXPECTED).
struct Failures {
    HRESULT outOfMemory = E_OUTOFMEMORY;
    HRESULT otherwise = E_FAIL;
};

// The work's own answer, S_OK for work that answers nothing, or the failure's.
template <typename Work>
HRESULT Guarded(Work&& work, Failures failures = {}) noexcept {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
            work();
            return S_OK;
        } else {
            return work();
        }
    } catch (const std::bad_alloc&) {
        return failures.outOfMemory;
    } catch (...) {
        return failures.otherwise;
    }
}

}  // namespace zmi::win::com
