#pragma once

#include "MemoError.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace kobunote {

// "kobunote.mem" in the folder that holds the running program. Formed anew on
// every call, so a program moved while running still finds its memo.
std::filesystem::path MemoFilePath();

// The stored memo, or the empty text when there is no memo file. Line breaks
// are returned as the file holds them. Throws MemoError.
std::u16string ReadMemo();
// Replaces the memo file with one record that holds memo. Throws MemoError;
// the old memo file is then left as it was.
void WriteMemo(std::u16string_view memo);

// The same, at a given path.
std::u16string ReadMemoFile(const std::filesystem::path &path);
void WriteMemoFile(const std::filesystem::path &path, std::u16string_view memo);

} // namespace kobunote
