#pragma once

#include "JournalFile.h"
#include "Log.h"
#include "MemoView.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kobunote {

// The journal's rule, whatever toolkit draws the window: when the memo box
// changes, what it holds goes to the memo's journal file once typing pauses,
// and at least every few seconds while typing goes on; nothing is written
// while nothing changes. A thread of its own writes it, from a copy of the
// text, so that typing never waits for a disk. Once the memo file holds the
// same text the journal is dropped. A journal that cannot be written costs a
// line on the log, once until a write succeeds again, and nothing else.
//
// The window gives it a timer (MemoView::startJournalTimer) and tells
// MemoCommands about every change the user makes; MemoCommands tells it the
// rest.
class MemoJournal {
public:
    // After a change, the journal is written once typing has paused this
    // long...
    static constexpr int kPauseMilliseconds = 1000;
    // ...and, while changes go on, no later than this after the first change
    // it does not hold yet.
    static constexpr int kLongestWaitMilliseconds = 3000;

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The log's one line for a journal that cannot be kept: the program's
    // sentence, where, and why.
    static void logFailure(Log &log, const std::exception &error);

    MemoJournal(MemoView &view, JournalFile file, Log &log,
                Clock clock = &std::chrono::steady_clock::now);
    // Waits for a write under way.
    ~MemoJournal();
    MemoJournal(const MemoJournal &) = delete;
    MemoJournal &operator=(const MemoJournal &) = delete;

    // ---- at start, before the worker runs ----
    // What an earlier run left for this memo; see JournalFile::read.
    JournalFile::Reading find() const { return m_file.read(); }
    // The journal found holds what the memo file holds: gone, quietly.
    void dropFound();
    // The journal found is what the box shows now: it stays until a save,
    // and grew from base, whatever the memo file holds now.
    void continueFrom(JournalFile::Base base);
    // A journal that could not be read is kept under a name of its own, so
    // that this run's journal does not replace it; gives that name. When
    // even that fails, it is left as it is and this run writes no journal.
    std::optional<std::filesystem::path> setAside();
    const std::filesystem::path &path() const { return m_file.path(); }

    // ---- while the window is open ----
    // The user changed the memo box: the window's journal timer is started
    // for the next write.
    void changed();
    // The window's journal timer fired: the box's text is handed to the
    // worker. memoVersion: MemoFile::version(), what the text grew from
    // unless continueFrom said otherwise.
    void due(std::uint64_t memoVersion);
    // The memo file now holds the box's text.
    void saved();
    // Waits until the worker has nothing left to do.
    void settle();

    // ---- at the end ----
    // The program ends: a journal of text the memo file does not hold is
    // brought up to what the box shows now and kept, any other is dropped;
    // then the worker stops. Returns once it is done.
    void end(std::uint64_t memoVersion);

private:
    struct Job {
        // Empty: drop the journal.
        MemoView::TextCopy memo;
        JournalFile::Base base;
    };
    void post(Job job);
    void work();
    void run(const Job &job);
    JournalFile::Base baseFor(std::uint64_t memoVersion) const;

    MemoView &m_view;
    Log &m_log;
    Clock m_clock;

    // The main thread's state.
    // True while the box holds text the memo file may not hold.
    bool m_unsaved = false;
    // A change the journal does not hold yet, since m_firstChange.
    bool m_pending = false;
    std::chrono::steady_clock::time_point m_firstChange;
    // What a text restored at start grew from, until the next save.
    std::optional<JournalFile::Base> m_inherited;
    // Nothing may be written: the journal's place holds what could not be read.
    bool m_blocked = false;
    // A journal may be on disk.
    bool m_onDisk = false;
    // end() has run: nothing more is written.
    bool m_ended = false;

    // Shared with the worker, under m_mutex.
    JournalFile m_file;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::optional<Job> m_next;
    bool m_busy = false;
    bool m_stopping = false;
    // Only the worker's: whether the last job failed.
    bool m_failing = false;
    // Started at the first job: a start with nothing to write makes none.
    std::thread m_worker;
};

} // namespace kobunote
