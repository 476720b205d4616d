// POSIX side of the platform layer, for Linux: it uses calls of Linux's own
// (/proc/self/exe, O_TMPFILE, linking a file by its descriptor).

#include "Platform.h"

#include "CodePage932.h"
#include "Descriptor.h"
#include "FileNames.h"
#include "Utf8.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

FileKind kindOf(const fs::path &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return FileKind::Missing;
        throwErrno(FileStep::Inspect, "stat");
    }
    if (S_ISREG(st.st_mode))
        return FileKind::Ordinary;
    return S_ISDIR(st.st_mode) ? FileKind::Folder : FileKind::Other;
}

namespace {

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

} // namespace

FileState stateOf(const fs::path &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        throwErrno(FileStep::Inspect, "stat");
    }
    return stateFrom(st);
}

std::string readFile(const fs::path &path, FileState *state)
{
    // Without blocking: what lies there may have become a FIFO meanwhile.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        throwErrno(FileStep::Open, "open");
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        throwErrno(FileStep::Read, "fstat");
    if (!S_ISREG(st.st_mode))
        throwErrno(FileStep::NotOrdinary, EINVAL, "not an ordinary file");
    if (state)
        *state = stateFrom(st);
    std::string content;
    // The size is a hint only: the file may grow or shrink while it is read.
    content.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size())
            content.resize(content.size() * 2);
        const ssize_t n = ::read(fd.get(), content.data() + filled, content.size() - filled);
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
    if (::close(fd.release()) != 0)
        throwErrno(FileStep::Read, "close");
    return content;
}

namespace {

// A writer holds a lock on its temporary file until it is renamed. One whose
// lock can be taken belongs to a write that was killed: it is removed.
void removeStaleTemporaries(int dirFd, const std::string &target)
{
    const int scanFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (scanFd < 0)
        return;
    DIR *dir = ::fdopendir(scanFd);
    if (!dir) {
        ::close(scanFd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name, target))
            continue;
        Descriptor fd(::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (fd.get() < 0)
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, entry->d_name, 0);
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

} // namespace

void replaceFile(const fs::path &requested, std::string_view bytes)
{
    fs::path path = requested;
    // A link is kept: the file it leads to is what gets replaced.
    struct stat linkStat;
    if (::lstat(path.c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode)) {
        if (char *resolved = ::realpath(path.c_str(), nullptr)) {
            path = resolved;
            std::free(resolved);
        }
    }

    struct stat old;
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        throwErrno(FileStep::Inspect, "stat");
    mode_t mode = 0666 & ~currentUmask();
    if (exists) {
        if (S_ISDIR(old.st_mode))
            throwErrno(FileStep::Open, EISDIR, "stat");
        // A device, FIFO or socket is never replaced by a file: as root that
        // would destroy a system device.
        if (!S_ISREG(old.st_mode))
            throwErrno(FileStep::NotOrdinary, EINVAL, "not an ordinary file");
        // A read-only memo is never replaced, not even by a user the system
        // would let do it (root, or the owner of the folder).
        if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            throwErrno(FileStep::Open, EACCES, "access");
        if (::access(path.c_str(), W_OK) != 0)
            throwErrno(FileStep::Open, "access");
        mode = old.st_mode & 07777;
    }

    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string target = path.filename().string();
    Descriptor dirFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0)
        throwErrno(FileStep::Open, "open folder");

    removeStaleTemporaries(dirFd.get(), target);

    // Written without a name where the system allows it, so that a write
    // killed halfway leaves nothing behind.
    Descriptor fd;
    bool named = false;
#if defined(O_TMPFILE)
    fd.reset(::openat(dirFd.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd.get() < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        throwErrno(FileStep::CreateTemporary, "create temporary file");
#endif
    std::string temporary;
    if (fd.get() < 0) {
        for (;;) {
            temporary = temporaryName(target);
            fd.reset(::openat(dirFd.get(), temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
            if (fd.get() >= 0)
                break;
            if (errno != EEXIST)
                throwErrno(FileStep::CreateTemporary, "create temporary file");
        }
        named = true;
    }
    if (::flock(fd.get(), LOCK_EX) != 0)
        throwErrno(FileStep::CreateTemporary, "lock temporary file");

    const auto removeTemporary = [&] {
        if (named)
            ::unlinkat(dirFd.get(), temporary.c_str(), 0);
    };
    try {
        writeAll(fd.get(), bytes);
        if (::fchmod(fd.get(), mode) != 0)
            throwErrno(FileStep::Write, "fchmod");
        if (exists && ::geteuid() == 0)
            (void)::fchown(fd.get(), old.st_uid, old.st_gid);
        if (::fsync(fd.get()) != 0)
            throwErrno(FileStep::Sync, "fsync");
        if (!named) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
            for (;;) {
                temporary = temporaryName(target);
                if (::linkat(AT_FDCWD, self.c_str(), dirFd.get(), temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
                    break;
                if (errno != EEXIST)
                    throwErrno(FileStep::Rename, "link temporary file");
            }
            named = true;
        }
        if (::renameat(dirFd.get(), temporary.c_str(), dirFd.get(), target.c_str()) != 0)
            throwErrno(FileStep::Rename, "rename");
    } catch (...) {
        removeTemporary();
        throw;
    }
    // The rename is only durable once the folder itself is on disk. Its data
    // already is, so a folder that cannot be synced is no failure of the save.
    (void)::fsync(dirFd.get());
}

bool createNewFile(const fs::path &path, std::string_view bytes)
{
    Descriptor fd(::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (fd.get() < 0) {
        if (errno == EEXIST)
            return false;
        throwErrno(FileStep::Open, "create");
    }
    try {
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

fs::path rescueFolder()
{
    fs::path folder;
    const char *state = std::getenv("XDG_STATE_HOME");
    // Only an absolute path counts, as the base directory rules say.
    if (state && state[0] == '/') {
        folder = fs::path(state) / "kobunote";
    } else {
        const char *home = std::getenv("HOME");
        if (!home || home[0] != '/')
            throwErrno(FileStep::FindFolder, ENOENT, "HOME");
        folder = fs::path(home) / ".local" / "state" / "kobunote";
    }
    return folder;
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
