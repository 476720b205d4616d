#pragma once

#include "Log.h"
#include "MemoClaim.h"
#include "MemoFile.h"
#include "MemoJournal.h"
#include "MemoRescue.h"
#include "MemoView.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kobunote {

// The rules of the window's commands, whatever toolkit draws it: what is
// written, what is shown, what is asked and when the program ends.
class MemoCommands {
public:
    // log: where a system end reports what nobody can be shown, and where
    // a journal that cannot be written says so. journalFolder: where the
    // memo's journal lives (the state folder, as for rescued memos).
    MemoCommands(MemoView &view, MemoFile file, MemoRescue rescue = MemoRescue(), Log &log = standardError(),
                 MemoRescue::FolderSource journalFolder = MemoRescue::defaultPlaces().state);

    enum class Start {
        Open,       // the memo is in the box: show the window
        HandedOver, // another copy has this memo and was brought to the front: end, no window
        Failed,     // the memo could not be read (the user was told): end, no window
        Ended,      // the system ended the program while it started: end, no window
    };
    // The start of the program. One window per memo: when another running
    // copy has this memo file it is asked to come to the front (when no copy
    // can be asked, log says so). Otherwise the memo is loaded and its
    // journal looked at: a journal that holds other text than the memo file
    // (the last run ended without saving it) goes into the box instead, and
    // is said to be back; one that holds the same is dropped; one that cannot
    // be read is kept and pointed out with the memos rescued at an earlier
    // end. All that is said before the window is shown, in one box; rescued
    // memos count as seen once the user has answered. A window that gets
    // Open watches wakeHandle() and calls otherStartAsked() when it fires,
    // and from now on tells memoChanged() and journalDue().
    Start start();
    // What the program returns after a start that opens no window: 0 when
    // another copy took over, 1 when the memo could not be read. Nothing for
    // Open: the window runs, and its event loop gives the exit code.
    static std::optional<int> exitCodeWithoutWindow(Start started);
    // See MemoClaim::wakeHandle(); -1 when there is nothing to watch. Closed
    // once the program is ending: a window stops watching it in end().
    std::intptr_t wakeHandle() const;
    // A later start asked for this window: it comes to the front.
    void otherStartAsked();

    // Puts the stored memo into the memo box. When it cannot be read, says so
    // and returns false: the window must then not be shown, so that nothing
    // can overwrite a memo the user never saw. Keeps no journal.
    bool load();

    // The user changed the memo box: typed, pasted, took in a conversion.
    // The journal is written soon. What the rules put in the box does not
    // count.
    void memoChanged();
    // The journal's timer (MemoView::startJournalTimer) fired.
    void journalDue();

    // ほぞん: writes the memo, says so, and the program runs on. A failure is
    // shown and the memo stays in the box. When the write kept the other
    // version of the file as a copy, the message names it on a second line.
    void save();
    // おわる: writes the memo, says so once and ends. When the memo cannot be
    // written, the user chooses between ending without it and staying.
    void finish();
    // The window is being closed by the user; as finish. True when the window
    // may go, which it always may once the program is ending.
    bool close();
    // The system ends the program (session end, SIGINT, SIGTERM, SIGHUP): the
    // memo is written and the program ends at once; no box is shown and
    // nobody is asked. When the write fails, the memo goes to a rescue file,
    // and the failure and the rescue file's path go to log; when no rescue
    // file can be made either, the memo itself goes to log, framed. Before
    // the memo is in the box there is nothing to write.
    void endBySystem();
    // What the program is to end with: 0, or after a system end that could
    // not save, kExitRescued or kExitNotRescued.
    int exitCode() const { return m_exitCode; }
    static constexpr int kExitRescued = 1;
    static constexpr int kExitNotRescued = 2;

    // The emblem: rolls the window up to its strip, or down again.
    void toggleRollUp();

    bool ending() const { return m_ending; }

private:
    // The message to show after a write, or nothing when it failed (and
    // the failure was shown).
    std::optional<std::u16string> write(std::u16string_view message);
    // Writes the memo for an end: true when the program may end, because it
    // was written or the user chose to end without it.
    bool saveForEnd();
    void end();
    // A system end that could not save: the memo to the first place that
    // takes it, and what happened to log.
    void rescue(std::u16string_view memo);
    // Into the box, as no change of the user's.
    void putInBox(std::u16string_view memo);
    // The start's one message: the journal brought back, memos rescued.
    // False when the program was ended while it was up.
    // memo: where the memo file is (empty when not known), for how to put a
    // rescued memo back.
    bool tellAtStart(bool restored, const std::vector<std::filesystem::path> &rescued,
                     const std::filesystem::path &memo);

    MemoView &m_view;
    MemoFile m_file;
    MemoRescue m_rescue;
    Log &m_log;
    std::optional<MemoClaim> m_claim;
    MemoRescue::FolderSource m_journalFolder;
    // From start() on, once the memo's place is known.
    std::optional<MemoJournal> m_journal;
    bool m_ending = false;
    bool m_puttingInBox = false;
    // From start() until the memo is in the box.
    bool m_starting = false;
    int m_exitCode = 0;
};

} // namespace kobunote
