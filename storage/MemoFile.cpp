#include "MemoFile.h"

#include "MemoRecord.h"
#include "Platform.h"

namespace kobunote {

namespace {

[[noreturn]] void fail(MemoError::Operation operation, const std::filesystem::path &path,
                       const platform::Failure &failure)
{
    throw MemoError(operation, failure.step(), path, failure.code(), platform::describeError(failure.code()));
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

MemoFile::MemoFile(MemoPathSource where) : m_where(std::move(where))
{
}

MemoFile MemoFile::at(std::filesystem::path path)
{
    return MemoFile([path = std::move(path)] { return path; });
}

std::filesystem::path MemoFile::path(MemoError::Operation operation) const
{
    try {
        return m_where();
    } catch (const platform::Failure &failure) {
        fail(operation, {}, failure);
    } catch (const std::system_error &error) {
        throw MemoError(operation, FileStep::FindFolder, {}, error.code(), platform::describeError(error.code()));
    }
}

std::u16string MemoFile::read()
{
    const std::filesystem::path file = path(MemoError::Operation::Read);
    try {
        if (!platform::isOrdinaryFile(file))
            return {};
        return MemoRecord::decode(platform::readFile(file));
    } catch (const platform::Failure &failure) {
        fail(MemoError::Operation::Read, file, failure);
    }
}

void MemoFile::write(std::u16string_view memo)
{
    const std::filesystem::path file = path(MemoError::Operation::Write);
    try {
        // Inside: the converter itself can fail to open.
        platform::replaceFile(file, MemoRecord::encode(memo));
    } catch (const platform::Failure &failure) {
        fail(MemoError::Operation::Write, file, failure);
    }
}

std::u16string ReadMemo()
{
    return MemoFile().read();
}

void WriteMemo(std::u16string_view memo)
{
    MemoFile().write(memo);
}

} // namespace kobunote
