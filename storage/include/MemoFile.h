#pragma once

#include "MemoError.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kobunote {

// Where the memo of the running program is: "kobunote.mem" in the folder
// that holds the program when something of that name is there (a memo that
// may not be written too) or when that folder may be written; otherwise, for
// a program installed where its user may not write, "kobunote.mem" in the
// user's own data folder ($XDG_DATA_HOME/kobunote, else
// ~/.local/share/kobunote; %APPDATA%\kobunote on Windows), made private
// when it is missing. Formed anew on every call, so a program moved while
// running still finds its memo. Throws MemoError, which names the data
// folder when that is what failed.
std::filesystem::path MemoFilePath();

// Where the memo file is; asked anew for every read and write. A failure to
// say is thrown as std::system_error.
using MemoPathSource = std::function<std::filesystem::path()>;

// The largest memo file read. Its text, at most one UTF-16 unit a byte,
// stays within what both memo boxes can address (2^31 characters) with room
// to spare; a larger file is refused before anything of it is read.
constexpr std::uint64_t kLargestMemoBytes = std::uint64_t(1) << 30;

// What a write did besides writing the memo.
struct MemoWrite {
    // The copy kept of the version the write replaced, beside the memo file:
    // kobunote.mem.<local date and time>.bak, never overwriting a file. Empty
    // when none was needed.
    std::filesystem::path keptCopy;
};

struct MemoVersion; // storage's own

// The one way to the memo file. The memo text it takes and gives has one line
// break form, a lone LF; the file holds CR LF.
//
// It remembers the version of the file it last read or wrote. A write that
// takes another version out of the memo's place (changed, replaced, or
// deleted and made again by someone else, even while the write was under
// way), or a file it read but could not give back byte for byte, keeps that
// version as a copy, once. Before the first read or write it knows no
// version and keeps none. Links at the memo's place: see platform::readMemo.
class MemoFile {
public:
    explicit MemoFile(MemoPathSource where = MemoFilePath);
    // A memo file at a path known beforehand.
    static MemoFile at(std::filesystem::path path);

    // The stored memo, or the empty text when there is no memo file (or only
    // something that is not an ordinary file, or a link another user could
    // have made). Throws MemoError; a file larger than kLargestMemoBytes
    // with the step TooLarge.
    std::u16string read();
    // Replaces the memo file with one record that holds memo. Throws
    // MemoError; the old memo file is then left as it was. A device, FIFO or
    // socket at the path is never replaced (FileStep::NotOrdinary).
    MemoWrite write(std::u16string_view memo);

    // Where the memo file is now. Throws MemoError.
    std::filesystem::path where() const;

    // A hash of the version last read or written, the same in every run of
    // the program for the same bytes; 0 before the first read or write.
    std::uint64_t version() const;
    // What the memo box shows did not grow from the version last read but
    // from grewFrom (a version() of an earlier run), or from one not known:
    // unless that is the version read, the next write keeps the version there
    // as a copy first, as one that was never shown.
    void textGrewFrom(std::optional<std::uint64_t> grewFrom);

private:
    std::filesystem::path path(MemoError::Operation operation) const;

    MemoPathSource m_where;
    // None before the first read or write. Never changed in place, so a copy
    // of this object may share it.
    std::shared_ptr<const MemoVersion> m_version;
    // The version last kept as a copy, which a later save need not keep again.
    std::shared_ptr<const MemoVersion> m_kept;
};

} // namespace kobunote
