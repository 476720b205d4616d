#include "MemoJournal.h"

#include "Messages.h"
#include "Utf8.h"

#include <algorithm>

namespace kobunote {

void MemoJournal::logFailure(Log &log, const std::exception &error)
{
    const ErrorReport report = ErrorReport::from(messages::kLogJournalNotKept, error);
    std::u16string line = report.headline;
    if (!report.path.empty())
        line += u" " + report.path;
    // Why in the system's words, else in the program's.
    if (const std::u16string &why = report.reason.empty() ? report.step : report.reason; !why.empty())
        line += u": " + why;
    // Nothing in a path can break the line or pass for another.
    log.write(std::string(messages::kLogPrefix) + Utf8::encode(visibleText(line)) + '\n');
    log.flush();
}

MemoJournal::MemoJournal(MemoView &view, JournalFile file, Log &log, Clock clock)
    : m_view(view), m_log(log), m_clock(std::move(clock)), m_file(std::move(file))
{
}

MemoJournal::~MemoJournal()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_worker.joinable())
        m_worker.join();
}

void MemoJournal::dropFound()
{
    try {
        m_file.drop();
    } catch (const std::exception &) {
        // Left as it is, it still holds what the memo file holds; the next
        // save tries again.
        m_onDisk = true;
    }
}

void MemoJournal::continueFrom(JournalFile::Base base)
{
    m_inherited = base;
    m_unsaved = true;
    m_onDisk = true;
}

std::optional<std::filesystem::path> MemoJournal::setAside()
{
    try {
        return m_file.setAside();
    } catch (const std::exception &error) {
        m_blocked = true;
        logFailure(m_log, error);
        return std::nullopt;
    }
}

void MemoJournal::changed()
{
    if (m_ended)
        return;
    m_unsaved = true;
    if (m_blocked)
        return;
    const auto now = m_clock();
    if (!m_pending) {
        m_pending = true;
        m_firstChange = now;
    }
    const auto deadline = std::min(now + std::chrono::milliseconds(kPauseMilliseconds),
                                   m_firstChange + std::chrono::milliseconds(kLongestWaitMilliseconds));
    // Rounded up: a timer that fires a little early would find the pause not
    // over yet.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    m_view.startJournalTimer(int(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)));
}

JournalFile::Base MemoJournal::baseFor(std::uint64_t memoVersion) const
{
    return m_inherited ? *m_inherited : JournalFile::Base{true, memoVersion};
}

void MemoJournal::due(std::uint64_t memoVersion)
{
    if (!m_pending || m_blocked || m_ended)
        return;
    m_pending = false;
    // The one copy the window's thread makes; making memo text of it,
    // converting and writing are the worker's.
    post({m_view.copyCommittedText(), baseFor(memoVersion)});
    m_onDisk = true;
}

void MemoJournal::saved()
{
    if (m_ended)
        return;
    m_unsaved = false;
    m_pending = false;
    m_inherited.reset();
    m_view.stopJournalTimer();
    // A write still waiting is superseded: after a drop it would bring back
    // what the memo file now holds anyway.
    if (m_onDisk && !m_blocked) {
        post({nullptr, {}});
        m_onDisk = false;
    }
}

void MemoJournal::end(std::uint64_t memoVersion)
{
    if (m_ended)
        return;
    m_ended = true;
    m_view.stopJournalTimer();
    if (!m_blocked) {
        if (m_unsaved && m_pending)
            post({m_view.copyCommittedText(), baseFor(memoVersion)});
        else if (!m_unsaved && m_onDisk)
            post({nullptr, {}});
    }
    m_pending = false;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_worker.joinable())
        m_worker.join();
}

void MemoJournal::settle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_next && !m_busy; });
}

void MemoJournal::post(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        // Only the latest counts: a write not begun yet is replaced by a
        // later write, or by a drop.
        m_next = std::move(job);
        if (!m_worker.joinable())
            m_worker = std::thread(&MemoJournal::work, this);
    }
    m_wake.notify_one();
}

void MemoJournal::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_next || m_stopping; });
        // Stopping: what is still waiting is done first.
        if (!m_next)
            return;
        const Job job = std::move(*m_next);
        m_next.reset();
        m_busy = true;
        lock.unlock();
        run(job);
        lock.lock();
        m_busy = false;
        m_idle.notify_all();
    }
}

void MemoJournal::run(const Job &job)
{
    try {
        if (job.memo)
            m_file.write(job.memo(), job.base);
        else
            m_file.drop();
        m_failing = false;
    } catch (const std::exception &error) {
        // Once, and again only after a write has succeeded: a full disk
        // must not fill the log a line a second.
        if (!m_failing)
            logFailure(m_log, error);
        m_failing = true;
    }
}

} // namespace kobunote
