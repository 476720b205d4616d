#pragma once

#include "MemoError.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kobunote {

// What the memo box held when it last changed, kept for one memo in the
// user's state folder (the folder of rescued memos) until the memo file holds
// the same: journal-<key>.mem, where key is the memo's claim key, so that two
// memos never share one. It is a memo record, as kobunote.mem is, so that a
// person can put it in the memo's place by hand. Beside it, journal-<key>.txt
// names the memo it belongs to (its full path, on its first line) and the
// version of the memo file that the journal's text grew from.
//
// Every write is durable: a new file, written, flushed to disk, renamed over
// the old one, the folder flushed; a power cut leaves the journal before or
// the one after, never half of one. Journals and their notes are the user's
// alone.
class JournalFile {
public:
    // The version of the memo file that the journal's text grew from: the
    // hash MemoFile::version() gives. Not known when the note beside the
    // journal is gone or cannot be read.
    struct Base {
        bool known = false;
        std::uint64_t version = 0;
        friend bool operator==(const Base &, const Base &) = default;
    };

    // folder: the state folder; memo: the memo file, any form of its path.
    JournalFile(std::filesystem::path folder, const std::filesystem::path &memo);
    // The state folder asked of folder now. A failure to say is thrown as
    // MemoError.
    JournalFile(const std::function<std::filesystem::path()> &folder, const std::filesystem::path &memo);

    enum class Found {
        Nothing,    // no journal for this memo
        Text,       // read: memo and base hold it
        Unreadable, // something is there that cannot be read
    };
    struct Reading {
        Found found = Found::Nothing;
        std::u16string memo;
        Base base;
    };
    // One look at the journal's place; the journal and its note are read
    // only when something is there. Never throws.
    Reading read() const;

    // Replaces the journal with one that holds memo, and the note when base
    // is not what it holds already. Throws MemoError.
    void write(std::u16string_view memo, Base base);
    // Removes the journal and its note. Throws MemoError; nothing there is
    // no failure.
    void drop();
    // Gives a journal that cannot be read a name of its own beside it,
    // journal-<key>.<local date and time>.mem, so that it is kept and no
    // later journal replaces it; returns that name. Throws MemoError.
    std::filesystem::path setAside();

    const std::filesystem::path &path() const { return m_path; }
    const std::filesystem::path &notePath() const { return m_note; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_memo;
    std::filesystem::path m_path;
    std::filesystem::path m_note;
    // What the note holds as written by this object; nothing before.
    std::optional<Base> m_noteBase;
};

} // namespace kobunote
