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
    if (!fd.valid())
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

// The file that is replaced: for a link, the file it leads to, so that the
// link is kept.
fs::path linkTarget(const fs::path &path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char *resolved = ::realpath(path.c_str(), nullptr)) {
            fs::path target(resolved);
            std::free(resolved);
            return target;
        }
    }
    return path;
}

// What the new file takes over from the one it replaces.
struct Inheritance {
    mode_t mode;
    std::optional<std::pair<uid_t, gid_t>> owner;
};

// The permission policy: the old file's mode, and as root its owner too; the
// usual mode for a file that is new. Throws for a file that is not to be
// replaced.
Inheritance inheritanceFrom(const fs::path &target)
{
    struct stat old;
    if (::stat(target.c_str(), &old) != 0) {
        if (errno != ENOENT)
            throwErrno(FileStep::Inspect, "stat");
        return {static_cast<mode_t>(0666 & ~currentUmask()), std::nullopt};
    }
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
    if (::access(target.c_str(), W_OK) != 0)
        throwErrno(FileStep::Open, "access");
    Inheritance inherited{static_cast<mode_t>(old.st_mode & 07777), std::nullopt};
    if (::geteuid() == 0)
        inherited.owner = std::pair(old.st_uid, old.st_gid);
    return inherited;
}

// A fresh temporary name for target with which make(name) succeeded. make
// fails with EEXIST for a name that is taken; any other failure is thrown
// at step.
template <typename Make>
std::string withFreshName(const std::string &target, FileStep step, const char *call, Make make)
{
    for (;;) {
        std::string name = temporaryName(target);
        if (make(name.c_str()))
            return name;
        if (errno != EEXIST)
            throwErrno(step, call);
    }
}

// The file the new content is written to before it takes the target's
// place, in the target's folder. Without a name where the file system allows
// it, so that a write killed halfway leaves nothing behind; else under a
// temporary name. Locked while it is written, so that removeStaleTemporaries
// leaves it alone, and removed again unless it took the target's place.
class TemporaryFile {
public:
    TemporaryFile(int folder, const std::string &target) : m_folder(folder), m_target(target)
    {
        m_fd.reset(::openat(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (!m_fd.valid()) {
            // How file systems without unnamed files refuse one.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
                throwErrno(FileStep::CreateTemporary, "create temporary file");
            m_name = withFreshName(m_target, FileStep::CreateTemporary, "create temporary file",
                                   [this](const char *name) {
                                       m_fd.reset(::openat(m_folder, name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC,
                                                           0600));
                                       return m_fd.valid();
                                   });
        }
        if (::flock(m_fd.get(), LOCK_EX) != 0) {
            const int error = errno;
            remove();
            throwErrno(FileStep::CreateTemporary, error, "lock temporary file");
        }
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    ~TemporaryFile() { remove(); }

    // bytes, with the mode and owner the new file inherits, flushed to disk.
    void write(std::string_view bytes, const Inheritance &inherited)
    {
        writeAll(m_fd.get(), bytes);
        if (::fchmod(m_fd.get(), inherited.mode) != 0)
            throwErrno(FileStep::Write, "fchmod");
        if (inherited.owner)
            (void)::fchown(m_fd.get(), inherited.owner->first, inherited.owner->second);
        if (::fsync(m_fd.get()) != 0)
            throwErrno(FileStep::Sync, "fsync");
    }

    // Names an unnamed file, now that it is whole and on disk, and renames it
    // over the target.
    void replaceTarget()
    {
        if (m_name.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(m_fd.get());
            m_name = withFreshName(m_target, FileStep::Rename, "link temporary file", [&](const char *name) {
                return ::linkat(AT_FDCWD, self.c_str(), m_folder, name, AT_SYMLINK_FOLLOW) == 0;
            });
        }
        if (::renameat(m_folder, m_name.c_str(), m_folder, m_target.c_str()) != 0)
            throwErrno(FileStep::Rename, "rename");
        m_name.clear(); // the target's name now
    }

private:
    void remove()
    {
        if (!m_name.empty())
            ::unlinkat(m_folder, m_name.c_str(), 0);
        m_name.clear();
    }

    int m_folder;
    std::string m_target;
    Descriptor m_fd;
    std::string m_name; // empty while the file has none of its own
};

} // namespace

void replaceFile(const fs::path &path, std::string_view bytes, Sharing sharing)
{
    const fs::path target = linkTarget(path);
    Inheritance inherited = inheritanceFrom(target);
    // The user's alone, whoever could read the file it replaces.
    if (sharing == Sharing::Private)
        inherited = {0600, std::nullopt};

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    Descriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.valid())
        throwErrno(FileStep::Open, "open folder");
    const std::string name = target.filename().string();
    removeStaleTemporaries(folderFd.get(), name);

    TemporaryFile temporary(folderFd.get(), name);
    temporary.write(bytes, inherited);
    temporary.replaceTarget();
    // The rename is only durable once the folder itself is on disk. Its data
    // already is, so a folder that cannot be synced is no failure of the save.
    (void)::fsync(folderFd.get());
}

bool createNewFile(const fs::path &path, std::string_view bytes)
{
    Descriptor fd(::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!fd.valid()) {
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
