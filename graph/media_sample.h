// A sample of a CMemAllocator: one buffer with its times and flags. The
// allocator owns it; its reference count only says whether it is out. When
// the last reference is released the sample goes back to its allocator.
// Used by one thread at a time, the holder of the reference.
#pragma once

#include "com/unknown.h"
#include "graph/interfaces.h"

namespace graph {

class CMemAllocator;

class CMediaSample : public IMediaSample, public com::CUnknown {
public:
    CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size);
    ~CMediaSample() override;

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    ULONG NonDelegatingAddRef() override;
    // At 0 the sample returns to its allocator instead of being deleted.
    ULONG NonDelegatingRelease() override;

    HRESULT GetPointer(BYTE** buffer) override;
    LONG GetSize() override { return size_; }
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
    HRESULT IsSyncPoint() override { return sync_point_ ? S_OK : S_FALSE; }
    HRESULT SetSyncPoint(BOOL sync) override;
    HRESULT IsPreroll() override { return preroll_ ? S_OK : S_FALSE; }
    HRESULT SetPreroll(BOOL preroll) override;
    LONG GetActualDataLength() override { return actual_length_; }
    HRESULT SetActualDataLength(LONG length) override;
    HRESULT GetMediaType(AM_MEDIA_TYPE** type) override;
    HRESULT SetMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT IsDiscontinuity() override { return discontinuity_ ? S_OK : S_FALSE; }
    HRESULT SetDiscontinuity(BOOL discontinuity) override;
    HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
    HRESULT SetMediaTime(LONGLONG* start, LONGLONG* stop) override;

    // Allocator only, while the sample is free: forget times, flags, type.
    void reset();

private:
    CMemAllocator* const allocator_;
    BYTE* const buffer_;
    const LONG size_;
    std::atomic<ULONG> refs_{0};
    // Holder's thread only:
    LONG actual_length_ = 0;
    bool time_valid_ = false;
    bool stop_valid_ = false;
    REFERENCE_TIME start_ = 0;
    REFERENCE_TIME stop_ = 0;
    bool media_time_valid_ = false;
    LONGLONG media_start_ = 0;
    LONGLONG media_stop_ = 0;
    bool sync_point_ = false;
    bool preroll_ = false;
    bool discontinuity_ = false;
    AM_MEDIA_TYPE* media_type_ = nullptr;
};

}  // namespace graph
