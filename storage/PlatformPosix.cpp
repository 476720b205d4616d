// POSIX side of the platform layer, for Linux: it uses calls of Linux's own
// (/proc/self/exe, O_TMPFILE, linking a file by its descriptor).

#include "Platform.h"

#include "CodePage932.h"
#include "Descriptor.h"
#include "FileNames.h"
#include "Utf8.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kobunote::platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(FileStep step, int error, const char *call)
{
    throw Failure(step, std::error_code(error, std::generic_category()), call);
}

[[noreturn]] void throwErrno(FileStep step, const char *call) { throwErrno(step, errno, call); }

// -------- code page conversion --------

class Converter {
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throwErrno(FileStep::Convert, "iconv_open");
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    ~Converter() { iconv_close(m_cd); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

constexpr const char *kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr const char *kCodePage = "CP932";

} // namespace

std::optional<std::string> toCodePage932(std::u16string_view text)
{
    Converter converter(kCodePage, kUtf16);
    // No UTF-16 unit becomes more than two bytes.
    std::string out(text.size() * 2, '\0');
    char *in = const_cast<char *>(reinterpret_cast<const char *>(text.data()));
    std::size_t inLeft = text.size() * sizeof(char16_t);
    char *outAt = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(converter.get(), &in, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno != EILSEQ)
            return std::nullopt; // a lone high surrogate at the end
        char16_t c;
        std::memcpy(&c, in, sizeof c);
        const unsigned char b = cp932::windowsSingleByteFor(c);
        if (b == 0)
            return std::nullopt;
        *outAt++ = static_cast<char>(b);
        --outLeft;
        in += sizeof c;
        inLeft -= sizeof c;
    }
    out.resize(out.size() - outLeft);
    return out;
}

std::u16string fromCodePage932(std::string_view bytes)
{
    Converter converter(kUtf16, kCodePage);
    // No byte becomes more than one UTF-16 unit.
    std::u16string out(bytes.size(), u'\0');
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = bytes.size();
    char *outAt = reinterpret_cast<char *>(out.data());
    std::size_t outLeft = out.size() * sizeof(char16_t);
    const auto put = [&](char16_t c) {
        std::memcpy(outAt, &c, sizeof c);
        outAt += sizeof c;
        outLeft -= sizeof c;
    };
    while (inLeft > 0) {
        if (iconv(converter.get(), &in, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1))
            break;
        const auto b = static_cast<unsigned char>(*in);
        std::size_t skip = 1;
        if (const char16_t c = cp932::windowsSingleByte(b)) {
            put(c);
        } else {
            // An unassigned pair counts as one bad character; a lead byte
            // without a trail byte as one on its own.
            if (cp932::isLeadByte(b) && inLeft > 1 && cp932::isTrailByte(static_cast<unsigned char>(in[1])))
                skip = 2;
            put(cp932::kReplacement);
        }
        in += skip;
        inLeft -= skip;
    }
    out.resize(out.size() - outLeft / sizeof(char16_t));
    return out;
}

// -------- files --------

fs::path programFolder()
{
    // The kernel's link names the executable with every link resolved.
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            throwErrno(FileStep::FindFolder, "readlink /proc/self/exe");
        if (static_cast<std::size_t>(n) < buffer.size())
            return fs::path(std::string(buffer.data(), static_cast<std::size_t>(n))).parent_path();
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

// -------- the memo's place: links followed only where that is safe --------

bool isTrustedOwner(uid_t owner) { return owner == ::geteuid() || owner == 0; }

// A folder nobody else can write: its own or the system's, and writable by
// no group and nobody else.
bool isClosedFolder(int dirFd)
{
    struct stat st;
    return ::fstat(dirFd, &st) == 0 && isTrustedOwner(st.st_uid) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The entry a path leads to: the folder that holds it, open, and its name.
struct Place {
    Descriptor folder;
    fs::path folderPath;
    std::string name;
    fs::path file;           // the path as the user would name it
    bool followed = false;   // reached through a link
    bool exists = false;
    bool strangeLink = false; // a link not followed; st is the link's own
    int folderError = 0;      // the folder is missing
    struct stat st {};
};

// Links followed as far as they may be; folders along a path are the
// system's to follow.
constexpr int kMostLinks = 40;

void placeOf(const fs::path &path, Place &place)
{
    fs::path at = path;
    for (int hops = 0;; ++hops) {
        if (hops > kMostLinks)
            throwErrno(FileStep::Open, ELOOP, "too many links");
        place.file = at;
        place.folderPath = at.has_parent_path() ? at.parent_path() : fs::path(".");
        place.name = at.filename().string();
        place.followed = hops > 0;
        place.folder.reset(::open(place.folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (place.folder.get() < 0) {
            // Nothing to read; a write says so.
            if (errno != ENOENT && errno != ENOTDIR)
                throw Failure(FileStep::Open, std::error_code(errno, std::generic_category()), "open folder",
                              place.followed ? at : fs::path());
            place.folderError = errno;
            place.exists = false;
            return;
        }
        if (::fstatat(place.folder.get(), place.name.c_str(), &place.st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                throwErrno(FileStep::Inspect, "stat");
            place.exists = false;
            return;
        }
        place.exists = true;
        if (!S_ISLNK(place.st.st_mode))
            return;
        if (!isTrustedOwner(place.st.st_uid) || !isClosedFolder(place.folder.get())) {
            place.strangeLink = true;
            return;
        }
        std::vector<char> target(static_cast<std::size_t>(place.st.st_size) + 2);
        const ssize_t n = ::readlinkat(place.folder.get(), place.name.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size())
            throwErrno(FileStep::Inspect, n < 0 ? errno : EAGAIN, "readlink");
        const fs::path next(std::string(target.data(), static_cast<std::size_t>(n)));
        at = next.is_absolute() ? next : place.folderPath / next;
    }
}

FileState stateFrom(const struct stat &st)
{
    FileState state;
    state.exists = true;
    state.volume = static_cast<std::uint64_t>(st.st_dev);
    state.file = static_cast<std::uint64_t>(st.st_ino);
    state.size = static_cast<std::uint64_t>(st.st_size);
    state.modified = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    state.changed = std::int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return state;
}

// An entry of the folder opened for reading, never through a link and
// never blocking on what may have become a FIFO. -1 with errno set (ELOOP
// for a link).
int openEntry(int dirFd, const std::string &name)
{
    return ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
}

std::string readAll(int fd, const struct stat &st, std::uint64_t largest = UINT64_MAX)
{
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > largest)
        throwErrno(FileStep::TooLarge, EFBIG, "larger than a memo");
    // The size is a hint only: the file may grow or shrink while it is read.
    // One byte more than it may hold shows that it grew too far.
    const std::uint64_t most = size + kReadGrowthMarginBytes;
    std::string content(static_cast<std::size_t>(size + 1), '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (filled > most)
                throwErrno(FileStep::Read, EAGAIN, "grew while read");
            content.resize(static_cast<std::size_t>(std::min<std::uint64_t>(most + 1, content.size() * 2)));
        }
        const ssize_t n = ::read(fd, content.data() + filled, content.size() - filled);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(FileStep::Read, "read");
        }
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    content.resize(filled);
    return content;
}

} // namespace

std::optional<std::string> readMemo(const fs::path &path, FileState *state, std::uint64_t largest)
{
    Place place;
    placeOf(path, place);
    if (state)
        *state = {};
    if (!place.exists || place.strangeLink || !S_ISREG(place.st.st_mode))
        return std::nullopt;
    Descriptor fd(openEntry(place.folder.get(), place.name));
    if (fd.get() < 0) {
        // Turned into a link since it was looked at: not followed.
        if (errno == ELOOP)
            return std::nullopt;
        throwErrno(FileStep::Open, "open");
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        throwErrno(FileStep::Read, "fstat");
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    if (state)
        *state = stateFrom(st);
    std::string content = readAll(fd.get(), st, largest);
    if (::close(fd.release()) != 0)
        throwErrno(FileStep::Read, "close");
    return content;
}

namespace {

// -------- writing --------

// A writer holds a lock on its temporary file until it is renamed. One whose
// lock can be taken belongs to a write that was killed: it is removed.
void removeStaleTemporaries(int folder, const std::string &target)
{
    Descriptor scan(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!scan.valid())
        return;
    DIR *dir = ::fdopendir(scan.get());
    if (!dir)
        return;
    scan.release(); // closed with the listing
    while (const dirent *entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name, target))
            continue;
        Descriptor fd(::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (!fd.valid())
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(dir);
}

void writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(FileStep::Write, "write");
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The memo's mode, group and owner for a new file of it, as far as the user
// may set them and the file system holds them. A file system that holds
// none (FAT, some network and FUSE ones) refuses: that is no failure. The
// file is made 0600, so it is never more open than the memo: where the
// memo's group could not be given, the group has no rights.
void takeOwnership(int fd, const struct stat *memo, mode_t mode)
{
    if (memo) {
        // Its result is not needed: what the file got is looked at below.
        const uid_t owner = ::geteuid() == 0 ? memo->st_uid : static_cast<uid_t>(-1);
        if (::fchown(fd, owner, memo->st_gid) != 0) {
        }
        struct stat now;
        if (::fstat(fd, &now) != 0 || now.st_gid != memo->st_gid)
            mode &= ~static_cast<mode_t>(S_IRWXG);
        if (::fstat(fd, &now) != 0 || now.st_uid != memo->st_uid)
            mode &= ~static_cast<mode_t>(S_ISUID);
    }
    (void)::fchmod(fd, mode);
}

// What the tests set.
std::function<void()> g_beforeSwap;
bool g_withoutSwap = false;
bool g_withoutLinks = false;

bool swapUnsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }
bool linksUnsupported(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK; }

// renameat2 with its flags; EINVAL where the file system has none.
int renameWith(int dirFd, const std::string &from, const std::string &to, unsigned flags)
{
    if (!g_withoutSwap)
        return ::renameat2(dirFd, from.c_str(), dirFd, to.c_str(), flags);
    errno = EINVAL;
    return -1;
}

int exchange(int dirFd, const std::string &from, const std::string &to)
{
    return renameWith(dirFd, from, to, RENAME_EXCHANGE);
}

// The bytes of an open file, read once however often they are asked for.
class Contents {
public:
    Contents(int fd, const struct stat &st) : m_fd(fd), m_st(st) {}
    const std::string &get()
    {
        if (!m_bytes)
            m_bytes = readAll(m_fd, m_st);
        return *m_bytes;
    }

private:
    int m_fd;
    struct stat m_st;
    std::optional<std::string> m_bytes;
};

int hardLink(int dirFd, const std::string &from, const std::string &to)
{
    if (g_withoutLinks) {
        errno = EPERM;
        return -1;
    }
    return ::linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0);
}

// Renames from to to only where to is free: false when it is taken.
bool renameToFree(int dirFd, const std::string &from, const std::string &to)
{
    if (renameWith(dirFd, from, to, RENAME_NOREPLACE) == 0)
        return true;
    if (!swapUnsupported(errno)) {
        if (errno == EEXIST)
            return false;
        throwErrno(FileStep::Rename, "rename");
    }
    // A hard link is made only where the name is free.
    if (hardLink(dirFd, from, to) == 0) {
        ::unlinkat(dirFd, from.c_str(), 0);
        return true;
    }
    if (errno == EEXIST)
        return false;
    if (!linksUnsupported(errno))
        throwErrno(FileStep::Rename, "link");
    // Neither: looked at right before the rename.
    struct stat st;
    if (::fstatat(dirFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return false;
    if (::renameat(dirFd, from.c_str(), dirFd, to.c_str()) != 0)
        throwErrno(FileStep::Rename, "rename");
    return true;
}

// The version taken out of the memo's place, at a temporary name: kept when
// keeping says so, else removed. False, with the version still there, when
// no copy could be made.
fs::path settle(int dirFd, const fs::path &folder, const std::string &out, const Keeping &keeping, bool &kept)
{
    kept = true;
    Descriptor fd(openEntry(dirFd, out));
    struct stat st;
    // A link taken out holds no memo of the user's: it goes, its target
    // untouched.
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        ::unlinkat(dirFd, out.c_str(), 0);
        return {};
    }
    Contents contents(fd.get(), st);
    if (!keeping.needed || !keeping.needed(stateFrom(st), [&] { return contents.get(); })) {
        ::unlinkat(dirFd, out.c_str(), 0);
        return {};
    }
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const std::string name = keeping.name(attempt).string();
        try {
            if (renameToFree(dirFd, out, name))
                return folder / name;
        } catch (const Failure &) {
            break;
        }
    }
    kept = false;
    return {};
}

struct Temporary {
    Descriptor fd;
    std::string name;
    int dirFd = -1;
    ~Temporary()
    {
        if (!name.empty())
            ::unlinkat(dirFd, name.c_str(), 0);
    }
};

// A copy of a version read beforehand, for a file system that can neither
// swap nor link: a new file with the memo's mode, group and owner.
bool createCopy(int dirFd, const std::string &name, std::string_view bytes, const struct stat &memo)
{
    Descriptor fd(::openat(dirFd, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) {
        if (errno == EEXIST)
            return false;
        throwErrno(FileStep::KeepCopy, "create copy");
    }
    try {
        writeAll(fd.get(), bytes);
        takeOwnership(fd.get(), &memo, memo.st_mode & 07777);
        if (::fsync(fd.get()) != 0)
            throwErrno(FileStep::KeepCopy, "fsync");
        if (::close(fd.release()) != 0)
            throwErrno(FileStep::KeepCopy, "close");
    } catch (...) {
        ::unlinkat(dirFd, name.c_str(), 0);
        throw;
    }
    return true;
}

bool sameVersion(const struct stat &a, const struct stat &b) { return stateFrom(a) == stateFrom(b); }

// -------- replacing, step by step --------

// The memo in the place whose mode, group and owner the new file takes
// over: none for a new memo or a link not followed.
const struct stat *memoThere(const Place &place) { return place.exists && !place.strangeLink ? &place.st : nullptr; }

// The permission policy: the new file's mode, the memo's own where there is
// one. Throws for what is not to be replaced.
mode_t modeFor(const Place &place)
{
    mode_t mode = 0666 & ~currentUmask();
    if (memoThere(place)) {
        if (S_ISDIR(place.st.st_mode))
            throwErrno(FileStep::Open, EISDIR, "stat");
        // A device, FIFO or socket is never replaced by a file: as root that
        // would destroy a system device.
        if (!S_ISREG(place.st.st_mode))
            throwErrno(FileStep::NotOrdinary, EINVAL, "not an ordinary file");
        // A read-only memo is never replaced, not even by a user the system
        // would let do it (root, or the owner of the folder).
        if ((place.st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            throwErrno(FileStep::ReadOnly, EACCES, "access");
        if (::faccessat(place.folder.get(), place.name.c_str(), W_OK, 0) != 0)
            throwErrno(FileStep::Open, "access");
        mode = place.st.st_mode & 07777;
    } else if (place.strangeLink) {
        // In the place of a link someone else could have made: the user's
        // text goes to nobody but the user.
        mode = 0600;
    }
    return mode;
}

// Opens the new file beside the memo, locked so that removeStaleTemporaries
// leaves it alone. Written without a name where the system allows it, so
// that a write killed halfway leaves nothing behind; true then.
bool openTemporary(Temporary &temporary, int dirFd, const std::string &target)
{
    temporary.dirFd = dirFd;
#if defined(O_TMPFILE)
    temporary.fd.reset(::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (temporary.fd.get() < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        throwErrno(FileStep::CreateTemporary, "create temporary file");
#endif
    const bool unnamed = temporary.fd.get() >= 0;
    if (!unnamed) {
        for (;;) {
            std::string name = temporaryName(target);
            temporary.fd.reset(::openat(dirFd, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
            if (temporary.fd.get() >= 0) {
                temporary.name = std::move(name);
                break;
            }
            if (errno != EEXIST)
                throwErrno(FileStep::CreateTemporary, "create temporary file");
        }
    }
    if (::flock(temporary.fd.get(), LOCK_EX) != 0)
        throwErrno(FileStep::CreateTemporary, "lock temporary file");
    return unnamed;
}

// The bytes, with the memo's mode, group and owner, flushed to disk.
void writeTemporary(const Temporary &temporary, std::string_view bytes, const struct stat *memo, mode_t mode)
{
    writeAll(temporary.fd.get(), bytes);
    takeOwnership(temporary.fd.get(), memo, mode);
    if (::fsync(temporary.fd.get()) != 0)
        throwErrno(FileStep::Sync, "fsync");
}

// An unnamed file gets a temporary name once it is whole and on disk.
void nameTemporary(Temporary &temporary, const std::string &target)
{
    const std::string self = "/proc/self/fd/" + std::to_string(temporary.fd.get());
    for (;;) {
        std::string name = temporaryName(target);
        if (::linkat(AT_FDCWD, self.c_str(), temporary.dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary.name = std::move(name);
            break;
        }
        if (errno != EEXIST)
            throwErrno(FileStep::Rename, "link temporary file");
    }
}

// The new file's state once it holds the memo's name.
FileState writtenState(const Temporary &temporary)
{
    FileState written;
    struct stat st;
    if (::fstat(temporary.fd.get(), &st) == 0)
        written = stateFrom(st);
    else
        written.exists = true;
    return written;
}

// How one way of putting the new file in the memo's place ended.
enum class Swapped {
    Done,        // the new file is in place
    Again,       // the memo went meanwhile: the name is free again
    Unsupported, // the file system has no such way
};

// Into a free name by a rename, else by swapping with what lies there, which
// is then settled.
Swapped swapIn(const Place &place, Temporary &temporary, const Keeping &keeping, Replaced &result)
{
    const int dirFd = place.folder.get();
    if (renameToFree(dirFd, temporary.name, place.name)) {
        temporary.name.clear();
        result.written = writtenState(temporary);
        return Swapped::Done;
    }
    if (exchange(dirFd, temporary.name, place.name) == 0) {
        // The old version is at the temporary name now.
        result.written = writtenState(temporary);
        const std::string out = std::move(temporary.name);
        temporary.name.clear();
        bool kept = true;
        result.keptCopy = settle(dirFd, place.folderPath, out, keeping, kept);
        if (!kept) {
            // Put back as it was; the new file goes.
            const int error = errno;
            if (exchange(dirFd, out, place.name) == 0)
                ::unlinkat(dirFd, out.c_str(), 0);
            throwErrno(FileStep::KeepCopy, error ? error : EIO, "keep copy");
        }
        return Swapped::Done;
    }
    if (errno == ENOENT)
        return Swapped::Again;
    if (!swapUnsupported(errno))
        throwErrno(FileStep::Rename, "rename");
    return Swapped::Unsupported;
}

// No swap: the version there is taken aside by a hard link right before the
// rename, so that only the moment between the two can lose one.
Swapped linkAsideAndRename(const Place &place, Temporary &temporary, const Keeping &keeping, Replaced &result)
{
    const int dirFd = place.folder.get();
    const std::string aside = temporaryName(place.name);
    if (hardLink(dirFd, place.name, aside) == 0) {
        if (::renameat(dirFd, temporary.name.c_str(), dirFd, place.name.c_str()) != 0) {
            const int error = errno;
            ::unlinkat(dirFd, aside.c_str(), 0);
            throwErrno(FileStep::Rename, error, "rename");
        }
        temporary.name.clear();
        result.written = writtenState(temporary);
        bool kept = true;
        result.keptCopy = settle(dirFd, place.folderPath, aside, keeping, kept);
        if (!kept) {
            const int error = errno;
            ::renameat(dirFd, aside.c_str(), dirFd, place.name.c_str());
            throwErrno(FileStep::KeepCopy, error ? error : EIO, "keep copy");
        }
        return Swapped::Done;
    }
    if (errno == ENOENT)
        return Swapped::Again;
    if (!linksUnsupported(errno))
        throwErrno(FileStep::Rename, "link");
    return Swapped::Unsupported;
}

// Neither a swap nor a link: the version there is read, kept when it must
// be, and looked at again right before the rename.
void copyAsideAndRename(const Place &place, Temporary &temporary, const Keeping &keeping, Replaced &result)
{
    const int dirFd = place.folder.get();
    bool replaced = false;
    for (int look = 0; look < 8 && !replaced; ++look) {
        Descriptor fd(openEntry(dirFd, place.name));
        struct stat st {};
        const bool readable = fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
        Contents contents(fd.get(), st);
        if (readable && result.keptCopy.empty() && keeping.needed &&
            keeping.needed(stateFrom(st), [&] { return contents.get(); })) {
            const std::string &there = contents.get();
            for (int n = 1; n < 10000; ++n) {
                const std::string name = keeping.name(n).string();
                if (createCopy(dirFd, name, there, st)) {
                    result.keptCopy = place.folderPath / name;
                    break;
                }
            }
        }
        struct stat now {};
        const bool still = ::fstatat(dirFd, place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
        if (readable && (!still || !sameVersion(now, st)))
            continue; // changed while it was looked at
        if (::renameat(dirFd, temporary.name.c_str(), dirFd, place.name.c_str()) != 0) {
            // The version is still in its place: its copy is not needed.
            const int error = errno;
            if (!result.keptCopy.empty())
                ::unlinkat(dirFd, result.keptCopy.filename().c_str(), 0);
            throwErrno(FileStep::Rename, error, "rename");
        }
        temporary.name.clear();
        result.written = writtenState(temporary);
        replaced = true;
    }
    if (!replaced)
        throwErrno(FileStep::Rename, EBUSY, "rename");
}

// Puts the new file in the memo's place, the best way the file system
// allows. Whatever lies at the memo's name now, be it another version than
// the one looked at before, is what comes out.
Replaced putInPlace(const Place &place, Temporary &temporary, const Keeping &keeping)
{
    Replaced result;
    for (int attempt = 0; attempt < 8; ++attempt) {
        Swapped swapped = swapIn(place, temporary, keeping, result);
        if (swapped == Swapped::Unsupported)
            swapped = linkAsideAndRename(place, temporary, keeping, result);
        if (swapped == Swapped::Again)
            continue;
        if (swapped == Swapped::Unsupported)
            copyAsideAndRename(place, temporary, keeping, result);
        break;
    }
    if (!temporary.name.empty())
        throwErrno(FileStep::Rename, EBUSY, "rename");
    return result;
}

Replaced replaceAt(Place &place, std::string_view bytes, const Keeping &keeping)
{
    if (place.folderError)
        throwErrno(FileStep::Open, place.folderError, "open folder");
    const int dirFd = place.folder.get();
    const mode_t mode = modeFor(place);

    removeStaleTemporaries(dirFd, place.name);

    Temporary temporary;
    const bool unnamed = openTemporary(temporary, dirFd, place.name);
    writeTemporary(temporary, bytes, memoThere(place), mode);
    if (unnamed)
        nameTemporary(temporary, place.name);
    if (g_beforeSwap)
        g_beforeSwap();

    Replaced result = putInPlace(place, temporary, keeping);
    // The rename is only durable once the folder itself is on disk. Its data
    // already is, so a folder that cannot be synced is no failure of the save.
    (void)::fsync(dirFd);
    return result;
}

} // namespace

Replaced replaceFile(const fs::path &path, std::string_view bytes, const Keeping &keeping)
{
    Place place;
    placeOf(path, place);
    try {
        return replaceAt(place, bytes, keeping);
    } catch (const Failure &failure) {
        // Errors past a link name the file it leads to; what is no
        // ordinary file is the memo's place itself.
        if (place.followed && failure.file().empty() && failure.step() != FileStep::NotOrdinary)
            throw Failure(failure.step(), failure.code(), "replace", place.file);
        throw;
    }
}

namespace testing {
void setBeforeSwap(std::function<void()> hook) { g_beforeSwap = std::move(hook); }
void setWithoutSwap(bool withoutSwap, bool links)
{
    g_withoutSwap = withoutSwap;
    g_withoutLinks = withoutSwap && !links;
}
} // namespace testing

// -------- private files --------

namespace {

// Closed to others: the user's own, no group or other rights.
bool isPrivateFolder(const fs::path &folder, bool tighten)
{
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) == 0)
        return true;
    return tighten && ::chmod(folder.c_str(), st.st_mode & 07700) == 0;
}

} // namespace

void makePrivateFolder(const fs::path &folder)
{
    // Every folder that is missing, from the top, made 0700 whatever the
    // umask; those there already are left as they are.
    fs::path at;
    for (const fs::path &part : folder) {
        at /= part;
        if (at == at.root_path() || part.empty())
            continue;
        if (::mkdir(at.c_str(), 0700) == 0)
            continue;
        if (errno != EEXIST)
            throw Failure(FileStep::PrivateFolder, std::error_code(errno, std::generic_category()), "mkdir", at);
    }
    if (!isPrivateFolder(folder, true))
        throw Failure(FileStep::PrivateFolder, std::make_error_code(std::errc::permission_denied), "private folder",
                      folder);
}

bool createPrivateFile(const fs::path &path, std::string_view bytes)
{
    Descriptor fd(::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) {
        if (errno == EEXIST)
            return false;
        throwErrno(FileStep::Open, "create");
    }
    try {
        // Whatever the umask said, and whatever group the folder hands down.
        (void)::fchmod(fd.get(), 0600);
        writeAll(fd.get(), bytes);
        if (::fsync(fd.get()) != 0)
            throwErrno(FileStep::Sync, "fsync");
        if (::close(fd.release()) != 0)
            throwErrno(FileStep::Write, "close");
    } catch (...) {
        fd.reset();
        ::unlink(path.c_str());
        throw;
    }
    return true;
}

bool isOwnFile(const fs::path &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

bool somethingAt(const fs::path &path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0)
        return true;
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    throwErrno(FileStep::Inspect, "lstat");
}

std::vector<fs::path> entriesIn(const fs::path &folder)
{
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    return entries;
}

std::error_code removeFile(const fs::path &path)
{
    // unlink, or rmdir for a folder.
    if (std::remove(path.c_str()) == 0 || errno == ENOENT)
        return {};
    return std::error_code(errno, std::generic_category());
}

bool renameToFree(const fs::path &from, const fs::path &to)
{
    return renameToFree(AT_FDCWD, from.native(), to.native());
}

fs::path absolutePath(const fs::path &path)
{
    std::error_code ignored;
    return fs::absolute(path, ignored);
}

void replacePrivateFile(const fs::path &path, std::string_view bytes)
{
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string name = path.filename().string();
    Descriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.valid())
        throwErrno(FileStep::Open, "open folder");
    // One writer a file: this program's, which holds the memo's claim.
    removeStaleTemporaries(folderFd.get(), name);
    std::string temporary;
    do
        temporary = temporaryName(name);
    while (!createPrivateFile(folder / temporary, bytes));
    if (::renameat(folderFd.get(), temporary.c_str(), folderFd.get(), name.c_str()) != 0) {
        const int error = errno;
        ::unlinkat(folderFd.get(), temporary.c_str(), 0);
        throwErrno(FileStep::Rename, error, "rename");
    }
    // As for the memo: the rename is durable once the folder is on disk, and
    // a folder that cannot be synced is no failure of the write.
    (void)::fsync(folderFd.get());
}

namespace {

// Our folder in one of the user's base directories: $variable/kobunote, else
// ~/fallback/kobunote.
fs::path baseFolder(const char *variable, const char *fallback)
{
    const char *base = std::getenv(variable);
    // Only an absolute path counts, as the base directory rules say.
    if (base && base[0] == '/')
        return fs::path(base) / "kobunote";
    const char *home = std::getenv("HOME");
    if (!home || home[0] != '/')
        throwErrno(FileStep::NoHomeFolder, ENOENT, "HOME");
    return fs::path(home) / fallback / "kobunote";
}

} // namespace

fs::path rescueFolder() { return baseFolder("XDG_STATE_HOME", ".local/state"); }

fs::path temporaryFolder()
{
    const char *temporary = std::getenv("TMPDIR");
    const fs::path base = temporary && temporary[0] == '/' ? fs::path(temporary) : fs::path("/tmp");
    return base / ("kobunote-" + std::to_string(::geteuid()));
}

fs::path dataFolder() { return baseFolder("XDG_DATA_HOME", ".local/share"); }

fs::path dataFolderAsWritten() { return "$HOME/.local/share/kobunote"; }

bool mayCreateIn(const fs::path &folder)
{
    // As this process's own user and groups, access lists and read-only
    // mounts included.
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return true;
    return errno != EACCES && errno != EPERM && errno != EROFS;
}

std::string localTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

fs::path comparablePath(const fs::path &path)
{
    if (char *resolved = ::realpath(path.c_str(), nullptr)) {
        fs::path result(resolved);
        std::free(resolved);
        return result;
    }
    // Not there yet: its folder, resolved, and its name.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (char *resolved = ::realpath(folder.c_str(), nullptr)) {
        fs::path result = fs::path(resolved) / path.filename();
        std::free(resolved);
        return result;
    }
    std::error_code ignored;
    return fs::absolute(path, ignored);
}

std::string describeError(const std::error_code &code)
{
    // strerror speaks the user's language in the locale's encoding, which
    // need not be UTF-8 (ja_JP.eucJP, say).
    const std::string message = code.message();
    const char *codeset = ::nl_langinfo(CODESET);
    if (!codeset || std::strcmp(codeset, "UTF-8") == 0)
        return Utf8::encode(Utf8::decode(message));
    const iconv_t cd = ::iconv_open("UTF-8", codeset);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return Utf8::encode(Utf8::decode(message));
    std::string out(message.size() * 4 + 4, '\0');
    char *in = const_cast<char *>(message.data());
    std::size_t inLeft = message.size();
    char *outAt = out.data();
    std::size_t outLeft = out.size();
    const bool converted = ::iconv(cd, &in, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1);
    ::iconv_close(cd);
    if (!converted)
        return Utf8::encode(Utf8::decode(message));
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace kobunote::platform
