#include "MemoRescue.h"

#include "FileNames.h"
#include "MemoErrorFrom.h"
#include "MemoRecord.h"
#include "Platform.h"

#include <algorithm>

namespace kobunote {

namespace fs = std::filesystem;

namespace {

// Beside each rescue file until it has been seen.
const fs::path kUnseenMark = ".unseen";

bool isRescueName(const fs::path &file)
{
    // The hyphen matters: kobunote-1.mem passes, the memo file kobunote.mem does not. A name
    // shorter than the head compares unequal.
    const fs::path::string_type name = file.filename().native();
    const fs::path::string_type head = fs::path("kobunote-").native();
    return file.extension() == ".mem" && name.compare(0, head.size(), head) == 0;
}

} // namespace

// The message is the last place's; the base is built first, so it is read before the vector is
// moved away.
MemoRescue::Failed::Failed(std::vector<MemoError> errorsOfPlaces)
    : std::runtime_error(errorsOfPlaces.empty() ? std::string("no place for the memo") : errorsOfPlaces.back().what()),
      errors(std::move(errorsOfPlaces))
{
}

MemoRescue::MemoRescue(Places places) : m_places(std::move(places))
{
}

MemoRescue MemoRescue::at(fs::path folder)
{
    // One folder with no fallback: the empty third source is passed over in places().
    return MemoRescue(Places{[folder = std::move(folder)] { return folder; }, false, {}});
}

MemoRescue::Places MemoRescue::defaultPlaces()
{
    return Places{[] { return platform::rescueFolder(); }, true, [] { return platform::temporaryFolder(); }};
}

std::vector<MemoRescue::Place> MemoRescue::places(const fs::path &memoFolder, bool make) const
{
    // The order is the order of preference. A private folder that fails stays in the list with its
    // error, so that keep() can report it.
    std::vector<Place> found;
    const auto privateFolder = [&](const FolderSource &source) {
        if (!source)
            return;
        // Outside the try, so that a handler can name the folder when making it failed; it is
        // still empty when the source itself threw.
        fs::path folder;
        try {
            folder = source();
            // Made only when something is to go in it.
            if (make)
                platform::makePrivateFolder(folder);
            found.push_back({folder, std::nullopt});
        } catch (const platform::Failure &failure) {
            found.push_back({folder, memoErrorFrom(MemoError::Operation::Write, folder, failure)});
        } catch (const std::system_error &error) {
            found.push_back({folder, memoErrorFrom(MemoError::Operation::Write, folder,
                                                   platform::Failure(FileStep::PrivateFolder, error.code(), "folder"))});
        }
    };
    privateFolder(m_places.state);
    if (m_places.besideMemo && !memoFolder.empty())
        found.push_back({memoFolder, std::nullopt});
    privateFolder(m_places.temporary);
    return found;
}

fs::path MemoRescue::keep(std::u16string_view memo, const fs::path &memoFolder, std::vector<MemoError> *skipped)
{
    std::vector<MemoError> errors;
    // Encoded once, before a folder is tried: a failure here leaves as it is, not as Failed.
    const std::string record = MemoRecord::encode(memo);
    for (const Place &place : places(memoFolder, true)) {
        if (place.error) {
            errors.push_back(*place.error);
            continue;
        }
        const fs::path &folder = place.folder;
        fs::path rescued;
        try {
            createStampedFile(folder / "kobunote-", ".mem", record, rescued, platform::createPrivateFile);
            fs::path mark = rescued;
            mark += kUnseenMark;
            // Without its mark the memo is still kept, only not pointed out.
            (void)platform::createPrivateFile(mark, {});
            // Filled only on success; when no place works, the same errors travel in Failed.
            if (skipped)
                *skipped = std::move(errors);
            return rescued;
        } catch (const platform::Failure &failure) {
            errors.push_back(memoErrorFrom(MemoError::Operation::Write, rescued, failure));
        }
    }
    throw Failed(std::move(errors));
}

std::vector<fs::path> MemoRescue::unseen(const fs::path &memoFolder) const
{
    std::vector<fs::path> unseen;
    try {
        for (const Place &place : places(memoFolder, false)) {
            if (place.error)
                continue;
            for (const fs::path &mark : platform::entriesIn(place.folder)) {
                if (mark.extension() != kUnseenMark)
                    continue;
                fs::path rescued = mark;
                rescued.replace_extension();
                // In a shared folder anyone could put a file by that name.
                if (isRescueName(rescued) && platform::isOwnFile(rescued) &&
                    platform::isOwnFile(mark))
                    unseen.push_back(rescued);
            }
        }
    } catch (const std::exception &) {
    }
    std::sort(unseen.begin(), unseen.end());
    unseen.erase(std::unique(unseen.begin(), unseen.end()), unseen.end());
    return unseen;
}

void MemoRescue::markSeen(const std::vector<fs::path> &rescued)
{
    for (const fs::path &path : rescued) {
        fs::path mark = path;
        mark += kUnseenMark;
        (void)platform::removeFile(mark);
    }
}

} // namespace kobunote
