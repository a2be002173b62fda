/*
 * Implements the info and frames commands, each opening the path with the given type through
 * open_path. Info prints one JSON object of the reader's header values, its channel list and its
 * damage, and it prints that object even when opening failed partway. Frames may set a speed and a
 * start time, then takes up to count units, one track_delv and one hda_get each, and prints one
 * JSON line per unit through frame_line. Both put messages on err and return 1 on failure, and
 * frames also returns 1 when any block read failed.
 */
#include "tools/cli/commands.h"

#include <cstdio>
#include <string>
#include <vector>

#include "drive/mzr/mzr.h"
#include "drive/zuz/zuz.h"
#include "lumbra/unit_header.h"
#include "tools/cli/detect.h"
#include "tools/cli/json_text.h"
#include "tools/cli/reader.h"

namespace cli {

namespace {

std::string json_string(const std::string& s) { return json_text(s); }

// Takes the four bytes of tag low byte first and drops the zero ones: 0x00434241 gives "ABC".
std::string tag_text(uint32_t tag)
{
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(tag >> (8 * i));
        if (c)
            s += c;
    }
    return s;
}

// One unit of `frames`: "sec" and "ms" are its recording time (device
// seconds) for both families; an MZR drive keeps whole seconds, so its "ms"
// is 0 and "pts" adds the unit's presentation time. "size" counts the bytes
// written, header and data: a ZUZ header counts its data at byte 8, an MZR
// header the whole length.
std::string frame_line(uint32_t code, const uint8_t* record, size_t length, bool mzr)
{
    lumbra::UnitHeader h;
    lumbra::parse_unit_header(record, length, &h);
    const bool description = lumbra::is_stream_description(record, length);
    // A stream description counts 4 bytes whatever its header holds.
    const uint32_t size = description ? 4 : mzr ? h.size : uint32_t(lumbra::kUnitHeaderSize) + h.size;
    char line[160];
    // The channel is the code shifted right by 8 and the type is its low byte, so code 0x0301
    // gives ch 3 and type 1; for ZUZ a sub_second of 2500000 gives ms 250.
    int n = std::snprintf(line, sizeof line, "{\"ch\":%u,\"sec\":%u,\"ms\":%u,", code >> 8, h.seconds,
                          mzr ? 0u : h.sub_second / 10000);
    // n carries the offset of what is written so far, so "pts" lands between "ms" and "type".
    if (mzr && !description)
        n += std::snprintf(line + n, sizeof line - n, "\"pts\":%u.%06u,", h.time_seconds, h.sub_second);
    std::snprintf(line + n, sizeof line - n, "\"type\":%u,\"size\":%u}", code & 0xFF, size);
    return line;
}

}  // namespace

int run_info(const std::string& path, uint8_t type, FILE* out, FILE* err)
{
    Opened o = open_path(path, type);
    // A type of 0 means the path could not be opened at all; a set type with a failed status still
    // prints the JSON below.
    if (o.type == 0) {
        std::fprintf(err, "lumbra-cli: %s\n", o.error.c_str());
        return 1;
    }
    // Without a reader every header value prints as 0.
    auto info = [&](uint32_t code) { return o.reader ? o.reader->hda_info(code) : 0u; };
    // After a failed open the mask comes from kInfoChMask; after a good one, from the channels
    // actually recorded.
    const uint32_t mask = !o.reader ? 0u : HDA_FAILED(o.status) ? info(kInfoChMask) : o.reader->recorded_channels();
    std::string channels = "[";
    // Only bits 0 to 15 are listed: a mask of 0x5 gives [0,2].
    for (int c = 0; c < 16; ++c)
        if (mask & (1u << c))
            channels += (channels.size() > 1 ? "," : "") + std::to_string(c);
    channels += "]";
    char status[16];
    std::snprintf(status, sizeof status, "0x%08x", o.status);
    // With no reader the damage is all zero, so "complete" prints true.
    const CHV_HDA::SourceDamage damage = o.reader ? o.reader->damage() : CHV_HDA::SourceDamage{};
    const bool whole = damage.missing_bytes == 0 && damage.skipped_blocks == 0;
    const std::string note = damage.note.empty() ? "" : ",\"damage\":" + json_string(damage.note);
    std::fprintf(out,
                 "{\"path\":%s,\"family\":\"%s\",\"type\":%u,\"status\":\"%s\",\"product\":%s,\"ts\":%u,\"te\":%u,"
                 "\"channels\":%s,\"ch_mask\":%u,\"width\":%u,\"height\":%u,\"res\":%u,\"audio\":%u,"
                 "\"audio_first\":%u,\"segments\":%u,\"events\":%u,\"total_sectors\":%u,\"size_gb\":%u,"
                 "\"truncated\":%s,\"missing_bytes\":%llu,\"skipped_blocks\":%u,\"complete\":%s%s}\n",
                 json_string(path).c_str(), family_of(o.type), o.type, status,
                 json_string(tag_text(info(kInfoProduct))).c_str(), info(kInfoTs), info(kInfoTe), channels.c_str(),
                 mask, info(kInfoWidth), info(kInfoHeight), info(kInfoRes), info(kInfoAudio), info(kInfoAudioFirst),
                 info(kInfoSegments), info(kInfoEvents), info(kInfoTotalSectors), info(kInfoSizeGb),
                 damage.missing_bytes ? "true" : "false", static_cast<unsigned long long>(damage.missing_bytes),
                 damage.skipped_blocks, whole ? "true" : "false", note.c_str());
    // The damage note goes to err only after a good open; after a failed one the open error goes
    // there instead and the exit code is 1.
    if (!damage.note.empty() && !HDA_FAILED(o.status))
        std::fprintf(err, "lumbra-cli: %s: %s\n", path.c_str(), damage.note.c_str());
    if (HDA_FAILED(o.status)) {
        std::fprintf(err, "lumbra-cli: %s\n", o.error.c_str());
        return 1;
    }
    return 0;
}

int run_frames(const std::string& path, uint8_t type, const FramesOptions& opt, FILE* out, FILE* err)
{
    Opened o = open_path(path, type);
    // Unlike info, frames needs a fully good open.
    if (!o.reader || HDA_FAILED(o.status)) {
        std::fprintf(err, "lumbra-cli: %s\n", o.error.c_str());
        return 1;
    }
    CHV_HDA& r = *o.reader;
    // The speed is only set when it differs from 1 forward.
    if (opt.speed != 1 || opt.reverse) {
        const HDA_STATUS st = r.hda_set(kSetSpeed, opt.speed, opt.reverse ? kDirBackward : kDirForward);
        if (HDA_FAILED(st)) {
            std::fprintf(err, "lumbra-cli: speed %u refused (status 0x%08x)\n", opt.speed, st);
            return 1;
        }
    }
    if (opt.has_from) {
        const HDA_STATUS st = r.hda_set(kSetTime, static_cast<intptr_t>(opt.from), 0);
        if (HDA_FAILED(st)) {
            std::fprintf(err, "lumbra-cli: time %u is outside %u-%u (status 0x%08x)\n", opt.from, r.hda_info(kInfoTs),
                         r.hda_info(kInfoTe), st);
            return 1;
        }
    }
    // A media record never exceeds its block.
    std::vector<uint8_t> record(CHV_ZUZ::kMaxBlockBytes + 64);
    for (uint32_t i = 0; i < opt.count; ++i) {
        // The end of the recording (HDA_END_OF_DATA) ends the list.
        const uint32_t code = r.track_delv(nullptr);
        if (HDA_FAILED(code))
            break;
        // A failed read stops with exit 1, while a failed track_delv only ends the list.
        const uint32_t n = r.hda_get(kGetVideo, record.data(), kCurrentChannel);
        if (HDA_FAILED(n)) {
            std::fprintf(err, "lumbra-cli: unit %u of %s could not be read (status 0x%08x)\n", i, path.c_str(), n);
            return 1;
        }
        const bool mzr = o.type == kTypeMzrDrive || o.type == kTypeMzrImage;
        std::fprintf(out, "%s\n", frame_line(code, record.data(), record.size(), mzr).c_str());
    }
    // A block that could not be read played as an empty one: the list is
    // not the whole recording.
    if (const uint32_t failed = r.read_failures(); failed > 0) {
        // This check runs after the loop, so the lines already printed stand, but the exit code is
        // still 1.
        std::fprintf(err,
                     "lumbra-cli: %u read(s) of %s failed (the log names their sectors); the units of those blocks "
                     "are missing from the list\n",
                     failed, path.c_str());
        return 1;
    }
    return 0;
}

}  // namespace cli
