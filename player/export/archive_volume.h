// The volume an archive goes to: its free space, and whether it is a CD or
// DVD that the player ejects and asks to be changed when it fills. On Linux
// the folder's device is found through /sys/dev/block; a disc drive ("sr",
// SCSI type 5) is ejected and tested through its block device.
//
// The workflow uses the volume from the thread that runs the archive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace player {

// What is kept free on the volume (60 MiB) for the file's index and the
// file system.
inline constexpr uint64_t kVolumeReserve = 0x3C00000;

// Free space minus the reserve, never below 0.
inline uint64_t usable_space(uint64_t available) { return available > kVolumeReserve ? available - kVolumeReserve : 0; }

class ArchiveVolume {
public:
    virtual ~ArchiveVolume() = default;
    // Bytes available to the user in the folder; false when they cannot be read.
    virtual bool available_bytes(uint64_t* bytes) = 0;
    virtual bool is_disc() = 0;
    // One eject request; false when the drive refused it.
    virtual bool eject() = 0;
    virtual bool disc_present() = 0;
};

// The volume of the folder that holds path.
std::unique_ptr<ArchiveVolume> open_archive_volume(const std::string& path);

}  // namespace player
