// The one holder of COM references: which of its operations take a reference,
// which pass one on and which drop one, counted on a fake object.
#include "win/com/com_ptr.h"

#include <gtest/gtest.h>

#include <utility>

namespace zmi::win::com {
namespace {

// Counts its references and answers no interface; nothing frees it.
struct Counted final : IUnknown {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }
    long references = 1;  // the test's own
};

TEST(ComPtr, TakesPassesAndDropsReferencesAsItSays) {
    Counted a, b;
    {
        ComPtr<IUnknown> held(&a);
        EXPECT_EQ(a.references, 2) << "made from a pointer, it takes its own";
        {
            const ComPtr<IUnknown> copy(held);
            EXPECT_EQ(a.references, 3) << "a copy takes one more";
            EXPECT_EQ(copy.Get(), &a);
        }
        EXPECT_EQ(a.references, 2) << "the copy's end drops its own";
        ComPtr<IUnknown> moved(std::move(held));
        EXPECT_EQ(a.references, 2) << "a move passes the one it has on";
        EXPECT_FALSE(held);
        EXPECT_EQ(moved.Get(), &a);
        ComPtr<IUnknown> other(&b);
        other = moved;
        EXPECT_EQ(a.references, 3) << "assigned, it takes one on the new";
        EXPECT_EQ(b.references, 1) << "and drops the old";
        other = other;
        EXPECT_EQ(a.references, 3) << "assigned itself, it keeps the one it has";
        other = std::move(moved);
        EXPECT_EQ(a.references, 2) << "move-assigned, the old one goes";
        *other.Put() = &b;
        EXPECT_EQ(a.references, 1) << "Put drops the one it holds before it is filled";
        EXPECT_EQ(b.references, 1) << "and takes over what it is filled with, unadded";
        ++b.references;  // the reference that the filler would have handed out
    }
    EXPECT_EQ(a.references, 1);
    EXPECT_EQ(b.references, 1) << "the end of a filled holder drops what it was filled with";

    ++a.references;  // a new object's first reference, the caller's
    ComPtr<IUnknown> attached = ComPtr<IUnknown>::Attach(&a);
    EXPECT_EQ(a.references, 2) << "Attach takes over without adding";
    IUnknown* detached = attached.Detach();
    EXPECT_EQ(detached, &a);
    EXPECT_FALSE(attached);
    attached.Reset();
    EXPECT_EQ(a.references, 2) << "Detach hands the reference out: nothing is dropped";
    detached->Release();
    ComPtr<IUnknown> empty;
    empty.Reset();
    EXPECT_FALSE(ComPtr<IUnknown>(nullptr)) << "null is held as nothing";
}

}  // namespace
}  // namespace zmi::win::com
