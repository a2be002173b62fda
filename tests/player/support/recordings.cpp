/*
 * Turns the test plans into dvrgen generator options and writes the recording: a ZUZ archive built
 * from the standard recording, or a raw MZR drive built from a simple recording with encoded
 * video. Each function returns true only when the generator reports success. When the caller
 * passes no manifest, the generator fills a local one that is then dropped.
 */
#include "player/support/recordings.h"

#include "tools/dvrgen/mzr/mzr_drive_writer.h"
#include "tools/dvrgen/mzr/mzr_frame_source.h"
#include "tools/dvrgen/mzr/mzr_geometry.h"

namespace player_test {

bool write_zuz_archive(const std::string& path, const ZuzArchivePlan& plan, dvrgen::ZuzManifest* manifest)
{
    dvrgen::StandardOptions o;
    o.product = plan.product;
    o.sub_product = plan.sub_product;
    o.channels = plan.channels;
    o.minutes = plan.minutes;
    o.fps = plan.fps;
    // A group of pictures as long as the frame rate puts one I-frame in every second.
    o.gop = plan.fps;
    o.audio = plan.audio;
    o.reuse_video = true;
    o.block_size = 256 * 1024;
    o.drive_bytes = 1ull << 30;
    dvrgen::ZuzManifest m;
    return dvrgen::write_zuz_archive(dvrgen::zuz_standard_recording(o), path, manifest ? manifest : &m) ==
           dvrgen::GEN_OK;
}

bool write_mzr_drive(const std::string& path, const MzrDrivePlan& plan, dvrgen::mzr::Manifest* manifest)
{
    namespace gen = dvrgen::mzr;
    gen::Recording rec =
        gen::simple_recording(gen::marketed_sectors(80), plan.channels, gen::kDefaultStart, plan.seconds);
    rec.fps = plan.fps;
    rec.gop = plan.fps;
    rec.audio = plan.audio;
    rec.pcm_type = plan.pcm_type;
    rec.wrap = plan.wrap;
    // Zero leaves the recording's own limit in place.
    if (plan.entries_per_block)
        rec.max_entries_per_block = plan.entries_per_block;
    auto source = gen::make_encoded_source(rec.width, rec.height);
    gen::Manifest m;
    std::string error;
    return gen::write_drive(rec, *source, path, manifest ? manifest : &m, &error) == 0;
}

}  // namespace player_test
