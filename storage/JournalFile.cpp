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
    std::error_code ignored;
    m_memo = fs::absolute(memo, ignored);
    std::string name = "journal-";
    name += MemoClaim::keyOf(memo);
    m_path = m_folder / (name + ".mem");
    m_note = m_folder / (name + ".txt");
}

JournalFile::Reading JournalFile::read() const
{
    Reading reading;
    try {
        // The one look that a start without a journal costs.
        if (platform::kindOf(m_path) == platform::FileKind::Missing)
            return reading;
        reading.memo = MemoRecord::decode(platform::readFile(m_path));
        reading.found = Found::Text;
    } catch (const std::exception &) {
        // Not allowed, not an ordinary file, a failing disk, too large for
        // memory: kept, never taken for no journal.
        return {Found::Unreadable, {}, {}};
    }
    try {
        reading.base = baseIn(platform::readFile(m_note));
    } catch (const std::exception &) {
        // Without its note the text is still what the box held.
    }
    return reading;
}

void JournalFile::write(std::u16string_view memo, Base base)
{
    std::error_code made;
    if (!fs::is_directory(m_folder, made)) {
        // Only the folder itself is made private; the folders above it are
        // the user's to have.
        if (m_folder.has_parent_path())
            fs::create_directories(m_folder.parent_path(), made);
        if (!made && fs::create_directory(m_folder, made))
            fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::replace, made);
        if (made)
            fail(FileStep::FindFolder, m_folder, made);
    }
    // Inside: the converter itself can fail to open.
    try {
        if (m_noteBase != base) {
            platform::replaceFile(m_note, noteText(m_memo, base), platform::Sharing::Private);
            m_noteBase = base;
        }
    } catch (const platform::Failure &failure) {
        throw memoErrorFrom(MemoError::Operation::Write, m_note, failure);
    }
    try {
        platform::replaceFile(m_path, MemoRecord::encode(memo), platform::Sharing::Private);
    } catch (const platform::Failure &failure) {
        throw memoErrorFrom(MemoError::Operation::Write, m_path, failure);
    }
}

void JournalFile::drop()
{
    // The journal first: a note left alone means nothing.
    for (const fs::path *file : {&m_path, &m_note}) {
        std::error_code removed;
        fs::remove(*file, removed);
        if (removed)
            fail(FileStep::Rename, *file, removed);
    }
    m_noteBase.reset();
}

fs::path JournalFile::setAside()
{
    fs::path head = m_path;
    head.replace_extension(".");
    fs::path aside;
    try {
        takeStampedName(
            head, ".mem",
            [this](const fs::path &name) {
                // Only the program that holds this memo's claim writes here.
                std::error_code looked;
                if (fs::symlink_status(name, looked).type() != fs::file_type::not_found && !looked)
                    return false;
                fs::rename(m_path, name);
                return true;
            },
            aside);
    } catch (const fs::filesystem_error &error) {
        fail(FileStep::Rename, m_path, error.code());
    }
    return aside;
}

} // namespace kobunote
