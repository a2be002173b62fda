/*
 * Path and file helpers on POSIX calls: make_dirs climbs the path with dir_name until it reaches a
 * folder that exists, read_text_file loads a whole file in chunks, replace_file hands the content
 * to an OutputFile in create, write, commit order, and home_dir falls back from HOME to the
 * password database to /tmp.
 */
#include "platform/fs_util.h"

#include "platform/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool make_dirs(const std::string& dir)
{
    if (dir.empty())
        return true;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    std::string parent = dir_name(dir);
    // dir_name("/") is "/" and dir_name("a") is "", so the recursion stops at the root or at a
    // bare name.
    if (!parent.empty() && parent != dir && !make_dirs(parent))
        return false;
    // EEXIST counts as success: another process may create the folder between stat and mkdir.
    return ::mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string dir_name(const std::string& path)
{
    size_t sep = path.find_last_of('/');
    if (sep == std::string::npos)
        return "";
    if (sep == 0)
        return "/";
    return path.substr(0, sep);
}

bool read_text_file(const std::string& path, std::string* out)
{
    out->clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char chunk[8192];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        out->append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    // A read error discards what arrived, so out is empty on every false return.
    if (!ok)
        out->clear();
    return ok;
}

bool replace_file(const std::string& path, const std::string& content)
{
    // The process id keeps two programs saving the same file at once apart.
    const std::string suffix = ".tmp." + std::to_string(::getpid());
    OutputFile file;
    int e = file.create(path, suffix.c_str());
    if (!e)
        e = file.write(content.data(), content.size());
    if (!e)
        e = file.commit();
    return e == 0;
}

std::string home_dir()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

}  // namespace platform
