/*
 * Fixed-size samples are handed out from one block of memory. SetProperties records the sizes.
 * Commit allocates the block and one CMediaSample per buffer, GetBuffer takes a sample from the
 * free list and ReleaseBuffer puts it back. mutex_ guards the properties, the committed flag, the
 * count of samples out and both lists. sample_returned_ wakes waiting GetBuffer calls when a
 * sample comes back or Decommit runs. Memory is freed only when the allocator is not committed and
 * no sample is out: in Decommit, or in the ReleaseBuffer that brings back the last sample.
 */
#include "graph/mem_allocator.h"

#include <new>

#include "graph/errors.h"

namespace graph {

CMemAllocator::CMemAllocator()
    : CUnknown("memory allocator")
{
}

CMemAllocator::~CMemAllocator()
{
    // The lock is taken because free_memory expects mutex_ to be held.
    std::lock_guard<std::mutex> lock(mutex_);
    free_memory();
}

HRESULT CMemAllocator::create(IMemAllocator** allocator)
{
    if (allocator == nullptr)
        return E_POINTER;
    // nothrow allocation lets out-of-memory come back as E_OUTOFMEMORY; get_interface hands the
    // caller its reference.
    auto* made = new (std::nothrow) CMemAllocator;
    if (made == nullptr)
        return E_OUTOFMEMORY;
    return com::get_interface(static_cast<IMemAllocator*>(made), reinterpret_cast<void**>(allocator));
}

HRESULT CMemAllocator::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IMemAllocator || iid == IID_IUnknown) {
        return com::get_interface(static_cast<IMemAllocator*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
{
    if (request == nullptr || actual == nullptr)
        return E_POINTER;
    if (request->cBuffers < 0 || request->cbBuffer < 0 || request->cbPrefix < 0)
        return E_INVALIDARG;
    // A cbAlign of 0 or less means 1. The power-of-two test accepts 16 (16 & 15 is 0) and refuses
    // 12 (12 & 11 is 8).
    const LONG align = request->cbAlign <= 0 ? 1 : request->cbAlign;
    if ((align & (align - 1)) != 0)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    if (committed_)
        return VFW_E_ALREADY_COMMITTED;
    if (outstanding_ != 0)
        return VFW_E_BUFFERS_OUTSTANDING;
    // Buffers cut for the earlier sizes are dropped, so the next Commit allocates with the new
    // ones.
    free_memory();
    props_ = *request;
    props_.cbAlign = align;
    *actual = props_;
    return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props)
{
    if (props == nullptr)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    *props = props_;
    return S_OK;
}

HRESULT CMemAllocator::Commit()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (committed_)
        return S_OK;
    // Commit gives VFW_E_SIZENOTSET until SetProperties has set a positive count and size.
    if (props_.cBuffers <= 0 || props_.cbBuffer <= 0)
        return VFW_E_SIZENOTSET;
    // memory_ is still present after a Decommit that had samples out; committing again reuses
    // those samples unchanged.
    if (memory_ == nullptr) {
        if (outstanding_ != 0)
            return VFW_E_BUFFERS_OUTSTANDING;  // previous decommit not finished
        // Each buffer's stride is rounded up to the alignment. For example, a prefix of 0, a size
        // of 100 and an alignment of 16 give (115 / 16) * 16 = 112.
        const size_t stride = (static_cast<size_t>(props_.cbPrefix + props_.cbBuffer) + props_.cbAlign - 1) /
                              props_.cbAlign * props_.cbAlign;
        // The extra cbAlign bytes leave room to round the start of the block up to the alignment.
        memory_.reset(new (std::nothrow) BYTE[stride * props_.cBuffers + props_.cbAlign]);
        if (memory_ == nullptr)
            return E_OUTOFMEMORY;
        auto base = reinterpret_cast<uintptr_t>(memory_.get());
        base = (base + props_.cbAlign - 1) / props_.cbAlign * props_.cbAlign;
        for (LONG i = 0; i < props_.cBuffers; ++i) {
            // The prefix bytes sit in front of each buffer, inside its stride.
            BYTE* buffer = reinterpret_cast<BYTE*>(base + stride * i) + props_.cbPrefix;
            samples_.push_back(std::make_unique<CMediaSample>(this, buffer, props_.cbBuffer));
            free_.push_back(samples_.back().get());
        }
    }
    committed_ = true;
    return S_OK;
}

HRESULT CMemAllocator::Decommit()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Once committed_ is cleared, every waiting GetBuffer and every new call returns
    // VFW_E_NOT_COMMITTED.
    committed_ = false;
    // With samples out, the memory goes when the last one is back.
    if (outstanding_ == 0)
        free_memory();
    sample_returned_.notify_all();
    return S_OK;
}

void CMemAllocator::free_memory()
{
    // free_ holds raw pointers into samples_, so it is emptied before the samples are destroyed.
    free_.clear();
    samples_.clear();
    memory_.reset();
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags)
{
    if (sample == nullptr)
        return E_POINTER;
    *sample = nullptr;
    CMediaSample* taken = nullptr;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The conditions are checked again after each wake, because the wake may come from
        // Decommit or another caller may have taken the sample first.
        for (;;) {
            if (!committed_)
                return VFW_E_NOT_COMMITTED;
            if (!free_.empty())
                break;
            if ((flags & AM_GBF_NOWAIT) != 0)
                return VFW_E_TIMEOUT;
            sample_returned_.wait(lock);
        }
        taken = free_.back();
        free_.pop_back();
        ++outstanding_;
    }
    // The allocator holds one reference for each sample that is out.
    NonDelegatingAddRef();  // released when the sample comes back
    // The sample is reset outside the lock; from here on only this caller holds it.
    taken->reset();
    // Times are set only when start is given; stop may still be null.
    if (start != nullptr)
        taken->SetTime(start, stop);
    // This is the one reference the caller receives.
    taken->NonDelegatingAddRef();
    *sample = taken;
    return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* sample)
{
    if (sample == nullptr)
        return E_POINTER;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // sample must be one of this allocator's CMediaSample objects.
        free_.push_back(static_cast<CMediaSample*>(sample));
        --outstanding_;
        // This finishes a Decommit that was made while samples were out.
        if (!committed_ && outstanding_ == 0)
            free_memory();
        sample_returned_.notify_one();
    }
    // Outside the lock: this may be the last reference.
    NonDelegatingRelease();
    return S_OK;
}

}  // namespace graph
