/*
 * Implements CUnknown's counting: construction and destruction adjust the module's object count,
 * and the reference count deletes the object when it reaches zero.
 */
#include "com/unknown.h"

#include "com/module.h"

namespace com {

CUnknown::CUnknown(const char* name)
    : name_(name)
{
    module_object_created();
}

CUnknown::~CUnknown() { module_object_destroyed(); }

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() { return ref_count_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG CUnknown::NonDelegatingRelease()
{
    const ULONG left = ref_count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // left is a local, so returning it after delete touches no member.
    if (left == 0)
        delete this;
    return left;
}

}  // namespace com
