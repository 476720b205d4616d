#include "MemoFile.h"

#include "FileNames.h"
#include "MemoErrorFrom.h"
#include "MemoRecord.h"
#include "MemoVersion.h"
#include "Platform.h"

namespace kobunote {

std::filesystem::path MemoFilePath()
{
    std::filesystem::path::string_type path = platform::programFolder().native();
    // Appended as it stands, whatever the folder path ends with.
    path += std::filesystem::path::preferred_separator;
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
        // take what is not ours.
        if (platform::kindOf(file) != platform::FileKind::Ordinary) {
            m_version = std::make_shared<const MemoVersion>(MemoVersion{MemoVersion::Exact::Yes, {}, 0});
            return {};
        }
        platform::FileState state;
        const std::string bytes = platform::readFile(file, &state);
        std::u16string memo = MemoRecord::decode(bytes);
        m_version = std::make_shared<const MemoVersion>(MemoVersion{MemoVersion::Exact::Unknown, state, hashOf(bytes)});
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
        const platform::FileKind kind = platform::kindOf(file);
        if (kind == platform::FileKind::Other)
            throw platform::Failure(FileStep::NotOrdinary, std::make_error_code(std::errc::invalid_argument),
                                    "not an ordinary file");
        // Inside: the converter itself can fail to open.
        const std::string record = MemoRecord::encode(memo);

        if (m_version && kind == platform::FileKind::Ordinary) {
            std::string there;
            const auto readThere = [&]() -> std::string_view { return there = platform::readFile(file); };
            if (needsCopy(*m_version, platform::stateOf(file), readThere, record)) {
                try {
                    // Beside the memo file, by its own name: kobunote.mem.<stamp>.bak.
                    std::filesystem::path head = file;
                    head += ".";
                    createStampedFile(head, ".bak", there, result.keptCopy);
                } catch (const platform::Failure &failure) {
                    throw platform::Failure(FileStep::KeepCopy, failure.code(), "keep copy");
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
        m_version = std::make_shared<const MemoVersion>(MemoVersion{MemoVersion::Exact::Yes, written, hashOf(record)});
    } catch (const platform::Failure &failure) {
        throw memoErrorFrom(MemoError::Operation::Write, file, failure);
    }
    return result;
}

} // namespace kobunote
