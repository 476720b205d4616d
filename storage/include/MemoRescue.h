#pragma once

#include "MemoError.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobunote {

// Where a memo goes when the program had to end and could not save it: a
// new file named kobunote-<local date and time>.mem, written as a memo
// record so that it can be put back as kobunote.mem, and only the user may
// read it. It goes to the first place that takes it: the user's own state
// folder (platform::rescueFolder(), made private), else beside the memo
// file, else the program's private folder in the system's temporary folder.
// Each rescued memo is pointed out at a later start until the user has seen
// it; every start looks in all of those places.
class MemoRescue {
public:
    using FolderSource = std::function<std::filesystem::path()>;
    struct Places {
        FolderSource state;     // made private when missing
        bool besideMemo = true; // the memo's own folder
        FolderSource temporary; // made private when missing
    };
    explicit MemoRescue(Places places = defaultPlaces());
    // Only the one folder (made when missing).
    static MemoRescue at(std::filesystem::path folder);
    static Places defaultPlaces();

    // Writes memo to a new rescue file in the first place that takes it,
    // memoFolder standing for the place beside the memo (empty when it is
    // not known), and gives its path; why the places before it did not take
    // it into skipped, when asked. When none does, throws Failed.
    std::filesystem::path keep(std::u16string_view memo, const std::filesystem::path &memoFolder = {},
                               std::vector<MemoError> *skipped = nullptr);
    // Why no place took the memo: one error a place, in the order tried.
    struct Failed : std::runtime_error {
        explicit Failed(std::vector<MemoError> errors);
        std::vector<MemoError> errors;
    };

    // Rescued memos not yet seen, in every place. Never throws: a place that
    // cannot be looked at holds none.
    std::vector<std::filesystem::path> unseen(const std::filesystem::path &memoFolder = {}) const;
    // From now on they count as seen: once the user has been shown them.
    static void markSeen(const std::vector<std::filesystem::path> &rescued);

private:
    // Each place in turn: its folder (made when make), or why it has none.
    struct Place {
        std::filesystem::path folder;
        std::optional<MemoError> error;
    };
    std::vector<Place> places(const std::filesystem::path &memoFolder, bool make) const;

    Places m_places;
};

} // namespace kobunote
