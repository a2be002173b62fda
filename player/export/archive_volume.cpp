/*
 * Implements ArchiveVolume on Linux. The output folder's device number from stat is resolved
 * through /sys/dev/block to a block device name, once, when the volume is made. Free space comes
 * from statvfs on the folder; the disc test reads sysfs, while eject and the disc status use
 * ioctls on /dev/<name>. An empty device name makes every device query return false.
 */
#include "player/export/archive_volume.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>

namespace player {

namespace {

constexpr int kScsiTypeRom = 5;

std::string folder_of(const std::string& path)
{
    // "a/b.avi" gives "a", "/b.avi" gives "/" and "b.avi" gives ".".
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The block device name ("sr0") of the folder's file system, "" when none.
std::string device_name(const std::string& folder)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return "";
    // The sysfs entry is a symbolic link; realpath resolves it and its last path component is the
    // device name.
    const std::string link =
        "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    char real[PATH_MAX];
    if (!::realpath(link.c_str(), real))
        return "";
    const std::string r = real;
    return r.substr(r.find_last_of('/') + 1);
}

class LinuxVolume : public ArchiveVolume {
public:
    explicit LinuxVolume(std::string folder)
        : folder_(std::move(folder)),
          device_(device_name(folder_))
    {
    }

    bool available_bytes(uint64_t* bytes) override
    {
        struct statvfs s {};
        if (!bytes || ::statvfs(folder_.c_str(), &s) != 0)
            return false;
        *bytes = uint64_t(s.f_bavail) * s.f_frsize;
        return true;
    }

    bool is_disc() override
    {
        if (device_.empty())
            return false;
        std::ifstream type("/sys/block/" + device_ + "/device/type");
        int t = -1;
        // A missing or unreadable type file leaves t at -1, so the "sr" name alone decides.
        return (type >> t && t == kScsiTypeRom) || device_.rfind("sr", 0) == 0;
    }

    bool eject() override
    {
        return with_device([](int fd) { return ::ioctl(fd, CDROMEJECT, 0) == 0; });
    }

    bool disc_present() override
    {
        return with_device([](int fd) { return ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT) == CDS_DISC_OK; });
    }

private:
    template <class F>
    bool with_device(F f)
    {
        if (device_.empty())
            return false;
        // O_NONBLOCK lets a disc drive be opened with no disc in it, which both the eject and the
        // status test need.
        const int fd = ::open(("/dev/" + device_).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool ok = f(fd);
        ::close(fd);
        return ok;
    }

    std::string folder_;
    std::string device_;
};

}  // namespace

std::unique_ptr<ArchiveVolume> open_archive_volume(const std::string& path)
{
    return std::make_unique<LinuxVolume>(folder_of(path));
}

}  // namespace player
