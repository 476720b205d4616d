#pragma once

#include "MemoError.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kobunote {

// Where a memo goes when the program had to end and could not save it: a
// file in the user's own data folder (platform::rescueFolder()), named
// kobunote-<local date and time>.mem and written as a memo record, so that
// it can be put back as kobunote.mem. Each rescued memo is pointed out once,
// at a later start.
class MemoRescue {
public:
    using FolderSource = std::function<std::filesystem::path()>;
    explicit MemoRescue(FolderSource folder = defaultFolder());
    static MemoRescue at(std::filesystem::path folder);
    static FolderSource defaultFolder();

    // Writes memo to a new rescue file and gives its path. Throws MemoError.
    std::filesystem::path keep(std::u16string_view memo);
    // Rescued memos not pointed out before; from now on they count as
    // pointed out. Never throws: a folder that cannot be looked at holds none.
    std::vector<std::filesystem::path> takeUnseen();

private:
    FolderSource m_folder;
};

} // namespace kobunote
