// Win32 side of the platform layer. Paths are wide strings throughout, so a
// folder named in Japanese works whatever the system's code page.

#include "Platform.h"

#include "CodePage932.h"
#include "FileNames.h"
#include "Handle.h"

#include <algorithm>
#include <cstdio>
#include <vector>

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
        ::DeleteFileW(path.c_str());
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
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            throwError(FileStep::Inspect, error, "GetFileAttributesW");
    }
    return attributes;
}

constexpr DWORD kHidden = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

} // namespace

FileKind kindOf(const fs::path &path)
{
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FileKind::Missing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return FileKind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return FileKind::Other;
    return (attributes & kHidden) ? FileKind::Hidden : FileKind::Ordinary;
}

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

} // namespace

FileState stateOf(const fs::path &path)
{
    Handle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {};
        throwError(FileStep::Inspect, error, "CreateFileW");
    }
    return stateFrom(file.get());
}

std::string readFile(const fs::path &path, FileState *state)
{
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        throwLastError(FileStep::Open, "CreateFileW");
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        throwError(FileStep::NotOrdinary, ERROR_INVALID_FUNCTION, "not an ordinary file");
    if (state)
        *state = stateFrom(file.get());
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size))
        throwLastError(FileStep::Read, "GetFileSizeEx");
    std::string content(static_cast<std::size_t>(size.QuadPart) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size())
            content.resize(content.size() * 2);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(content.size() - filled, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(file.get(), content.data() + filled, want, &got, nullptr))
            throwLastError(FileStep::Read, "ReadFile");
        if (got == 0)
            break;
        filled += got;
    }
    content.resize(filled);
    return content;
}

bool createNewFile(const fs::path &path, std::string_view bytes)
{
    Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            return false;
        throwError(FileStep::Open, error, "CreateFileW");
    }
    writeDurably(file, path, bytes);
    return true;
}

fs::path rescueFolder()
{
    std::vector<wchar_t> buffer(32768);
    const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0 || n >= buffer.size())
        throwError(FileStep::FindFolder, ERROR_ENVVAR_NOT_FOUND, "LOCALAPPDATA");
    return fs::path(std::wstring(buffer.data(), n)) / L"kobunote";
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
    Handle file(::CreateFileW(full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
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
    HANDLE search = ::FindFirstFileW((folder / L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isTemporaryName(found.cFileName, target))
            ::DeleteFileW((folder / found.cFileName).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

} // namespace

void replaceFile(const fs::path &path, std::string_view bytes, Sharing)
{
    // A private file needs nothing more: what lies in the user's own data
    // folder is the user's alone.
    const DWORD attributes = attributesOf(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            throwError(FileStep::Open, ERROR_ACCESS_DENIED, "replace a folder");
        if (attributes & FILE_ATTRIBUTE_DEVICE)
            throwError(FileStep::NotOrdinary, ERROR_INVALID_FUNCTION, "not an ordinary file");
        // Read-only is kept; and a hidden or system file was never shown as
        // the memo, so it is not overwritten by one.
        if (attributes & (FILE_ATTRIBUTE_READONLY | kHidden))
            throwError(FileStep::Open, ERROR_ACCESS_DENIED, "replace a protected file");
    }

    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(L".");
    const std::wstring target = path.filename().native();
    removeStaleTemporaries(folder, target);

    fs::path temporary;
    Handle file;
    for (;;) {
        temporary = folder / temporaryName(target);
        HANDLE created = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != INVALID_HANDLE_VALUE) {
            file.reset(created);
            break;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS)
            throwLastError(FileStep::CreateTemporary, "CreateFileW");
    }

    writeDurably(file, temporary, bytes);
    const auto fail = [&](FileStep step, const char *call) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        throwError(step, error, call);
    };
    if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(FileStep::Rename, "MoveFileExW");
}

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
