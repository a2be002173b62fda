// The shape every IEnum* of the framework shares: a cursor over a list.
// Next hands out up to count entries from the cursor on (S_FALSE when fewer
// were left), Skip moves it (S_FALSE when it reached the end first, where it
// stays), Reset puts it back at the start and Clone copies list and cursor.
// What the list is and what handing out an entry means is the List's:
//
//   struct List {
//       using Item = IPin;                    // Next fills Item* slots
//       static constexpr const char* kName = "pin enumerator";
//       platform::CriticalSection* lock();    // held over Next and Skip, or null
//       bool in_sync();                       // false: the list changed since
//                                             // Reset (VFW_E_ENUM_OUT_OF_SYNC)
//       void resync();                        // Reset: take the list as it is now
//       bool has(size_t i);                   // whether entry i exists
//       bool hand_out(size_t i, Item** out);  // the caller's reference or copy;
//                                             // false when there is no entry i
//                                             // or none could be made
//   };
//
// One thread at a time per enumerator. A list that keeps objects alive holds
// them as Counted, so that a clone holds them too.
#pragma once

#include <new>
#include <utility>

#include "com/unknown.h"
#include "graph/errors.h"
#include "platform/sync.h"

namespace graph {

// A reference a list keeps on a COM object; copies take their own.
template <class T>
class Counted {
public:
    explicit Counted(T* object)
        : object_(object)
    {
        object_->AddRef();
    }
    Counted(const Counted& other)
        : Counted(other.object_)
    {
    }
    Counted& operator=(const Counted&) = delete;
    ~Counted() { object_->Release(); }
    T* get() const { return object_; }
    T* operator->() const { return object_; }

private:
    T* const object_;
};

// What a list without a lock or a version answers: snapshots, and lists
// read afresh at each call that cannot tell whether they changed.
struct UnversionedList {
    platform::CriticalSection* lock() { return nullptr; }
    bool in_sync() { return true; }
    void resync() {}
};

template <class Interface, const IID& kIid, class List>
class CEnumerator final : public Interface, public com::CUnknown {
public:
    using Item = typename List::Item;

    explicit CEnumerator(List list, size_t position = 0)
        : CUnknown(List::kName),
          list_(std::move(list)),
          position_(position)
    {
    }

    // A new enumerator in *out, with the caller's reference.
    static HRESULT create(List list, Interface** out, size_t position = 0)
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        auto* made = new (std::nothrow) CEnumerator(std::move(list), position);
        if (made == nullptr)
            return E_OUTOFMEMORY;
        return com::get_interface(static_cast<Interface*>(made), reinterpret_cast<void**>(out));
    }

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        if (iid == kIid || iid == IID_IUnknown) {
            return com::get_interface(static_cast<Interface*>(this), object);
        }
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT Next(ULONG count, Item** items, ULONG* fetched) override
    {
        if (items == nullptr)
            return E_POINTER;
        if (fetched == nullptr && count > 1)
            return E_INVALIDARG;
        if (fetched != nullptr)
            *fetched = 0;
        LockFor call(list_.lock());
        if (!list_.in_sync())
            return VFW_E_ENUM_OUT_OF_SYNC;
        ULONG got = 0;
        while (got < count && list_.hand_out(position_, &items[got])) {
            ++position_;
            ++got;
        }
        if (fetched != nullptr)
            *fetched = got;
        return got == count ? S_OK : S_FALSE;
    }

    HRESULT Skip(ULONG count) override
    {
        LockFor call(list_.lock());
        if (!list_.in_sync())
            return VFW_E_ENUM_OUT_OF_SYNC;
        for (; count > 0; --count, ++position_) {
            if (!list_.has(position_))
                return S_FALSE;
        }
        return S_OK;
    }

    HRESULT Reset() override
    {
        list_.resync();
        position_ = 0;
        return S_OK;
    }

    HRESULT Clone(Interface** clone) override { return create(list_, clone, position_); }

private:
    // The list's lock, when it has one, for the length of a call.
    class LockFor {
    public:
        explicit LockFor(platform::CriticalSection* lock)
            : lock_(lock)
        {
            if (lock_ != nullptr)
                lock_->enter();
        }
        ~LockFor()
        {
            if (lock_ != nullptr)
                lock_->leave();
        }
        LockFor(const LockFor&) = delete;
        LockFor& operator=(const LockFor&) = delete;

    private:
        platform::CriticalSection* const lock_;
    };

    List list_;
    size_t position_;
};

}  // namespace graph
