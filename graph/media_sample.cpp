/*
 * A buffer from an allocator, together with the properties a sample carries: times, media times,
 * flags, data length and an optional media type. The reference count belongs to the sample. When
 * it reaches zero, the sample is handed back through its allocator's ReleaseBuffer rather than
 * deleted. reset clears the per-use properties and the copied type. The buffer and its size come
 * from the allocator; the sample owns only its copy of the media type.
 */
#include "graph/media_sample.h"

#include "graph/errors.h"
#include "graph/mem_allocator.h"

namespace graph {

CMediaSample::CMediaSample(CMemAllocator* allocator, BYTE* buffer, LONG size)
    : CUnknown("media sample"),
      allocator_(allocator),
      buffer_(buffer),
      size_(size)
{
}

CMediaSample::~CMediaSample() { delete_media_type(media_type_); }

HRESULT CMediaSample::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (iid == IID_IMediaSample || iid == IID_IUnknown) {
        return com::get_interface(static_cast<IMediaSample*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

ULONG CMediaSample::NonDelegatingAddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG CMediaSample::NonDelegatingRelease()
{
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // At zero the sample goes back to the allocator, which owns its lifetime; nothing is deleted
    // here.
    if (left == 0)
        allocator_->ReleaseBuffer(this);
    return left;
}

void CMediaSample::reset()
{
    actual_length_ = 0;
    time_valid_ = stop_valid_ = media_time_valid_ = false;
    sync_point_ = preroll_ = discontinuity_ = false;
    delete_media_type(media_type_);
    media_type_ = nullptr;
}

HRESULT CMediaSample::GetPointer(BYTE** buffer)
{
    if (buffer == nullptr)
        return E_POINTER;
    *buffer = buffer_;
    return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop)
{
    if (start == nullptr || stop == nullptr)
        return E_POINTER;
    if (!time_valid_)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = start_;
    // A start-only sample reports stop as start + 1: start 400000 gives stop 400001 with
    // VFW_S_NO_STOP_TIME.
    if (!stop_valid_) {
        *stop = start_ + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *stop = stop_;
    return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop)
{
    // A null start clears both times, so a stop given without a start is ignored.
    time_valid_ = start != nullptr;
    stop_valid_ = time_valid_ && stop != nullptr;
    if (time_valid_)
        start_ = *start;
    if (stop_valid_)
        stop_ = *stop;
    return S_OK;
}

HRESULT CMediaSample::SetSyncPoint(BOOL sync)
{
    sync_point_ = sync != 0;
    return S_OK;
}

HRESULT CMediaSample::SetPreroll(BOOL preroll)
{
    preroll_ = preroll != 0;
    return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(LONG length)
{
    // The length may equal the buffer size: with size 4096, 4096 is accepted and 4097 gives
    // E_INVALIDARG.
    if (length < 0 || length > size_)
        return E_INVALIDARG;
    actual_length_ = length;
    return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** type)
{
    if (type == nullptr)
        return E_POINTER;
    *type = nullptr;
    if (media_type_ == nullptr)
        return S_FALSE;
    *type = create_media_type(*media_type_);
    return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* type)
{
    delete_media_type(media_type_);
    media_type_ = nullptr;
    if (type == nullptr)
        return S_OK;
    media_type_ = create_media_type(*type);
    return media_type_ != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetDiscontinuity(BOOL discontinuity)
{
    discontinuity_ = discontinuity != 0;
    return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* stop)
{
    if (start == nullptr || stop == nullptr)
        return E_POINTER;
    if (!media_time_valid_)
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = media_start_;
    *stop = media_stop_;
    return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* stop)
{
    // Media times are kept only as a pair; if either pointer is null, both are cleared.
    media_time_valid_ = start != nullptr && stop != nullptr;
    if (media_time_valid_) {
        media_start_ = *start;
        media_stop_ = *stop;
    }
    return S_OK;
}

}  // namespace graph
