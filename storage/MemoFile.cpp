#include "MemoFile.h"

#include "MemoRecord.h"
#include "Platform.h"

#include <cstring>

namespace kobunote {

namespace {

[[noreturn]] void fail(MemoError::Operation operation, const std::filesystem::path &path,
                       const platform::Failure &failure)
{
    // Not an ordinary file, or no home folder: the step says it in the
    // program's words, and the system has no better reason to add.
    const bool saidByStep = failure.step() == FileStep::NotOrdinary || failure.step() == FileStep::NoHomeFolder;
    std::string reason = saidByStep ? std::string() : platform::describeError(failure.code());
    // Past a link, the file it leads to.
    throw MemoError(operation, failure.step(), failure.file().empty() ? path : failure.file(), failure.code(),
                    std::move(reason));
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
        // take what is not ours; nor is a link another user could have made.
        platform::FileState state;
        const std::optional<std::string> bytes = platform::readMemo(file, &state);
        if (!bytes) {
            m_version = {true, Exact::Yes, platform::FileState{}, 0};
            return {};
        }
        std::u16string memo = MemoRecord::decode(*bytes);
        m_version = {true, Exact::Unknown, state, hashOf(*bytes)};
        return memo;
    } catch (const platform::Failure &failure) {
        fail(MemoError::Operation::Read, file, failure);
    }
}

MemoWrite MemoFile::write(std::u16string_view memo)
{
    const std::filesystem::path file = path(MemoError::Operation::Write);
    MemoWrite result;
    try {
        // Inside: the converter itself can fail to open.
        const std::string record = MemoRecord::encode(memo);

        // The version the new memo takes the place of, when it is not the
        // one last read or written here, or when it could not be given back
        // unchanged, is kept: looked at once it is out of the way, so that
        // no change made meanwhile escapes.
        platform::Keeping keeping;
        Kept found;
        keeping.needed = [&](const platform::FileState &state, const std::function<std::string()> &bytes) {
            if (!m_version.known || (m_version.state == state && m_version.exact == Exact::Yes))
                return false;
            const std::string &there = bytes();
            const std::uint64_t hash = hashOf(there);
            // One copy a version, however often a save is tried.
            if (m_kept.state == state && m_kept.hash == hash)
                return false;
            const bool other = !m_version.state.exists || hash != m_version.hash;
            // Still the version read: lost only when it would not come back
            // byte for byte.
            const auto unexact = [&] {
                return m_version.exact == Exact::No ||
                       (m_version.exact == Exact::Unknown && !MemoRecord::read(there).exact);
            };
            if (there.empty() || there == record || !(other || unexact()))
                return false;
            found = {state, hash};
            return true;
        };
        const std::string stamp = platform::localTimeStamp();
        // Beside the memo file, by its own name: kobunote.mem.<stamp>.bak.
        keeping.name = [&](int n) {
            std::string suffix = ".";
            suffix += stamp;
            if (n > 1) {
                suffix += '-';
                suffix += std::to_string(n);
            }
            suffix += ".bak";
            std::filesystem::path name = file.filename();
            name += std::filesystem::path(suffix);
            return name;
        };

        const platform::Replaced replaced = platform::replaceFile(file, record, keeping);
        result.keptCopy = replaced.keptCopy;
        if (!replaced.keptCopy.empty())
            m_kept = found;
        m_version = {true, Exact::Yes, replaced.written, hashOf(record)};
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
