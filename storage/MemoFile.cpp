#include "MemoFile.h"

#include "MemoRecord.h"
#include "Platform.h"

#include <cstring>

namespace kobunote {

namespace {

[[noreturn]] void fail(MemoError::Operation operation, const std::filesystem::path &path,
                       const platform::Failure &failure)
{
    // Not an ordinary file: the step says it in the program's words, and the
    // system has no better reason to add.
    std::string reason =
        failure.step() == FileStep::NotOrdinary ? std::string() : platform::describeError(failure.code());
    throw MemoError(operation, failure.step(), path, failure.code(), std::move(reason));
}

// Enough to tell one version of a memo from another, eight bytes a step:
// it runs over every record saved, which may be a hundred megabytes.
std::uint64_t hashOf(std::string_view bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ull ^ bytes.size();
    const auto mix = [&hash](std::uint64_t word) {
        hash = (hash ^ word) * 0x9e3779b97f4a7c15ull;
        hash ^= hash >> 29;
    };
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        mix(word);
    }
    std::uint64_t tail = 0;
    if (at < bytes.size())
        std::memcpy(&tail, bytes.data() + at, bytes.size() - at);
    mix(tail);
    return hash;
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

std::filesystem::path MemoFile::where() const
{
    return path(MemoError::Operation::Read);
}

std::u16string MemoFile::read()
{
    const std::filesystem::path file = path(MemoError::Operation::Read);
    try {
        // A device or a FIFO is never opened: reading one could block, or
        // take what is not ours.
        if (!platform::isOrdinaryFile(file)) {
            m_version = {true, Exact::Yes, platform::FileState{}, 0};
            return {};
        }
        platform::FileState state;
        const std::string bytes = platform::readFile(file, &state);
        std::u16string memo = MemoRecord::decode(bytes);
        m_version = {true, Exact::Unknown, state, hashOf(bytes)};
        return memo;
    } catch (const platform::Failure &failure) {
        fail(MemoError::Operation::Read, file, failure);
    }
}

std::filesystem::path MemoFile::keepCopy(const std::filesystem::path &file, std::string_view bytes) const
{
    const std::string stamp = platform::localTimeStamp();
    for (int n = 1;; ++n) {
        std::string suffix = ".";
        suffix += stamp;
        if (n > 1) {
            suffix += '-';
            suffix += std::to_string(n);
        }
        suffix += ".bak";
        // Beside the memo file, by its own name: kobunote.mem.<stamp>.bak.
        std::filesystem::path copy = file;
        copy += std::filesystem::path(suffix);
        if (platform::createNewFile(copy, bytes))
            return copy;
    }
}

MemoWrite MemoFile::write(std::u16string_view memo)
{
    const std::filesystem::path file = path(MemoError::Operation::Write);
    MemoWrite result;
    try {
        const platform::FileKind kind = platform::kindOf(file);
        if (kind == platform::FileKind::Other)
            throw platform::Failure(FileStep::NotOrdinary, std::make_error_code(std::errc::invalid_argument),
                                    "not an ordinary file");
        // Inside: the converter itself can fail to open.
        const std::string record = MemoRecord::encode(memo);

        // The version there now, when it is not the one last read or
        // written here, or when it could not be given back unchanged, is
        // kept before it is replaced.
        if (m_version.known && platform::isOrdinaryFile(file)) {
            const platform::FileState now = platform::stateOf(file);
            if (m_version.state != now || m_version.exact != Exact::Yes) {
                const std::string there = platform::readFile(file);
                const bool other = !m_version.state.exists || hashOf(there) != m_version.hash;
                // Still the version read: lost only when it would not come
                // back byte for byte.
                const auto unexact = [&] {
                    return m_version.exact == Exact::No ||
                           (m_version.exact == Exact::Unknown && !MemoRecord::read(there).exact);
                };
                if (!there.empty() && there != record && (other || unexact())) {
                    try {
                        result.keptCopy = keepCopy(file, there);
                    } catch (const platform::Failure &failure) {
                        throw platform::Failure(FileStep::KeepCopy, failure.code(), "keep copy");
                    }
                }
            }
        }

        platform::replaceFile(file, record);
        platform::FileState written;
        try {
            written = platform::stateOf(file);
        } catch (const platform::Failure &) {
            // Written all the same; the next write compares the bytes.
            written.exists = true;
        }
        m_version = {true, Exact::Yes, written, hashOf(record)};
    } catch (const platform::Failure &failure) {
        fail(MemoError::Operation::Write, file, failure);
    }
    return result;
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
