#include "player/support/recordings.h"

#include "tools/dvrgen/mzr_drive_writer.h"
#include "tools/dvrgen/mzr_frame_source.h"
#include "tools/dvrgen/mzr_geometry.h"

namespace player_test {

bool write_zuz_archive(const std::string& path, const ZuzSpec& spec, dvrgen::ZuzManifest* manifest)
{
    dvrgen::StandardOptions o;
    o.product = spec.product;
    o.sub_product = spec.sub_product;
    o.channels = spec.channels;
    o.minutes = spec.minutes;
    o.fps = spec.fps;
    o.gop = spec.fps;
    o.audio = spec.audio;
    o.reuse_video = true;
    o.block_size = 256 * 1024;
    o.drive_bytes = 1ull << 30;
    dvrgen::ZuzManifest m;
    return dvrgen::write_zuz_archive(dvrgen::zuz_standard_recording(o), path, manifest ? manifest : &m) ==
           dvrgen::GEN_OK;
}

bool write_mzr_drive(const std::string& path, const MzrSpec& spec, dvrgen::mzr::Manifest* manifest)
{
    namespace gen = dvrgen::mzr;
    gen::Recording rec = gen::simple_recording(gen::marketed_sectors(80), spec.channels, gen::kDefaultStart,
                                               spec.seconds);
    rec.fps = spec.fps;
    rec.gop = spec.fps;
    rec.audio = spec.audio;
    rec.pcm_type = spec.pcm_type;
    auto source = gen::make_encoded_source(rec.width, rec.height);
    gen::Manifest m;
    std::string error;
    return gen::write_drive(rec, *source, path, manifest ? manifest : &m, &error) == 0;
}

}  // namespace player_test
