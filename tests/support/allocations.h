// What the test program really holds on the heap: every form of the global
// operator new and delete is replaced by one that counts the bytes live, and
// the most live at once since a mark was set.
#pragma once

#include <cstddef>

namespace zmi::test {

// The heap's high-water mark over its own lifetime, above the bytes live
// when it was made. One at a time: a new one starts the mark again.
class HeapPeak {
public:
    HeapPeak();
    HeapPeak(const HeapPeak&) = delete;
    HeapPeak& operator=(const HeapPeak&) = delete;
    // The most bytes held at once since construction, beyond those held then.
    std::size_t Bytes() const;

private:
    std::size_t base_;
};

// Bytes live on the heap now, through operator new.
std::size_t HeapLive();

// The n-th allocation from now through operator new, in any form, fails as
// when memory runs out (0: the next one); none does while n is negative.
void RefuseAllocation(long n);
// Whether the allocation RefuseAllocation set is still to come.
bool RefusalPending();

}  // namespace zmi::test
