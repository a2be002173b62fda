// The base of a filter that turns each input sample into one output sample
// (a decoder, a compressor). Input pin "In", output pin "Out".
//
// Connection: the input first (CheckInputType); the output offers
// GetMediaType's types and accepts what CheckTransform accepts for the
// connected input type; the output's buffers are sized by DecideBufferSize.
// Receive runs on the upstream streaming thread: a buffer from the output
// allocator, times, sync point and discontinuity copied, Transform, Deliver
// (Transform S_FALSE drops the sample). End-of-stream and flushes are passed
// downstream. State changes run under filter_lock_; the output allocator is
// decommitted on Stop, which ends a Receive waiting for a buffer.
#pragma once

#include <memory>

#include "graph/base_filter.h"
#include "graph/input_pin.h"
#include "graph/output_pin.h"

namespace graph {

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
public:
    CTransformInputPin(CTransformFilter* filter, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT BreakConnect() override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    CTransformFilter* const transform_;
};

class CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(CTransformFilter* filter, HRESULT* hr);
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) override;

private:
    CTransformFilter* const transform_;
};

class CTransformFilter : public CBaseFilter {
public:
    CTransformFilter(const char* object_name, REFCLSID clsid);
    ~CTransformFilter() override;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override;

    // What the derived filter supplies (connection: application thread,
    // filter lock held; Transform: streaming thread).
    virtual HRESULT CheckInputType(const CMediaType* input) = 0;
    virtual HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) = 0;
    virtual HRESULT GetMediaType(int position, CMediaType* type) = 0;
    virtual HRESULT Transform(IMediaSample* input, IMediaSample* output) = 0;
    virtual HRESULT SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
    virtual HRESULT BreakConnect(PIN_DIRECTION) { return S_OK; }
    // Streaming thread; the default does the work described above.
    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();

    CTransformInputPin* input_pin() { return input_.get(); }
    CTransformOutputPin* output_pin() { return output_.get(); }

protected:
    platform::CriticalSection filter_lock_;
    std::unique_ptr<CTransformInputPin> input_;
    std::unique_ptr<CTransformOutputPin> output_;
};

}  // namespace graph
