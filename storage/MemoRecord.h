#pragma once

#include <string>
#include <string_view>

namespace kobunote {

// The one record of the memo file: a double quote, the memo, a double quote,
// CR LF. Double quotes inside the memo are doubled. The memo is in code page
// 932 when that gives it back exactly; otherwise it is UTF-8 behind the bytes
// EF BB BF, which no code-page-932 text can begin with.
//
// The memo text on this side has one form of line break, a lone LF. The
// record holds CR LF; a record edited by hand may hold a lone CR or LF too,
// and each reads as one line break.
//
// Files that other programs wrote are read as well as they can be: UTF-8
// without the mark (when it holds a character of three or four bytes, which
// code page 932 text practically never forms), UTF-16 behind its byte-order
// mark, EF BB BF before the opening quote, old records whose quotes were not
// doubled, and files with more text after the record, which are taken whole.
class MemoRecord {
public:
    struct Reading {
        std::u16string memo;
        // True when writing memo gives back these very bytes: nothing of the
        // file is lost by replacing it. An empty file counts as exact.
        bool exact;
    };

    // A CR in memo, alone or before LF, is taken as a line break as well.
    static std::string encode(std::u16string_view memo);
    // Never fails: whatever the bytes hold yields some memo text.
    static std::u16string decode(std::string_view bytes);
    // The same, and whether it is exact: that costs an encode more.
    static Reading read(std::string_view bytes);
};

} // namespace kobunote
