#include "MemoRescue.h"

#include "FileNames.h"
#include "MemoErrorFrom.h"
#include "MemoRecord.h"
#include "Platform.h"

#include <algorithm>

namespace kobunote {

namespace fs = std::filesystem;

namespace {

// Beside each rescue file until it has been pointed out.
const fs::path kUnseenMark = ".unseen";

} // namespace

MemoRescue::MemoRescue(FolderSource folder) : m_folder(std::move(folder))
{
}

MemoRescue MemoRescue::at(fs::path folder)
{
    return MemoRescue([folder = std::move(folder)] { return folder; });
}

MemoRescue::FolderSource MemoRescue::defaultFolder()
{
    return [] { return platform::rescueFolder(); };
}

fs::path MemoRescue::keep(std::u16string_view memo)
{
    constexpr auto kWrite = MemoError::Operation::Write;
    const fs::path folder = locate(m_folder, kWrite);
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made)
        throw memoErrorFrom(kWrite, folder, platform::Failure(FileStep::FindFolder, made, "create_directories"));
    const std::string record = MemoRecord::encode(memo);
    fs::path rescued;
    try {
        createStampedFile(folder / "kobunote-", ".mem", record, rescued);
        fs::path mark = rescued;
        mark += kUnseenMark;
        // Without its mark the memo is still kept, only not pointed out.
        (void)platform::createNewFile(mark, {});
    } catch (const platform::Failure &failure) {
        throw memoErrorFrom(kWrite, rescued, failure);
    }
    return rescued;
}

std::vector<fs::path> MemoRescue::takeUnseen()
{
    std::vector<fs::path> unseen;
    std::error_code error;
    fs::path folder;
    try {
        folder = m_folder();
    } catch (const std::exception &) {
        return unseen;
    }
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path mark = it->path();
        if (mark.extension() != kUnseenMark)
            continue;
        fs::path rescued = mark;
        rescued.replace_extension();
        std::error_code ignored;
        if (fs::is_regular_file(rescued, ignored))
            unseen.push_back(rescued);
        fs::remove(mark, ignored);
    }
    std::sort(unseen.begin(), unseen.end());
    return unseen;
}

} // namespace kobunote
