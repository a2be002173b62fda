// One counted reference to a component-model object, released when the
// holder goes or is reset. The player's graph objects are held this way so
// that an early return on a failed step leaks nothing.
#pragma once

#include <utility>

#include "lumbra/com.h"

namespace player {

template <class T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() { reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ComRef(ComRef&& other) noexcept
        : p_(std::exchange(other.p_, nullptr))
    {
    }
    ComRef& operator=(ComRef&& other) noexcept
    {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For creation calls that fill a T** (the old reference is released).
    T** put()
    {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    void reset()
    {
        if (p_)
            std::exchange(p_, nullptr)->Release();
    }

    // A reference of another interface of the same object; empty when the
    // object lacks it.
    template <class U>
    ComRef<U> query(REFIID iid) const
    {
        ComRef<U> other;
        if (p_)
            p_->QueryInterface(iid, other.put_void());
        return other;
    }

private:
    T* p_ = nullptr;
};

}  // namespace player
