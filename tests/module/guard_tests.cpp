// The one guard of the COM entry points: what their work throws becomes the
// answer, by default E_OUTOFMEMORY for running out of memory and E_FAIL for
// anything else, and what a caller was promised where an entry point says so.
#include "win/com/guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace zmi::win::com {
namespace {

struct GuardCase {
    std::string name;
    std::function<HRESULT()> entry;
    HRESULT expected;
};

HRESULT OutOfMemory(Failures failures = {}) {
    return Guarded([]() -> HRESULT { throw std::bad_alloc(); }, failures);
}

HRESULT CoreFailure(Failures failures = {}) {
    return Guarded([] { throw std::runtime_error("damaged"); }, failures);
}

TEST(Guarded, AnswersForWhatTheWorkThrows) {
    const GuardCase cases[] = {
        {"work answering nothing", [] { return Guarded([] {}); }, S_OK},
        {"the work's own answer", [] { return Guarded([] { return S_FALSE; }); }, S_FALSE},
        {"out of memory", [] { return OutOfMemory(); }, E_OUTOFMEMORY},
        {"a core failure", [] { return CoreFailure(); }, E_FAIL},
        {"a throw of no exception class", [] { return Guarded([] { throw 7; }); }, E_FAIL},
        {"a factory's failure", [] { return CoreFailure({.otherwise = E_UNEXPECTED}); },
         E_UNEXPECTED},
        {"a factory out of memory", [] { return OutOfMemory({.otherwise = E_UNEXPECTED}); },
         E_OUTOFMEMORY},
        {"registration out of memory", [] { return OutOfMemory({.outOfMemory = E_FAIL}); }, E_FAIL},
    };
    for (const GuardCase& c : cases) EXPECT_EQ(c.entry(), c.expected) << c.name;
}

}  // namespace
}  // namespace zmi::win::com
