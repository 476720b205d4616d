#pragma once

#include "MemoError.h"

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

// The one way to the memo file. The memo text it takes and gives has one line
// break form, a lone LF; the file holds CR LF.
class MemoFile {
public:
    explicit MemoFile(MemoPathSource where = MemoFilePath);
    // A memo file at a path known beforehand.
    static MemoFile at(std::filesystem::path path);

    // The stored memo, or the empty text when there is no memo file. Throws
    // MemoError.
    std::u16string read();
    // Replaces the memo file with one record that holds memo. Throws
    // MemoError; the old memo file is then left as it was.
    void write(std::u16string_view memo);

private:
    std::filesystem::path path(MemoError::Operation operation) const;

    MemoPathSource m_where;
};

// The memo beside the program.
std::u16string ReadMemo();
void WriteMemo(std::u16string_view memo);

} // namespace kobunote
