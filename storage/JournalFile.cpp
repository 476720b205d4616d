#include "JournalFile.h"

#include "FileNames.h"
#include "MemoClaim.h"
#include "MemoErrorFrom.h"
#include "MemoRecord.h"
#include "Platform.h"

#include <cstdio>
#include <exception>

namespace kobunote {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(FileStep step, const fs::path &path, const std::error_code &code)
{
    throw memoErrorFrom(MemoError::Operation::Write, path, platform::Failure(step, code, "journal"));
}

// The note: the memo's full path, then the version the text grew from, in
// 16 hex digits (no second line when it is not known). CR LF, so that every
// editor shows two lines.
std::string noteText(const fs::path &memo, JournalFile::Base base)
{
    std::string text = MemoError::pathText(memo);
    text += "\r\n";
    if (base.known) {
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(base.version));
        text += digits;
        text += "\r\n";
    }
    return text;
}

JournalFile::Base baseIn(std::string_view note)
{
    const std::size_t first = note.find('\n');
    if (first == std::string_view::npos)
        return {};
    std::string_view line = note.substr(first + 1);
    line = line.substr(0, line.find_first_of("\r\n"));
    if (line.size() != 16)
        return {};
    std::uint64_t version = 0;
    for (const char c : line) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return {};
        version = version << 4 | std::uint64_t(digit);
    }
    return {true, version};
}

} // namespace

JournalFile::JournalFile(fs::path folder, const fs::path &memo) : m_folder(std::move(folder))
{
    // As a person would look for it: whole, in its own letters.
    m_memo = platform::absolutePath(memo);
    std::string name = "journal-";
    name += MemoClaim::keyOf(memo);
    m_path = m_folder / (name + ".mem");
    m_note = m_folder / (name + ".txt");
}

JournalFile::JournalFile(const std::function<fs::path()> &folder, const fs::path &memo)
    : JournalFile(locate(folder, MemoError::Operation::Write), memo)
{
}

JournalFile::Reading JournalFile::read() const
{
    // The one look that a start without a journal costs. A state folder
    // that cannot be looked into (another user's) holds none that this run
    // could bring back, nor one it could write over.
    try {
        if (!platform::somethingAt(m_path))
            return {};
    } catch (const platform::Failure &) {
        return {};
    }
    Reading reading;
    try {
        const std::optional<std::string> bytes = platform::readMemo(m_path, nullptr);
        // A folder, a device, a link not to be followed: something is there
        // all the same, and is never taken for no journal.
        if (!bytes)
            return {Found::Unreadable, {}, {}};
        reading.memo = MemoRecord::decode(*bytes);
        reading.found = Found::Text;
    } catch (const std::exception &) {
        // Not allowed, a failing disk, too large for memory.
        return {Found::Unreadable, {}, {}};
    }
    try {
        if (const std::optional<std::string> note = platform::readMemo(m_note, nullptr))
            reading.base = baseIn(*note);
    } catch (const std::exception &) {
        // Without its note the text is still what the box held.
    }
    return reading;
}

void JournalFile::write(std::u16string_view memo, Base base)
{
    // Inside: the converter itself can fail to open.
    fs::path file = m_folder;
    try {
        platform::makePrivateFolder(m_folder);
        if (m_noteBase != base) {
            file = m_note;
            platform::replacePrivateFile(m_note, noteText(m_memo, base));
            m_noteBase = base;
        }
        file = m_path;
        platform::replacePrivateFile(m_path, MemoRecord::encode(memo));
    } catch (const platform::Failure &failure) {
        throw memoErrorFrom(MemoError::Operation::Write, file, failure);
    }
}

void JournalFile::drop()
{
    // The journal first: a note left alone means nothing.
    for (const fs::path *file : {&m_path, &m_note}) {
        if (const std::error_code removed = platform::removeFile(*file))
            fail(FileStep::Rename, *file, removed);
    }
    m_noteBase.reset();
}

fs::path JournalFile::setAside()
{
    fs::path head = m_path;
    head.replace_extension(".");
    const std::string stamp = platform::localTimeStamp();
    for (int attempt = 1;; ++attempt) {
        const fs::path aside = stampedName(head, stamp, ".mem", attempt);
        try {
            if (platform::renameToFree(m_path, aside))
                return aside;
        } catch (const platform::Failure &failure) {
            fail(FileStep::Rename, m_path, failure.code());
        }
    }
}

} // namespace kobunote
