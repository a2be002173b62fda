/*
 * Gives CHV_HDA its work area, its default results for optional operations, and its info and set
 * dispatch. The work area tlb comes from a WorkAreaSource, or from calloc when there is none. Its
 * deleter keeps both the source and the size, so the area goes back the way it came. tlb_grow
 * replaces tlb with a new zeroed area of the new size and keeps the old content that fits.
 * hda_info reads some fields without hda_lock and the rest under it. hda_set_fields handles a
 * fixed set of codes and returns false for all others.
 */
#include "drive/hda.h"

#include <cstdlib>
#include <cstring>

#include "drive/lvt_log.h"

HDA_STATUS CHV_HDA::fail_with(HDA_STATUS status, std::string why)
{
    failure_ = std::move(why);
    return status;
}

namespace {

// `bytes` zeros from the source, or from calloc when there is none. (One
// byte at least from calloc, so that an empty area is not taken for a
// failure.)
uint8_t* take_area(WorkAreaSource* source, size_t bytes)
{
    return source ? source->take(bytes) : static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
}

}  // namespace

void CHV_HDA::WorkAreaRelease::operator()(uint8_t* area) const
{
    // The deleter carries the byte count that was taken, so a source gets back exactly the size it
    // gave.
    if (source)
        source->give_back(area, bytes);
    else
        std::free(area);
}

CHV_HDA::CHV_HDA(WorkAreaSource* source)
    : CHV_THREAD(kMaxCapacity),
      tlb(take_area(source, kInitialWorkArea), WorkAreaRelease{source, kInitialWorkArea}),
      tlb_size(tlb ? kInitialWorkArea : 0),
      use_driver(platform::kOsMajorVersion >= 5 ? 1 : 0)
{
}

CHV_HDA::~CHV_HDA()
{
    // The concrete reader has joined its workers already; this second join
    // only guards against a reader that forgot to.
    join_workers();
    if (drive_handle) {
        lvt_log().log(kTagReader, 9, "HDA dtor() ---- close handle");
        drive_handle.reset();
    }
    tlb.reset();
    tlb_size = 0;
}

// Closing only waits for the workers; the drive handle and the work area stay until the
// destructor.
HDA_STATUS CHV_HDA::thread_close() { return thread_wait(); }
HDA_STATUS CHV_HDA::format() { return HDA_E_NOTIMPL; }
uint32_t CHV_HDA::archive_va() { return 0xFFFFFFFFu; }
HDA_STATUS CHV_HDA::reserved_a() { return HDA_OK; }
HDA_STATUS CHV_HDA::evm_control(uint32_t, uintptr_t, uintptr_t) { return HDA_E_NOTIMPL; }
HDA_STATUS CHV_HDA::reserved_b(uint32_t, uint32_t) { return HDA_OK; }
HDA_STATUS CHV_HDA::export_segment(uint8_t*) { return HDA_E_NOTIMPL; }
HDA_STATUS CHV_HDA::export_event(uint8_t*) { return HDA_E_NOTIMPL; }
HDA_STATUS CHV_HDA::log_export(const char*) { return HDA_OK; }
HDA_STATUS CHV_HDA::reserved_c(uint32_t) { return HDA_OK; }
HDA_STATUS CHV_HDA::disk_image(const char*, uint32_t) { return HDA_E_NOTIMPL; }

HDA_STATUS CHV_HDA::thread_wait()
{
    join_workers();
    return HDA_OK;
}

uint32_t CHV_HDA::hda_info(uint32_t code) const
{
    // The position and the progress are read without hda_lock (track_init
    // holds it for its whole scan while the player polls them), the fields
    // fixed once track_init has returned likewise, the others under it.
    switch (code) {
    case kInfoTrkTime:
        return trk_time.sec;
    case kInfoTrkSize:
        return trk_size;
    case kInfoProduct:
        return product;
    case kInfoTs:
        return ts;
    case kInfoTe:
        return te;
    case kInfoTotalSectors:
        return total_sectors;
    case kInfoSizeGb:
        return size_gb;
    case kInfoSegments:
        // Reports at least one segment, even before any segment has been counted.
        return segments == 0 ? 1 : segments;
    case kInfoEvents:
        return events;
    case kInfoNumber:
        return number;
    case kInfoType:
        return type;
    case kInfoChMask:
        return ch_mask;
    case kInfoRes:
        return res;
    default:
        break;
    }
    platform::ScopedLock lock(hda_lock);
    switch (code) {
    case kInfoAudioFollow:
        return audio_follow;
    case kInfoDir:
        // A negative dir comes back sign-extended to 32 bits: -1 is returned as 0xFFFFFFFF.
        return static_cast<uint32_t>(static_cast<int32_t>(dir));
    case kInfoSpeed:
        return speed;
    case kInfoCh:
        return ch;
    case kInfoTrkType:
        return trk_type;
    case kInfoWidth:
        return width;
    case kInfoHeight:
        return height;
    case kInfoAudio:
        return audio;
    case kInfoAudioFirst:
        return audio_first;
    case kInfoFrameTag:
        return frame_tag;
    case kInfoMeta:
        return meta;
    case kInfoArvBegin:
        return arv_begin;
    case kInfoArvEnd:
        return arv_end;
    case kInfoAudCh:
        return aud_ch;
    default:
        return HDA_E_ARG;
    }
}

HDA_STATUS CHV_HDA::tlb_grow(uint32_t count, uint32_t unit)
{
    // The size is computed in 64 bits, so count 65536 times unit 65536 (4 GiB) does not wrap. A
    // size above SIZE_MAX leaves grown null.
    uint64_t bytes = static_cast<uint64_t>(count) * unit;
    // A new area holds zeros already: only the kept content is written.
    WorkAreaSource* source = tlb.get_deleter().source;
    decltype(tlb) grown(nullptr, WorkAreaRelease{source, static_cast<size_t>(bytes)});
    if (bytes <= SIZE_MAX)
        grown.reset(take_area(source, static_cast<size_t>(bytes)));
    // On failure the old area is released too, which leaves the object with no area and tlb_size
    // 0.
    if (!grown) {
        tlb.reset();
        tlb_size = 0;
        return HDA_E_NOMEM;
    }
    // Shrinking keeps only the first bytes of the old area; growing keeps all tlb_size old bytes
    // and leaves the rest zero.
    size_t keep = tlb_size < bytes ? tlb_size : static_cast<size_t>(bytes);
    if (keep)
        std::memcpy(grown.get(), tlb.get(), keep);
    tlb = std::move(grown);
    tlb_size = static_cast<size_t>(bytes);
    return HDA_OK;
}

bool CHV_HDA::hda_set_fields(uint32_t code, intptr_t a, uint32_t b, HDA_STATUS* status)
{
    switch (code) {
    case kSetReserved3:
    case kSetReserved8:
        *status = HDA_OK;
        return true;
    case kSetAudioFollow:
        // Only 0 and 1 are accepted; any other value leaves audio_follow unchanged.
        if (a != 0 && a != 1) {
            *status = HDA_E_ARG;
            return true;
        }
        audio_follow = static_cast<uint8_t>(a);
        *status = HDA_OK;
        return true;
    case kSetOption:
        option = static_cast<uint8_t>(a);
        *status = HDA_OK;
        return true;
    case kSetCheckPair:
        *status = (a != 0 && b != 0) ? HDA_OK : HDA_E_FAIL;
        return true;
    case kSetArchiveBegin:
    case kSetArchiveEnd: {
        uint32_t& mark = code == kSetArchiveBegin ? arv_begin : arv_end;
        // With a non-null a, the mark takes the current track second and is also written through a
        // as a uint32_t pointer. With a null a, b is stored as given.
        if (a) {
            mark = trk_time.sec;
            *reinterpret_cast<uint32_t*>(a) = mark;
        } else {
            mark = b;
        }
        *status = HDA_OK;
        return true;
    }
    default:
        // Returning false tells the caller that the code is not one of these fields.
        return false;
    }
}
