/*
 * Media-type records are copied with their format block and freed again here, and CMediaType wraps
 * that as an owning value. copy_media_type makes the deep copy and free_media_type undoes it.
 * create_media_type and delete_media_type do the same around a record on the C heap. CMediaType's
 * copy constructors and assignments all go through assign, which frees and then copies. Matching
 * compares the three GUIDs and the format bytes; a GUID_NULL field in a partial type matches
 * anything.
 */
#include "graph/media_type.h"

#include <cstdlib>
#include <cstring>

#include "graph/errors.h"

void free_media_type(AM_MEDIA_TYPE& type)
{
    // std::free ignores null, so a type without a format is fine; the cleared fields make a second
    // call do nothing more.
    std::free(type.pbFormat);
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    if (type.pUnk != nullptr) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

HRESULT copy_media_type(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE& source)
{
    if (target == nullptr)
        return E_POINTER;
    *target = source;
    // The plain assignment copied the pointer, so it is cleared at once; target must never share
    // source's block.
    target->pbFormat = nullptr;
    target->cbFormat = 0;
    // A block is copied only when both the length and the pointer are set; otherwise target ends
    // with no format and a length of 0.
    if (source.cbFormat != 0 && source.pbFormat != nullptr) {
        target->pbFormat = static_cast<BYTE*>(std::malloc(source.cbFormat));
        if (target->pbFormat == nullptr) {
            // pUnk is cleared on failure because it was never AddRef'd, so the caller has nothing
            // to free or release.
            target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source.pbFormat, source.cbFormat);
        target->cbFormat = source.cbFormat;
    }
    // The AddRef comes only after the format copy has succeeded, so a failed copy leaves the count
    // as it was.
    if (target->pUnk != nullptr)
        target->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* create_media_type(const AM_MEDIA_TYPE& source)
{
    // The record comes from std::malloc to match the std::free in delete_media_type;
    // copy_media_type then sets every field.
    auto* type = static_cast<AM_MEDIA_TYPE*>(std::malloc(sizeof(AM_MEDIA_TYPE)));
    if (type == nullptr)
        return nullptr;
    if (FAILED(copy_media_type(type, source))) {
        std::free(type);
        return nullptr;
    }
    return type;
}

void delete_media_type(AM_MEDIA_TYPE* type)
{
    if (type == nullptr)
        return;
    free_media_type(*type);
    std::free(type);
}

CMediaType::CMediaType()
    : AM_MEDIA_TYPE{}
{
    // A default type describes fixed-size samples of 1 byte.
    bFixedSizeSamples = 1;
    lSampleSize = 1;
}

CMediaType::CMediaType(const GUID& major)
    : CMediaType()
{
    majortype = major;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& other)
    : AM_MEDIA_TYPE{}
{
    assign(other);
}

CMediaType::CMediaType(const CMediaType& other)
    : AM_MEDIA_TYPE{}
{
    assign(other);
}

CMediaType& CMediaType::operator=(const CMediaType& other)
{
    // assign frees before it copies, so assigning an object to itself would read a freed block.
    if (this != &other)
        assign(other);
    return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other)
{
    // The AM_MEDIA_TYPE given may be this object's own base.
    if (this != &other)
        assign(other);
    return *this;
}

CMediaType::~CMediaType() { free_media_type(*this); }

void CMediaType::assign(const AM_MEDIA_TYPE& other)
{
    free_media_type(*this);
    if (FAILED(copy_media_type(this, other))) {
        // Out of memory: keep the GUIDs, lose the format; IsValid callers
        // then see a type whose format does not match and refuse it.
        pbFormat = nullptr;
        cbFormat = 0;
    }
}

void CMediaType::SetSampleSize(ULONG size)
{
    // For example, 4096 gives fixed-size samples of 4096 bytes, and 0 gives variable-size samples
    // with a size of 0.
    bFixedSizeSamples = size != 0 ? 1 : 0;
    lSampleSize = size;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length)
{
    // At least one byte is asked for, so a zero length still returns a non-null block; cbFormat
    // still records 0. The old block is freed only after the new one exists, so a failure keeps
    // the old format.
    auto* block = static_cast<BYTE*>(std::calloc(length == 0 ? 1 : length, 1));
    if (block == nullptr)
        return nullptr;
    std::free(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return block;
}

bool CMediaType::SetFormat(const BYTE* format, ULONG length)
{
    // The old block goes only after the copy: format may point into it (a
    // format shortened in place).
    BYTE* old = pbFormat;
    // pbFormat is cleared first so that AllocFormatBuffer does not free the old block while format
    // may still point into it. On failure the old block is put back.
    pbFormat = nullptr;
    BYTE* block = AllocFormatBuffer(length);
    if (block != nullptr && length != 0)
        std::memcpy(block, format, length);
    if (block == nullptr)
        pbFormat = old;
    else
        std::free(old);
    return block != nullptr;
}

bool CMediaType::IsPartiallySpecified() const
{
    // True when at least one of the three GUIDs is GUID_NULL.
    return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

bool CMediaType::MatchesPartial(const AM_MEDIA_TYPE& partial) const
{
    // For example, a partial type that gives only MEDIATYPE_Video fits every video type, whatever
    // its subtype and format.
    if (!(partial.majortype == GUID_NULL) && !(partial.majortype == majortype))
        return false;
    if (!(partial.subtype == GUID_NULL) && !(partial.subtype == subtype))
        return false;
    // The format block is compared only when partial names a format type; then its length and its
    // bytes must both be equal.
    if (!(partial.formattype == GUID_NULL)) {
        if (!(partial.formattype == formattype))
            return false;
        if (partial.cbFormat != cbFormat)
            return false;
        if (cbFormat != 0 && std::memcmp(partial.pbFormat, pbFormat, cbFormat) != 0)
            return false;
    }
    return true;
}

bool CMediaType::operator==(const AM_MEDIA_TYPE& other) const
{
    // pUnk and the sample-size and compression fields do not take part in the comparison.
    return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype &&
           cbFormat == other.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

HRESULT single_type_position(int position, const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    // Position 0 gives S_OK, 1 gives VFW_S_NO_MORE_ITEMS and -1 gives E_INVALIDARG.
    return position > 0 ? VFW_S_NO_MORE_ITEMS : S_OK;
}
