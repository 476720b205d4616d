// Loaded with LD_PRELOAD into a program under test: its files then behave as
// on a file system that holds no modes or owners (FAT, some network and FUSE
// file systems) or lacks an atomic swap or hard links. KOBUNOTE_REFUSE names
// what is refused, separated by commas:
//   modes   fchmod, fchmodat and chmod fail with ENOSYS
//   owners  fchown, fchownat and chown fail with EPERM
//   swap    renameat2 with any flag fails with EINVAL
//   links   link and linkat fail with EPERM, and files without a name
//           (O_TMPFILE) cannot be made, as on FAT

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool refuses(std::string_view what)
{
    const char *list = std::getenv("KOBUNOTE_REFUSE");
    if (!list)
        return false;
    std::string_view rest(list);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        if (rest.substr(0, comma) == what)
            return true;
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

template <typename Function> Function real(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int refuse(int error)
{
    errno = error;
    return -1;
}

} // namespace

extern "C" {

int fchmod(int fd, mode_t mode)
{
    return refuses("modes") ? refuse(ENOSYS) : real<int (*)(int, mode_t)>("fchmod")(fd, mode);
}
int fchmodat(int dir, const char *path, mode_t mode, int flags)
{
    return refuses("modes") ? refuse(ENOSYS)
                            : real<int (*)(int, const char *, mode_t, int)>("fchmodat")(dir, path, mode, flags);
}
int chmod(const char *path, mode_t mode)
{
    return refuses("modes") ? refuse(ENOSYS) : real<int (*)(const char *, mode_t)>("chmod")(path, mode);
}
int fchown(int fd, uid_t owner, gid_t group)
{
    return refuses("owners") ? refuse(EPERM) : real<int (*)(int, uid_t, gid_t)>("fchown")(fd, owner, group);
}
int fchownat(int dir, const char *path, uid_t owner, gid_t group, int flags)
{
    return refuses("owners") ? refuse(EPERM)
                             : real<int (*)(int, const char *, uid_t, gid_t, int)>("fchownat")(dir, path, owner,
                                                                                                group, flags);
}
int chown(const char *path, uid_t owner, gid_t group)
{
    return refuses("owners") ? refuse(EPERM) : real<int (*)(const char *, uid_t, gid_t)>("chown")(path, owner, group);
}
int renameat2(int from, const char *fromPath, int to, const char *toPath, unsigned flags)
{
    if (flags != 0 && refuses("swap"))
        return refuse(EINVAL);
    return real<int (*)(int, const char *, int, const char *, unsigned)>("renameat2")(from, fromPath, to, toPath,
                                                                                     flags);
}
int openat(int dir, const char *path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE && refuses("links"))
        return refuse(EOPNOTSUPP);
    return real<int (*)(int, const char *, int, ...)>("openat")(dir, path, flags, mode);
}
int link(const char *from, const char *to)
{
    return refuses("links") ? refuse(EPERM) : real<int (*)(const char *, const char *)>("link")(from, to);
}
int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    return refuses("links") ? refuse(EPERM)
                            : real<int (*)(int, const char *, int, const char *, int)>("linkat")(fromDir, from, toDir,
                                                                                                to, flags);
}
}
