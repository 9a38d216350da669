// One reference to a COM interface, held for as long as its holder lives: a
// copy takes a reference of its own, a move passes the one it has on, and the
// holder's end releases it.
#pragma once

#include <unknwn.h>

#include <utility>

namespace zmi::win::com {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes a reference of its own on `p`, which the caller keeps.
    explicit ComPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    // Takes over a reference the caller holds already (a new object's first).
    static ComPtr Attach(T* p) {
        ComPtr held;
        held.p_ = p;
        return held;
    }
    // Hands the reference to the caller, who releases it.
    T* Detach() { return std::exchange(p_, nullptr); }
    // Cleared before the release: the release may destroy the object that
    // owns this holder, and the holder must then have nothing left to release.
    void Reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For functions that hand out a new reference: the one held is released
    // first, so that it does not leak.
    T** Put() {
        Reset();
        return &p_;
    }

private:
    T* p_ = nullptr;
};

}  // namespace zmi::win::com
