// Reference counting for the objects we hand out across the component-model
// boundary. A class derives from its interfaces and from CUnknown, answers
// its interfaces in NonDelegatingQueryInterface and routes the IUnknown
// methods of all its interfaces there with LUMBRA_DECLARE_IUNKNOWN:
//
//   class CThing : public IThing, public com::CUnknown {
//   public:
//       LUMBRA_DECLARE_IUNKNOWN
//       HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
//           if (iid == IID_IThing || iid == IID_IUnknown)
//               return com::get_interface(static_cast<IThing*>(this), object);
//           return CUnknown::NonDelegatingQueryInterface(iid, object);
//       }
//   };
//
// Objects start with a count of 0; whoever creates one takes the first
// reference (usually through QueryInterface). Each live CUnknown is counted
// in its module's object count, which DllCanUnloadNow reports. Objects are
// never aggregated: the outer-object parameter of the class factory must be
// null.
#pragma once

#include <atomic>

#include "lumbra/com.h"

namespace com {

class CUnknown {
public:
    explicit CUnknown(const char* name);
    virtual ~CUnknown();
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    // E_POINTER for a null object, else E_NOINTERFACE: the derived class
    // answers IID_IUnknown with its primary interface so identity holds.
    virtual HRESULT NonDelegatingQueryInterface(REFIID iid, void** object);
    virtual ULONG NonDelegatingAddRef();
    // Deletes the object when the count reaches 0.
    virtual ULONG NonDelegatingRelease();

    const char* object_name() const { return name_; }

private:
    const char* name_;  // static text, for diagnostics
    std::atomic<ULONG> ref_count_{0};
};

// Stores itf in *object and takes a reference on it.
template <class Interface>
HRESULT get_interface(Interface* itf, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = itf;
    itf->AddRef();
    return S_OK;
}

// Hands out a freshly made object (null when its allocation failed) as the
// interface iid asks for: *object is null and the object gone unless the
// query succeeds. For the create functions of our own classes.
template <class Object>
HRESULT hand_out_new(Object* made, REFIID iid, void** object)
{
    if (object == nullptr) {
        delete made;
        return E_POINTER;
    }
    *object = nullptr;
    if (made == nullptr)
        return E_OUTOFMEMORY;
    made->NonDelegatingAddRef();
    const HRESULT hr = made->NonDelegatingQueryInterface(iid, object);
    made->NonDelegatingRelease();
    return hr;
}

}  // namespace com

#define LUMBRA_DECLARE_IUNKNOWN                                                                                        \
    HRESULT QueryInterface(REFIID iid, void** object) override { return NonDelegatingQueryInterface(iid, object); }    \
    ULONG AddRef() override { return NonDelegatingAddRef(); }                                                          \
    ULONG Release() override { return NonDelegatingRelease(); }
