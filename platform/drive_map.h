// Which disk or image file a drive number of the driver device stands for.
//
// Without a drive map, drive n is the n-th whole disk in /sys/block whose
// name starts with sd, vd, hd, xvd, nvme or mmcblk (partitions, loop devices
// and eMMC boot areas are not drives). The order is the family order of that
// list, then the kernel's naming order within a family: sdz before sdaa,
// nvme2n1 before nvme10n1.
//
// The /sys/block and /dev folders are LUMBRA_SYS_BLOCK and LUMBRA_DEV_DIR
// when those are set: tests lay out a fake /sys/block whose disks are image
// files in a fake /dev.
//
// A drive map replaces that list entirely: "0=/dev/sdb;1=/data/dvr.dd"
// (';' or newlines between entries, blanks around numbers and paths
// ignored). It comes from the environment variable QMTDRV_MAP when that is
// set, even to an empty map (no drives), else from the string value
// "DriveMap" under HKEY_CURRENT_USER "software\Halvarin\QMT7". Numbers not
// in the map have no drive. A map is how a dd image is attached as a drive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

inline constexpr const char* kDriveMapEnv = "QMTDRV_MAP";
inline constexpr const char* kDriveMapKey = "software\\Halvarin\\QMT7";
inline constexpr const char* kDriveMapValue = "DriveMap";

struct DriveEntry {
    uint32_t number;
    std::string path;
    bool removable = false;  // the kernel marks the disk removable (mapped drives: false)
};

inline constexpr const char* kSysBlockEnv = "LUMBRA_SYS_BLOCK";
inline constexpr const char* kDevDirEnv = "LUMBRA_DEV_DIR";

// Every drive number with its path, in number order.
std::vector<DriveEntry> list_drives();
// The drives a user attached by name through a drive map (QMTDRV_MAP or the
// registry value); false, with no drives, when no map is configured and the
// drive numbers come from /sys/block.
bool mapped_drives(std::vector<DriveEntry>* out);
// The path of drive number, false when there is no such drive.
bool drive_path(uint32_t number, std::string* path);

// Parses a drive map. Malformed entries are skipped and make the result
// false; a later entry for the same number wins.
bool parse_drive_map(const std::string& text, std::vector<DriveEntry>* out);
// Whole-disk names under a /sys/block folder, in drive-number order.
std::vector<std::string> list_sysfs_disks(const std::string& sys_block_dir);
// The disks of a /sys/block folder as drives 0, 1, ..., their paths in
// dev_dir, removable as "NAME/removable" says.
std::vector<DriveEntry> sysfs_drives(const std::string& sys_block_dir, const std::string& dev_dir);
// Whether a /sys/block name is a whole disk of a listed family.
bool is_drive_name(const std::string& name);

}  // namespace platform
