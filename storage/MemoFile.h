#pragma once

#include "FileState.h"
#include "MemoError.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kobunote {

// "kobunote.mem" in the folder that holds the running program. Formed anew on
// every call, so a program moved while running still finds its memo.
std::filesystem::path MemoFilePath();

// Where the memo file is; asked anew for every read and write. A failure to
// say is thrown as std::system_error.
using MemoPathSource = std::function<std::filesystem::path()>;

// What a write did besides writing the memo.
struct MemoWrite {
    // The copy kept of the version the write replaced, beside the memo file:
    // kobunote.mem.<local date and time>.bak, never overwriting a file. Empty
    // when none was needed.
    std::filesystem::path keptCopy;
};

// The one way to the memo file. The memo text it takes and gives has one line
// break form, a lone LF; the file holds CR LF.
//
// It remembers the version of the file it last read or wrote. A write that
// finds another version there (changed, replaced, or deleted and made again
// by someone else), or one that replaces a file it read but could not give
// back byte for byte, first keeps that version as a copy. Before the first
// read or write it knows no version and keeps none.
class MemoFile {
public:
    explicit MemoFile(MemoPathSource where = MemoFilePath);
    // A memo file at a path known beforehand.
    static MemoFile at(std::filesystem::path path);

    // The stored memo, or the empty text when there is no memo file (or only
    // something that is not an ordinary file). Throws MemoError.
    std::u16string read();
    // Replaces the memo file with one record that holds memo. Throws
    // MemoError; the old memo file is then left as it was. A device, FIFO or
    // socket at the path is never replaced (FileStep::NotOrdinary).
    MemoWrite write(std::u16string_view memo);

    // Where the memo file is now. Throws MemoError.
    std::filesystem::path where() const;

private:
    std::filesystem::path path(MemoError::Operation operation) const;

    // Whether writing what was read gives back the same bytes: found out at
    // the first write, not at start, where it would double the read.
    enum class Exact { Yes, No, Unknown };

    struct Version {
        bool known = false; // read or written once
        Exact exact = Exact::Yes;
        platform::FileState state;
        std::uint64_t hash = 0;
    };

    // The version last kept as a copy.
    struct Kept {
        platform::FileState state;
        std::uint64_t hash = 0;
    };

    MemoPathSource m_where;
    Version m_version;
    Kept m_kept;
};

// The memo beside the program.
std::u16string ReadMemo();
void WriteMemo(std::u16string_view memo);

} // namespace kobunote
