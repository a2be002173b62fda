// The allocator of fixed-size buffers that output pins deliver through.
// Negotiation (SetProperties) happens on the application thread while the
// graph is stopped; GetBuffer runs on the upstream streaming thread and
// blocks while every sample is out; Commit/Decommit come from the pins'
// Active/Inactive. Decommit wakes a blocked GetBuffer, which is how Stop
// unblocks a source whose downstream keeps all buffers.
//
// Each sample out holds a reference on the allocator, so the allocator lives
// until the last sample is back.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "com/unknown.h"
#include "graph/interfaces.h"
#include "graph/media_sample.h"

namespace graph {

// GetBuffer flag: fail with VFW_E_TIMEOUT instead of waiting.
inline constexpr DWORD AM_GBF_NOWAIT = 4;
inline constexpr HRESULT VFW_E_TIMEOUT = make_hresult(0x8004022Eu);
inline constexpr HRESULT VFW_E_ALREADY_COMMITTED = make_hresult(0x8004020Fu);
inline constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = make_hresult(0x80040210u);

class CMemAllocator : public IMemAllocator, public com::CUnknown {
public:
    CMemAllocator();
    ~CMemAllocator() override;

    // A new allocator with one reference.
    static HRESULT create(IMemAllocator** allocator);

    LUMBRA_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override;
    HRESULT Commit() override;
    HRESULT Decommit() override;
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) override;
    HRESULT ReleaseBuffer(IMediaSample* sample) override;

private:
    void free_memory();  // with mutex_ held, no sample out

    std::mutex mutex_;
    std::condition_variable sample_returned_;
    // guarded by mutex_:
    ALLOCATOR_PROPERTIES props_{};
    bool committed_ = false;
    int outstanding_ = 0;
    std::unique_ptr<BYTE[]> memory_;
    std::vector<std::unique_ptr<CMediaSample>> samples_;
    std::vector<CMediaSample*> free_;
};

}  // namespace graph
