/*
 * Supplies the allocator handling and state checks of an input pin. GetAllocator makes a
 * CMemAllocator on first use, and NotifyAllocator replaces it with the one upstream chose; both
 * work under the filter lock and keep a reference of their own. Inactive decommits the allocator
 * but keeps it, while BreakConnect also releases it, so a later connection starts with a fresh
 * one. The flag set by BeginFlush and cleared by EndFlush is what CheckStreaming reports as
 * S_FALSE.
 */
#include "graph/input_pin.h"

#include "graph/base_filter.h"
#include "graph/errors.h"
#include "graph/mem_allocator.h"

namespace graph {

CBaseInputPin::CBaseInputPin(const char* object_name, CBaseFilter* filter, platform::CriticalSection* lock, HRESULT* hr,
                             const char* pin_name)
    : CBasePin(object_name, filter, lock, hr, pin_name, PINDIR_INPUT)
{
}

CBaseInputPin::~CBaseInputPin()
{
    if (allocator_ != nullptr)
        allocator_->Release();
}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IMemInputPin)
        return com::get_interface(static_cast<IMemInputPin*>(this), object);
    return CBasePin::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator)
{
    if (allocator == nullptr)
        return E_POINTER;
    platform::ScopedLock lock(*lock_);
    if (allocator_ == nullptr) {
        const HRESULT hr = CMemAllocator::create(&allocator_);
        if (FAILED(hr))
            return hr;
    }
    *allocator = allocator_;
    // The caller gets a reference of its own, and allocator_ keeps the pin's.
    allocator_->AddRef();
    return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL read_only)
{
    if (allocator == nullptr)
        return E_POINTER;
    platform::ScopedLock lock(*lock_);
    // AddRef comes before Release so that notifying the allocator already held can't free it in
    // between.
    allocator->AddRef();
    if (allocator_ != nullptr)
        allocator_->Release();
    allocator_ = allocator;
    read_only_ = read_only != 0;
    return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT CBaseInputPin::CheckStreaming()
{
    // The checks run in order: an unconnected pin fails first, then a stopped one, and only after
    // both does flushing give S_FALSE.
    if (connected_ == nullptr)
        return VFW_E_NOT_CONNECTED;
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    if (flushing_)
        return S_FALSE;
    return S_OK;
}

HRESULT CBaseInputPin::Receive(IMediaSample* sample)
{
    if (sample == nullptr)
        return E_POINTER;
    return CheckStreaming();
}

HRESULT CBaseInputPin::BreakConnect()
{
    if (allocator_ != nullptr) {
        allocator_->Decommit();
        allocator_->Release();
        allocator_ = nullptr;
    }
    return S_OK;
}

HRESULT CBaseInputPin::Inactive()
{
    if (allocator_ != nullptr)
        allocator_->Decommit();
    return S_OK;
}

HRESULT CBaseInputPin::BeginFlush()
{
    flushing_ = true;
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush()
{
    flushing_ = false;
    return S_OK;
}

}  // namespace graph
