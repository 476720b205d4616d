#include "MemoFile.h"

#include "FileNames.h"
#include "MemoErrorFrom.h"
#include "MemoRecord.h"
#include "MemoVersion.h"
#include "Platform.h"

namespace kobunote {

namespace {

// Anything at the path, a link that leads nowhere included.
bool somethingAt(const std::filesystem::path &path)
{
    try {
        return platform::somethingAt(path);
    } catch (const platform::Failure &failure) {
        throw memoErrorFrom(MemoError::Operation::Read, path, failure);
    }
}

} // namespace

std::filesystem::path MemoFilePath()
{
    const std::filesystem::path folder = platform::programFolder();
    std::filesystem::path::string_type path = folder.native();
    // Appended as it stands, whatever the folder path ends with.
    path += std::filesystem::path::preferred_separator;
    path += std::filesystem::path("kobunote.mem").native();
    std::filesystem::path beside(std::move(path));
    if (somethingAt(beside) || platform::mayCreateIn(folder))
        return beside;

    // A program installed where its user may not write: the memo is the
    // user's own, in a folder of theirs that nobody else may look into.
    std::filesystem::path data;
    try {
        data = platform::dataFolder();
    } catch (const platform::Failure &failure) {
        throw memoErrorFrom(MemoError::Operation::Read, platform::dataFolderAsWritten(), failure);
    }
    try {
        platform::makePrivateFolder(data);
    } catch (const platform::Failure &failure) {
        // Told as the memo's folder, not as one for rescued memos.
        throw memoErrorFrom(MemoError::Operation::Read, data,
                            platform::Failure(FileStep::MakeDataFolder, failure.code(), "private folder", failure.file()));
    }
    return data / "kobunote.mem";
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
    return locate(m_where, operation);
}

std::filesystem::path MemoFile::where() const
{
    return path(MemoError::Operation::Read);
}

std::uint64_t MemoFile::version() const
{
    return m_version ? m_version->hash : 0;
}

void MemoFile::textGrewFrom(std::optional<std::uint64_t> grewFrom)
{
    if (!m_version || (grewFrom && *grewFrom == m_version->hash))
        return;
    MemoVersion other = *m_version;
    other.exact = MemoVersion::Exact::No;
    m_version = std::make_shared<const MemoVersion>(other);
}

std::u16string MemoFile::read()
{
    const std::filesystem::path file = path(MemoError::Operation::Read);
    try {
        // A device or a FIFO is never opened: reading one could block, or
        // take what is not ours; nor is a link another user could have made.
        platform::FileState state;
        const std::optional<std::string> bytes = platform::readMemo(file, &state, kLargestMemoBytes);
        if (!bytes) {
            m_version = std::make_shared<const MemoVersion>(MemoVersion{MemoVersion::Exact::Yes, {}, 0});
            return {};
        }
        std::u16string memo = MemoRecord::decode(*bytes);
        m_version =
            std::make_shared<const MemoVersion>(MemoVersion{MemoVersion::Exact::Unknown, state, hashOf(*bytes)});
        return memo;
    } catch (const platform::Failure &failure) {
        throw memoErrorFrom(MemoError::Operation::Read, file, failure);
    }
}

MemoWrite MemoFile::write(std::u16string_view memo)
{
    const std::filesystem::path file = path(MemoError::Operation::Write);
    MemoWrite result;
    try {
        // Inside: the converter itself can fail to open.
        const std::string record = MemoRecord::encode(memo);

        // The version the new memo takes the place of is looked at once it
        // is out of the way, so that no change made meanwhile escapes; it is
        // kept by the copy rule, and once a version.
        platform::Keeping keeping;
        std::optional<MemoVersion> found;
        keeping.needed = [&](const platform::FileState &state, const std::function<std::string()> &bytes) {
            if (!m_version)
                return false;
            std::string there;
            std::uint64_t hash = 0;
            const auto readThere = [&]() -> std::string_view {
                there = bytes();
                hash = hashOf(there);
                return there;
            };
            if (!needsCopy(*m_version, state, readThere, record))
                return false;
            if (m_kept && m_kept->state == state && m_kept->hash == hash)
                return false;
            found = MemoVersion{MemoVersion::Exact::No, state, hash};
            return true;
        };
        const std::string stamp = platform::localTimeStamp();
        // Beside the memo file, by its own name: kobunote.mem.<stamp>.bak.
        std::filesystem::path head = file.filename();
        head += ".";
        keeping.name = [&](int attempt) { return stampedName(head, stamp, ".bak", attempt); };

        const platform::Replaced replaced = platform::replaceFile(file, record, keeping);
        result.keptCopy = replaced.keptCopy;
        if (!replaced.keptCopy.empty() && found)
            m_kept = std::make_shared<const MemoVersion>(*found);
        m_version = std::make_shared<const MemoVersion>(MemoVersion{MemoVersion::Exact::Yes, replaced.written, hashOf(record)});
    } catch (const platform::Failure &failure) {
        throw memoErrorFrom(MemoError::Operation::Write, file, failure);
    }
    return result;
}

} // namespace kobunote
