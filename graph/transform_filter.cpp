/*
 * The two pins forward every connection and streaming call to CTransformFilter, whose pure
 * virtuals the derived filter supplies. The output pin accepts nothing until the input is
 * connected, since its types come from GetMediaType and CheckTransform against the input's current
 * type. On the streaming thread, a sample first passes the input pin's base checks.
 * CTransformFilter::Receive then copies its times and flags into an output buffer, calls Transform
 * and delivers. End-of-stream, flushes and new segments are passed downstream only when the output
 * is connected.
 */
#include "graph/transform_filter.h"

#include "graph/errors.h"

namespace graph {

CTransformInputPin::CTransformInputPin(CTransformFilter* filter, HRESULT* hr)
    : CBaseInputPin("transform input pin", filter, filter->filter_lock(), hr, "In"),
      transform_(filter)
{
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* type)
{
    if (type == nullptr)
        return E_POINTER;
    return transform_->CheckInputType(type);
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* type)
{
    const HRESULT hr = CBaseInputPin::SetMediaType(type);
    // The base pin records the type first; the filter is told only if that succeeded.
    return FAILED(hr) ? hr : transform_->SetMediaType(PINDIR_INPUT, type);
}

HRESULT CTransformInputPin::BreakConnect()
{
    // The filter is told before the base pin breaks the connection.
    transform_->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::Receive(IMediaSample* sample)
{
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // Any answer other than S_OK from the base checks is returned without transforming.
    if (hr != S_OK)
        return hr;
    return transform_->Receive(sample);
}

HRESULT CTransformInputPin::EndOfStream()
{
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return transform_->EndOfStream();
}

HRESULT CTransformInputPin::BeginFlush()
{
    // The base pin's flush state changes before the flush goes downstream.
    CBaseInputPin::BeginFlush();
    return transform_->BeginFlush();
}

HRESULT CTransformInputPin::EndFlush()
{
    CBaseInputPin::EndFlush();
    return transform_->EndFlush();
}

HRESULT CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBaseInputPin::NewSegment(start, stop, rate);
    // With nothing downstream, the segment goes nowhere and S_OK is returned.
    return transform_->output_pin()->IsConnected() ? transform_->output_pin()->DeliverNewSegment(start, stop, rate)
                                                   : S_OK;
}

CTransformOutputPin::CTransformOutputPin(CTransformFilter* filter, HRESULT* hr)
    : CBaseOutputPin("transform output pin", filter, filter->filter_lock(), hr, "Out"),
      transform_(filter)
{
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin)
{
    // The output's types depend on the input's: connect the input first.
    if (!transform_->input_pin()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* type)
{
    if (type == nullptr)
        return E_POINTER;
    if (!transform_->input_pin()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return transform_->CheckTransform(&transform_->input_pin()->CurrentMediaType(), type);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* type)
{
    // With no input type, the list of output types is empty.
    if (!transform_->input_pin()->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    return transform_->GetMediaType(position, type);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* type)
{
    const HRESULT hr = CBaseOutputPin::SetMediaType(type);
    return FAILED(hr) ? hr : transform_->SetMediaType(PINDIR_OUTPUT, type);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    return transform_->DecideBufferSize(allocator, props);
}

CTransformFilter::CTransformFilter(const char* object_name, REFCLSID clsid)
    : CBaseFilter(object_name, clsid, &filter_lock_)
{
    HRESULT hr = S_OK;
    input_ = std::make_unique<CTransformInputPin>(this, &hr);
    output_ = std::make_unique<CTransformOutputPin>(this, &hr);
}

CTransformFilter::~CTransformFilter() = default;

CBasePin* CTransformFilter::GetPin(int index)
{
    // Index 0 is the input and 1 the output; any other index gives null.
    if (index == 0)
        return input_.get();
    if (index == 1)
        return output_.get();
    return nullptr;
}

HRESULT CTransformFilter::Receive(IMediaSample* sample)
{
    // With no output connected, the sample is consumed and S_OK is returned.
    if (!output_->IsConnected())
        return S_OK;  // nobody downstream: drop
    IMediaSample* out = nullptr;
    HRESULT hr = output_->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    hr = sample->GetTime(&start, &stop);
    // S_OK copies both times and VFW_S_NO_STOP_TIME only the start; any other result sets no time
    // on the output.
    if (hr == S_OK) {
        out->SetTime(&start, &stop);
    } else if (hr == VFW_S_NO_STOP_TIME) {
        out->SetTime(&start, nullptr);
    }
    out->SetSyncPoint(sample->IsSyncPoint() == S_OK);
    out->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
    out->SetPreroll(sample->IsPreroll() == S_OK);
    hr = Transform(sample, out);
    // S_OK delivers, S_FALSE drops the sample without error, and any other result is returned
    // without delivering.
    if (hr == S_OK)
        hr = output_->Deliver(out);
    else if (hr == S_FALSE)
        hr = S_OK;  // dropped on purpose
    // The output buffer's reference is dropped on every path once it was obtained.
    out->Release();
    return hr;
}

// Each of these three returns S_OK when nothing is connected downstream.
HRESULT CTransformFilter::EndOfStream() { return output_->IsConnected() ? output_->DeliverEndOfStream() : S_OK; }

HRESULT CTransformFilter::BeginFlush() { return output_->IsConnected() ? output_->DeliverBeginFlush() : S_OK; }

HRESULT CTransformFilter::EndFlush() { return output_->IsConnected() ? output_->DeliverEndFlush() : S_OK; }

}  // namespace graph
