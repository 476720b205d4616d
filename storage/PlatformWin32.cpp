// Win32 side of the platform layer. Paths are wide strings throughout, so a
// folder named in Japanese works whatever the system's code page, and reach
// the file functions as systemPath() makes them, so that one longer than
// MAX_PATH works too.

#include "Platform.h"

#include "CodePage932.h"
#include "FileNames.h"
#include "Handle.h"
#include "LongPath.h"
#include "UserSecurity.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include <aclapi.h>
#include <winioctl.h>

namespace kobunote::platform {

namespace fs = std::filesystem;

namespace {

constexpr UINT kCodePage = 932;

[[noreturn]] void throwError(FileStep step, DWORD error, const char *call)
{
    throw Failure(step, std::error_code(static_cast<int>(error), std::system_category()), call);
}

[[noreturn]] void throwLastError(FileStep step, const char *call) { throwError(step, ::GetLastError(), call); }

const wchar_t *wide(std::u16string_view text) { return reinterpret_cast<const wchar_t *>(text.data()); }

// Writes bytes to the new file that file holds, flushes them to disk and
// closes it; on any failure the file at path is removed and the failure
// thrown.
void writeDurably(Handle &file, const fs::path &path, std::string_view bytes)
{
    const auto fail = [&](FileStep step, const char *call) {
        const DWORD error = ::GetLastError();
        file.close();
        ::DeleteFileW(systemPath(path).c_str());
        throwError(step, error, call);
    };
    while (!bytes.empty()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes.data(), want, &written, nullptr))
            fail(FileStep::Write, "WriteFile");
        bytes.remove_prefix(written);
    }
    if (!::FlushFileBuffers(file.get()))
        fail(FileStep::Sync, "FlushFileBuffers");
    if (!file.close())
        fail(FileStep::Write, "CloseHandle");
}

} // namespace

std::optional<std::string> toCodePage932(std::u16string_view text)
{
    if (text.empty())
        return std::string();
    BOOL usedDefault = FALSE;
    const int size = ::WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide(text), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, &usedDefault);
    if (size <= 0 || usedDefault)
        return std::nullopt;
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide(text), static_cast<int>(text.size()), out.data(), size,
                          nullptr, &usedDefault);
    if (usedDefault)
        return std::nullopt;
    return out;
}

namespace {

// Converts bytes that are known to be valid, or returns false.
bool convertStrict(std::string_view bytes, std::u16string &out)
{
    if (bytes.empty())
        return true;
    const int size = ::MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                           static_cast<int>(bytes.size()), nullptr, 0);
    if (size <= 0)
        return false;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(size));
    ::MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                          reinterpret_cast<wchar_t *>(out.data() + at), size);
    return true;
}

} // namespace

std::u16string fromCodePage932(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    if (convertStrict(bytes, out))
        return out;
    // Some bytes are not valid: go character by character, with the same
    // rules for what counts as one bad character as on every other system.
    out.clear();
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 1;
        if (cp932::isLeadByte(b) && i + 1 < bytes.size() &&
            cp932::isTrailByte(static_cast<unsigned char>(bytes[i + 1])))
            length = 2;
        if (cp932::isLeadByte(b) && length == 1) {
            out += cp932::kReplacement;
        } else if (!convertStrict(bytes.substr(i, length), out)) {
            if (const char16_t c = cp932::windowsSingleByte(b); c && length == 1)
                out += c;
            else
                out += cp932::kReplacement;
        }
        i += length;
    }
    return out;
}

fs::path programFolder()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            throwLastError(FileStep::FindFolder, "GetModuleFileNameW");
        if (n < buffer.size())
            return fs::path(std::wstring(buffer.data(), n)).parent_path();
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

// The attributes of the file, or INVALID_FILE_ATTRIBUTES when there is none.
DWORD attributesOf(const fs::path &path)
{
    const DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            throwError(FileStep::Inspect, error, "GetFileAttributesW");
    }
    return attributes;
}

// Hidden, system and archive are only marks on an ordinary file: such a file
// is a memo like any other.
constexpr DWORD kNotAMemo = FILE_ATTRIBUTE_DIRECTORY;

} // namespace

namespace {

FileState stateFrom(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file, &info))
        throwLastError(FileStep::Inspect, "GetFileInformationByHandle");
    FileState state;
    state.exists = true;
    state.volume = info.dwVolumeSerialNumber;
    state.file = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    state.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    state.modified =
        static_cast<std::int64_t>((std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    return state;
}

// The rest of an open file, from where it stands.
std::string readAll(HANDLE file, std::uint64_t largest = UINT64_MAX)
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size))
        throwLastError(FileStep::Read, "GetFileSizeEx");
    const auto bytes = static_cast<std::uint64_t>(size.QuadPart);
    if (bytes > largest)
        throwError(FileStep::TooLarge, ERROR_FILE_TOO_LARGE, "larger than a memo");
    // The size is a hint only: the file may grow or shrink while it is read.
    // One byte more than it may hold shows that it grew too far.
    const std::uint64_t most = bytes + kReadGrowthMarginBytes;
    std::string content(static_cast<std::size_t>(bytes + 1), '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (filled > most)
                throwError(FileStep::Read, ERROR_LOCK_VIOLATION, "grew while read");
            content.resize(static_cast<std::size_t>(std::min<std::uint64_t>(most + 1, content.size() * 2)));
        }
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(content.size() - filled, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(file, content.data() + filled, want, &got, nullptr))
            throwLastError(FileStep::Read, "ReadFile");
        if (got == 0)
            break;
        filled += got;
    }
    content.resize(filled);
    return content;
}

} // namespace

namespace {

// -------- who may have made what --------

// The user, the system, or the administrators: who may already do anything.
bool isTrusted(PSID sid)
{
    if (!sid || !::IsValidSid(sid))
        return false;
    return isUsers(sid) || ::IsWellKnownSid(sid, WinLocalSystemSid) ||
           ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

constexpr DWORD kWriteRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER |
                               DELETE | GENERIC_WRITE | GENERIC_ALL;

// A link another user could have made or turned is not: its owner is
// trusted, and so is everyone the folder lets write.
bool isTrustedLink(const fs::path &link)
{
    Handle handle(::CreateFileW(systemPath(link).c_str(), READ_CONTROL,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid())
        return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(handle.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                          nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const bool ownLink = isTrusted(owner);
    ::LocalFree(descriptor);
    if (!ownLink)
        return false;

    const fs::path folder = link.has_parent_path() ? link.parent_path() : fs::path(L".");
    Handle folderHandle(::CreateFileW(systemPath(folder).c_str(), READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    PACL dacl = nullptr;
    if (!folderHandle.valid() ||
        ::GetSecurityInfo(folderHandle.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                          &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // No access list at all lets everyone in.
    bool closed = isTrusted(owner) && dacl;
    for (DWORD i = 0; closed && i < dacl->AceCount; ++i) {
        void *ace = nullptr;
        if (!::GetAce(dacl, i, &ace))
            continue;
        const auto *header = static_cast<ACE_HEADER *>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        const auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(ace);
        if ((allowed->Mask & kWriteRights) && !isTrusted(const_cast<DWORD *>(&allowed->SidStart)))
            closed = false;
    }
    ::LocalFree(descriptor);
    return closed;
}

// What a link of the user's own names, made absolute; empty when it is no
// symbolic link or cannot be read.
fs::path linkTarget(const fs::path &link)
{
    Handle handle(::CreateFileW(systemPath(link).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                nullptr));
    if (!handle.valid())
        return {};
    // The layout of a symbolic link's reparse data.
    struct SymbolicLink {
        ULONG tag;
        USHORT dataLength, reserved, substituteOffset, substituteLength, printOffset, printLength;
        ULONG flags;
        WCHAR names[1];
    };
    std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    if (!::DeviceIoControl(handle.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &got, nullptr) ||
        got < sizeof(SymbolicLink))
        return {};
    const auto *data = reinterpret_cast<const SymbolicLink *>(buffer.data());
    if (data->tag != IO_REPARSE_TAG_SYMLINK)
        return {};
    std::wstring name(data->names + data->printOffset / sizeof(WCHAR), data->printLength / sizeof(WCHAR));
    if (name.empty())
        name.assign(data->names + data->substituteOffset / sizeof(WCHAR), data->substituteLength / sizeof(WCHAR));
    constexpr ULONG kRelative = 1;
    fs::path target(name);
    if (data->flags & kRelative)
        target = (link.has_parent_path() ? link.parent_path() : fs::path(L".")) / target;
    return target;
}

// The file the memo's path leads to, and whether the path is a link not to
// be followed.
struct Place {
    fs::path file;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    bool strangeLink = false;
    bool followed = false;
};

// The attributes of what lies at path itself, a link not followed (which
// not every system's GetFileAttributesW tells).
DWORD ownAttributesOf(const fs::path &path)
{
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DEVICE))
        return attributes;
    Handle handle(::CreateFileW(systemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (handle.valid() && ::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag, sizeof tag))
        return tag.FileAttributes;
    return attributes;
}

Place placeOf(const fs::path &path)
{
    Place place{path, ownAttributesOf(path)};
    for (int hops = 0; place.attributes != INVALID_FILE_ATTRIBUTES && (place.attributes & FILE_ATTRIBUTE_REPARSE_POINT);
         ++hops) {
        if (hops > 31)
            throwError(FileStep::Open, ERROR_CANT_RESOLVE_FILENAME, "too many links");
        const fs::path target = isTrustedLink(place.file) ? linkTarget(place.file) : fs::path();
        if (target.empty()) {
            place.strangeLink = true;
            return place;
        }
        place.file = target;
        place.followed = true;
        place.attributes = ownAttributesOf(target);
    }
    return place;
}

} // namespace

std::optional<std::string> readMemo(const fs::path &path, FileState *state, std::uint64_t largest)
{
    if (state)
        *state = {};
    const Place place = placeOf(path);
    // A folder or a device is not the memo.
    if (place.strangeLink || place.attributes == INVALID_FILE_ATTRIBUTES ||
        (place.attributes & (kNotAMemo | FILE_ATTRIBUTE_DEVICE)))
        return std::nullopt;
    Handle file(::CreateFileW(systemPath(place.file).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return std::nullopt;
        throwError(FileStep::Open, error, "CreateFileW");
    }
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        return std::nullopt;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    // Turned into a link since it was looked at: not followed.
    if (::GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return std::nullopt;
    if (state)
        *state = stateFrom(file.get());
    return readAll(file.get(), largest);
}

void makePrivateFolder(const fs::path &folder)
{
    UserOnlySecurity security(L"FA", true);
    fs::path at;
    for (const fs::path &part : folder) {
        at /= part;
        if (part.empty() || at == at.root_path() || at == at.root_name())
            continue;
        if (::CreateDirectoryW(systemPath(at).c_str(), security.get()))
            continue;
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS)
            throw Failure(FileStep::PrivateFolder, std::error_code(static_cast<int>(error), std::system_category()),
                          "CreateDirectoryW", at);
    }
    const DWORD attributes = ::GetFileAttributesW(systemPath(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        throw Failure(FileStep::PrivateFolder, std::error_code(ERROR_DIRECTORY, std::system_category()), "folder",
                      folder);
}

bool createPrivateFile(const fs::path &path, std::string_view bytes)
{
    UserOnlySecurity security(L"FA", false);
    Handle file(::CreateFileW(systemPath(path).c_str(), GENERIC_WRITE, 0, security.get(), CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            return false;
        throwError(FileStep::Open, error, "CreateFileW");
    }
    writeDurably(file, path, bytes);
    return true;
}

bool isOwnFile(const fs::path &path)
{
    const DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

bool somethingAt(const fs::path &path)
{
    return attributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

std::vector<fs::path> entriesIn(const fs::path &folder)
{
    std::vector<fs::path> entries;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileExW(systemPath(folder / L"*").c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return entries;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            entries.push_back(folder / found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return entries;
}

std::error_code removeFile(const fs::path &path)
{
    const std::wstring name = systemPath(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    // A link to a folder is removed as a folder, its target left alone.
    const bool removed = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                             ? ::RemoveDirectoryW(name.c_str())
                             : ::DeleteFileW(name.c_str());
    if (removed)
        return {};
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return {};
    return std::error_code(static_cast<int>(error), std::system_category());
}

bool renameToFree(const fs::path &from, const fs::path &to)
{
    if (::MoveFileExW(systemPath(from).c_str(), systemPath(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return false;
    throwError(FileStep::Rename, error, "MoveFileExW");
}

fs::path absolutePath(const fs::path &path)
{
    const std::wstring &name = path.native();
    if (name.empty())
        return path;
    std::wstring full(name.size() + MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0)
            return path;
        if (n < full.size()) {
            full.resize(n);
            return fs::path(std::move(full));
        }
        full.resize(n);
    }
}

namespace {

// Our folder in one of the user's profile folders: %variable%\kobunote.
fs::path profileFolder(const wchar_t *variable, const char *name)
{
    std::vector<wchar_t> buffer(32768);
    const DWORD n = ::GetEnvironmentVariableW(variable, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size())
        throwError(FileStep::NoHomeFolder, ERROR_ENVVAR_NOT_FOUND, name);
    return fs::path(std::wstring(buffer.data(), n)) / L"kobunote";
}

} // namespace

fs::path rescueFolder() { return profileFolder(L"LOCALAPPDATA", "LOCALAPPDATA"); }

fs::path temporaryFolder()
{
    std::vector<wchar_t> buffer(MAX_PATH + 2);
    const DWORD n = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0 || n >= buffer.size())
        throwLastError(FileStep::PrivateFolder, "GetTempPathW");
    return fs::path(std::wstring(buffer.data(), n)) / L"kobunote";
}

fs::path dataFolder() { return profileFolder(L"APPDATA", "APPDATA"); }

fs::path dataFolderAsWritten() { return L"%APPDATA%\\kobunote"; }

bool mayCreateIn(const fs::path &folder)
{
    // Only trying tells: rights, a read-only medium or share, a folder
    // protected from programs all show as the file not being made. The
    // file is gone again when its handle closes.
    const fs::path probe = folder / temporaryName(L"kobunote.mem");
    Handle file(::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (file.valid())
        return true;
    const DWORD error = ::GetLastError();
    return error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT;
}

std::string localTimeStamp()
{
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

fs::path comparablePath(const fs::path &path)
{
    std::wstring full(32768, L'\0');
    const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    full.resize(n > 0 && n < 32768 ? n : 0);
    if (full.empty())
        full = path.native();
    // The file itself, where it exists, by its final name: links followed.
    Handle file(::CreateFileW(systemPath(full).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.valid()) {
        std::wstring final(32768, L'\0');
        const DWORD m = ::GetFinalPathNameByHandleW(file.get(), final.data(), static_cast<DWORD>(final.size()), 0);
        if (m > 0 && m < final.size()) {
            final.resize(m);
            full = final;
        }
    }
    // Windows names ignore case.
    ::CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    return fs::path(full);
}

namespace {

// A write under way holds its temporary file open without sharing, so only
// those left by a killed write can be deleted.
void removeStaleTemporaries(const fs::path &folder, const std::wstring &target)
{
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(systemPath(folder / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isTemporaryName(found.cFileName, target))
            ::DeleteFileW(systemPath(folder / found.cFileName).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

} // namespace

namespace {

std::function<void()> g_beforeSwap;

// The access list of one file given to another, protected from what the
// folder hands down where it was.
void copyAccessList(const fs::path &from, const fs::path &to)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(systemPath(from).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    ::SetNamedSecurityInfoW(systemPath(to).data(), SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
    ::LocalFree(descriptor);
}

// The version ReplaceFileW took out of the memo's place, at the backup name:
// kept when keeping says so, else removed. False when it should have been
// kept and could not be.
bool settle(const fs::path &backup, const fs::path &folder, const Keeping &keeping, fs::path &kept)
{
    Handle file(::CreateFileW(systemPath(backup).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FILE_ATTRIBUTE_TAG_INFO tag{};
    // A link taken out holds no memo of the user's: it goes, its target
    // untouched.
    if (!file.valid() || !::GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag) ||
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        file.close();
        ::DeleteFileW(systemPath(backup).c_str());
        return true;
    }
    std::optional<std::string> bytes;
    const auto read = [&]() -> std::string {
        if (!bytes)
            bytes = readAll(file.get());
        return *bytes;
    };
    const bool needed = keeping.needed && keeping.needed(stateFrom(file.get()), read);
    file.close();
    if (!needed) {
        ::DeleteFileW(systemPath(backup).c_str());
        return true;
    }
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const fs::path copy = folder / keeping.name(attempt);
        // The memo's own file, with its security and attributes.
        if (::MoveFileExW(systemPath(backup).c_str(), systemPath(copy).c_str(), MOVEFILE_WRITE_THROUGH)) {
            kept = copy;
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

// -------- replacing, step by step --------

// Throws the failure, naming the file a link led to; what is no ordinary
// file is the memo's place itself.
[[noreturn]] void throwFor(const Place &place, FileStep step, DWORD error, const char *call)
{
    throw Failure(step, std::error_code(static_cast<int>(error), std::system_category()), call,
                  place.followed && step != FileStep::NotOrdinary ? place.file : fs::path());
}

// The permission policy: throws for what is not to be replaced. True where a
// memo is there whose security the new file takes.
bool memoThere(const Place &place)
{
    const DWORD attributes = place.strangeLink ? INVALID_FILE_ATTRIBUTES : place.attributes;
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            throwFor(place, FileStep::Open, ERROR_ACCESS_DENIED, "replace a folder");
        if (attributes & FILE_ATTRIBUTE_DEVICE)
            throwFor(place, FileStep::NotOrdinary, ERROR_INVALID_FUNCTION, "not an ordinary file");
        // Read-only is the user's word that the memo stays as it is.
        if (attributes & FILE_ATTRIBUTE_READONLY)
            throwFor(place, FileStep::ReadOnly, ERROR_ACCESS_DENIED, "replace a read-only file");
    }
    return attributes != INVALID_FILE_ATTRIBUTES;
}

// The bytes in a new file of a fresh temporary name beside the memo,
// written and flushed; its path.
fs::path writeTemporary(const Place &place, const fs::path &folder, const std::wstring &name, std::string_view bytes,
                        SECURITY_ATTRIBUTES *attributesOfNew)
{
    fs::path temporary;
    Handle file;
    for (;;) {
        temporary = folder / temporaryName(name);
        HANDLE created = ::CreateFileW(systemPath(temporary).c_str(), GENERIC_WRITE, 0, attributesOfNew, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != INVALID_HANDLE_VALUE) {
            file.reset(created);
            break;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS)
            throwFor(place, FileStep::CreateTemporary, error, "CreateFileW");
    }
    try {
        writeDurably(file, temporary, bytes);
    } catch (const Failure &failure) {
        throwFor(place, failure.step(), static_cast<DWORD>(failure.code().value()), "write");
    }
    return temporary;
}

// A failure once the new file is written: it goes.
[[noreturn]] void failWritten(const Place &place, const fs::path &temporary, FileStep step, DWORD error,
                              const char *call)
{
    ::DeleteFileW(systemPath(temporary).c_str());
    throwFor(place, step, error, call);
}

// The new file's state once it holds the memo's name.
FileState writtenState(const fs::path &target)
{
    FileState written;
    Handle now(::CreateFileW(systemPath(target).c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (now.valid())
        written = stateFrom(now.get());
    else
        written.exists = true;
    return written;
}

// In the place of a link not followed: the link itself is replaced; what it
// points to is left alone.
Replaced replaceLink(const Place &place, const fs::path &temporary)
{
    Replaced result;
    if (!::MoveFileExW(systemPath(temporary).c_str(), systemPath(place.file).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        failWritten(place, temporary, FileStep::Rename, ::GetLastError(), "MoveFileExW");
    result.written = writtenState(place.file);
    return result;
}

// Into the memo's name where it is free; false when it is taken.
bool moveIntoFree(const Place &place, const fs::path &temporary)
{
    if (::MoveFileExW(systemPath(temporary).c_str(), systemPath(place.file).c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)
        failWritten(place, temporary, FileStep::Rename, error, "MoveFileExW");
    return false;
}

// The version there now, whichever it is, goes to the backup name as it is:
// its security, attributes and times with it; then it is settled. False when
// it was gone meanwhile, so that the name is free again.
bool swapWithThere(const Place &place, const fs::path &folder, const std::wstring &name, const fs::path &temporary,
                   const Keeping &keeping, Replaced &result)
{
    const fs::path &target = place.file;
    const fs::path backup = folder / temporaryName(name);
    const DWORD kept = ::GetFileAttributesW(systemPath(target).c_str());
    if (::ReplaceFileW(systemPath(target).c_str(), systemPath(temporary).c_str(), systemPath(backup).c_str(),
                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        // Where the system left them behind, the memo's attributes and
        // access list.
        if (kept != INVALID_FILE_ATTRIBUTES && ::GetFileAttributesW(systemPath(target).c_str()) != kept)
            ::SetFileAttributesW(systemPath(target).c_str(), kept & ~FILE_ATTRIBUTE_REPARSE_POINT);
        copyAccessList(backup, target);
        result.written = writtenState(target);
        if (!settle(backup, folder, keeping, result.keptCopy)) {
            const DWORD error = ::GetLastError();
            // Put back as it was; the new file goes.
            ::ReplaceFileW(systemPath(target).c_str(), systemPath(backup).c_str(), nullptr,
                           REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
            throwFor(place, FileStep::KeepCopy, error, "keep copy");
        }
        return true;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old version went to the backup name, the new one stayed.
        ::MoveFileExW(systemPath(backup).c_str(), systemPath(target).c_str(), 0);
        failWritten(place, temporary, FileStep::Rename, error, "ReplaceFileW");
    }
    if (error != ERROR_FILE_NOT_FOUND)
        failWritten(place, temporary, FileStep::Rename, error, "ReplaceFileW");
    return false;
}

// The new file in the memo's place: moved there where the name is free, else
// swapped with the version there.
Replaced putInPlace(const Place &place, const fs::path &folder, const std::wstring &name, const fs::path &temporary,
                    const Keeping &keeping)
{
    Replaced result;
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (moveIntoFree(place, temporary)) {
            result.written = writtenState(place.file);
            return result;
        }
        if (swapWithThere(place, folder, name, temporary, keeping, result))
            return result;
    }
    failWritten(place, temporary, FileStep::Rename, ERROR_BUSY, "ReplaceFileW");
}

} // namespace

Replaced replaceFile(const fs::path &path, std::string_view bytes, const Keeping &keeping)
{
    const Place place = placeOf(path);
    const bool exists = memoThere(place);

    const fs::path folder = place.file.has_parent_path() ? place.file.parent_path() : fs::path(L".");
    const std::wstring name = place.file.filename().native();
    removeStaleTemporaries(folder, name);

    // While it is written, the new memo is the user's alone; in its place it
    // takes the memo's security. A memo where there was none gets what the
    // folder hands down.
    UserOnlySecurity security(L"FA", false);
    const fs::path temporary =
        writeTemporary(place, folder, name, bytes, exists || place.strangeLink ? security.get() : nullptr);
    if (g_beforeSwap) {
        try {
            g_beforeSwap();
        } catch (...) {
            ::DeleteFileW(systemPath(temporary).c_str());
            throw;
        }
    }

    if (place.strangeLink)
        return replaceLink(place, temporary);
    return putInPlace(place, folder, name, temporary, keeping);
}

void replacePrivateFile(const fs::path &path, std::string_view bytes)
{
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(L".");
    const std::wstring name = path.filename().native();
    removeStaleTemporaries(folder, name);
    fs::path temporary;
    do
        temporary = folder / temporaryName(name);
    while (!createPrivateFile(temporary, bytes));
    if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        throwError(FileStep::Rename, error, "MoveFileExW");
    }
}

namespace testing {
void setBeforeSwap(std::function<void()> hook) { g_beforeSwap = std::move(hook); }
// ReplaceFileW is the system's on every file system.
void setWithoutSwap(bool, bool) {}
} // namespace testing

std::string describeError(const std::error_code &code)
{
    wchar_t *text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code.value()), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::wstring message = length ? std::wstring(text, length) : std::wstring();
    ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    if (message.empty())
        return "error " + std::to_string(code.value());
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, message.data(), static_cast<int>(message.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, message.data(), static_cast<int>(message.size()), out.data(), size, nullptr,
                          nullptr);
    return out;
}

} // namespace kobunote::platform
