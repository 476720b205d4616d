#include "MemoFile.h"

#include "MemoRecord.h"
#include "Platform.h"

namespace kobunote {

namespace {

[[noreturn]] void fail(MemoError::Operation operation, const std::filesystem::path &path,
                       const std::system_error &error)
{
    throw MemoError(operation, path, error.code(), platform::describeError(error.code()));
}

} // namespace

std::filesystem::path MemoFilePath()
{
    std::filesystem::path::string_type path = platform::programFolder().native();
    // Appended as it stands, whatever the folder path ends with.
    path += platform::pathSeparator();
    path += std::filesystem::path("kobunote.mem").native();
    return std::filesystem::path(std::move(path));
}

std::u16string ReadMemo()
{
    std::filesystem::path path;
    try {
        path = MemoFilePath();
    } catch (const std::system_error &error) {
        fail(MemoError::Operation::Read, path, error);
    }
    return ReadMemoFile(path);
}

void WriteMemo(std::u16string_view memo)
{
    std::filesystem::path path;
    try {
        path = MemoFilePath();
    } catch (const std::system_error &error) {
        fail(MemoError::Operation::Write, path, error);
    }
    WriteMemoFile(path, memo);
}

std::u16string ReadMemoFile(const std::filesystem::path &path)
{
    try {
        if (!platform::isOrdinaryFile(path))
            return {};
        return MemoRecord::decode(platform::readFile(path));
    } catch (const std::system_error &error) {
        fail(MemoError::Operation::Read, path, error);
    }
}

void WriteMemoFile(const std::filesystem::path &path, std::u16string_view memo)
{
    try {
        // Inside: the converter itself can fail to open.
        platform::replaceFile(path, MemoRecord::encode(memo));
    } catch (const std::system_error &error) {
        fail(MemoError::Operation::Write, path, error);
    }
}

} // namespace kobunote
