#include "MemoCommands.h"

#include "FormDesign.h"
#include "Messages.h"
#include "StartupPhase.h"
#include "Utf8.h"

#include <string_view>

namespace kobunote {

namespace {

// The view is busy for as long as the scope lasts, whichever way it is left.
class Busy {
public:
    explicit Busy(MemoView &view) : m_view(view) { m_view.setBusy(true); }
    ~Busy() { m_view.setBusy(false); }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    MemoView &m_view;
};

} // namespace

MemoCommands::MemoCommands(MemoView &view, MemoFile file, MemoRescue rescue, Log &log,
                           MemoRescue::FolderSource journalFolder)
    : m_view(view),
      m_file(std::move(file)),
      m_rescue(std::move(rescue)),
      m_log(log),
      m_journalFolder(std::move(journalFolder))
{
}

namespace {

std::string utf8(std::u16string_view text) { return Utf8::encode(text); }

// One line of the program's own; nothing in it can break it or pass for
// another.
void logLine(Log &log, std::u16string_view text)
{
    log.write(std::string(messages::kLogPrefix) + utf8(visibleText(text)) + '\n');
}

void logReport(Log &log, const ErrorReport &report)
{
    for (const std::u16string *line : {&report.path, &report.step, &report.reason})
        if (!line->empty())
            logLine(log, *line);
}

std::filesystem::path folderOf(const MemoFile &file)
{
    try {
        return file.where().parent_path();
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

MemoCommands::Start MemoCommands::start()
{
    m_starting = true;
    // A place that cannot be found is load's to report.
    std::filesystem::path memo;
    try {
        memo = m_file.where();
    } catch (const std::exception &) {
    }
    if (!memo.empty()) {
        MemoClaim claim = MemoClaim::take(memo);
        if (claim.outcome() == MemoClaim::Outcome::HeldElsewhere)
            return Start::HandedOver;
        if (claim.outcome() == MemoClaim::Outcome::Claimed)
            m_claim.emplace(std::move(claim));
        else
            logLine(m_log, messages::kLogNoClaim);
        StartupPhase::ended("claim");
        try {
            m_journal.emplace(m_view, JournalFile(m_journalFolder, memo), m_log);
        } catch (const std::exception &error) {
            // No state folder to be found: the program runs on without.
            MemoJournal::logFailure(m_log, error);
        }
        m_log.flush();
        StartupPhase::ended("journal-open");
    }

    std::vector<std::filesystem::path> rescued = m_rescue.unseen(memo.parent_path());
    JournalFile::Reading found;
    if (m_journal) {
        found = m_journal->find();
        if (found.found == JournalFile::Found::Unreadable) {
            const auto aside = m_journal->setAside();
            rescued.push_back(aside ? *aside : m_journal->path());
        }
    }
    StartupPhase::ended("rescue-and-journal-look");

    std::u16string stored;
    try {
        Busy busy(m_view);
        stored = m_file.read();
        StartupPhase::ended("read");
    } catch (const std::exception &error) {
        // The journal stays as it is: no window opens that could write it.
        if (!tellAtStart(false, rescued, memo))
            return Start::Ended;
        m_view.showError(ErrorReport::from(messages::kNotRead, error));
        return Start::Failed;
    }
    bool restored = false;
    if (found.found == JournalFile::Found::Text) {
        if (found.memo == stored) {
            m_journal->dropFound();
        } else {
            // What the user saw last. The memo file stays as it is until the
            // next save, which keeps it as a copy when someone else changed
            // it since the journal's text grew from it.
            restored = true;
            m_file.textGrewFrom(found.base.known ? std::optional(found.base.version) : std::nullopt);
            m_journal->continueFrom(found.base);
            stored = std::move(found.memo);
        }
    }
    if (!tellAtStart(restored, rescued, memo))
        return Start::Ended;
    {
        Busy busy(m_view);
        putInBox(stored);
    }
    StartupPhase::ended("in-box");
    m_starting = false;
    return Start::Open;
}

bool MemoCommands::tellAtStart(bool restored, const std::vector<std::filesystem::path> &rescued,
                               const std::filesystem::path &memo)
{
    std::u16string message;
    if (restored)
        message = messages::kJournalRestored;
    if (!rescued.empty()) {
        if (!message.empty())
            message += u"\n\n";
        std::vector<std::u16string> paths;
        for (const auto &path : rescued)
            paths.push_back(displayPath(path));
        message += messages::rescuedNotice(paths, memo.empty() ? std::u16string() : displayPath(memo.parent_path()),
                                           displayPath(memo.filename()));
    }
    if (message.empty())
        return true;
    m_view.tell(message);
    // Ended while the notice was up: it was not seen, and comes again; the
    // journal is still there for the next start.
    if (m_ending)
        return false;
    MemoRescue::markSeen(rescued);
    return true;
}

void MemoCommands::putInBox(std::u16string_view memo)
{
    struct Putting {
        bool &flag;
        explicit Putting(bool &f) : flag(f) { flag = true; }
        ~Putting() { flag = false; }
    } putting(m_puttingInBox);
    m_view.setMemoText(memo);
}

void MemoCommands::memoChanged()
{
    if (m_journal && !m_puttingInBox)
        m_journal->changed();
}

void MemoCommands::journalDue()
{
    if (m_journal && !m_ending)
        m_journal->due(m_file.version());
}

std::optional<int> MemoCommands::exitCodeWithoutWindow(Start started)
{
    switch (started) {
    case Start::Open: return std::nullopt;
    case Start::HandedOver: return 0;
    case Start::Failed: return 1;
    case Start::Ended: return 0;
    }
    return 1;
}

std::intptr_t MemoCommands::wakeHandle() const
{
    return m_claim ? m_claim->wakeHandle() : -1;
}

void MemoCommands::otherStartAsked()
{
    if (m_claim && m_claim->takeRequests() && !m_ending)
        m_view.bringToFront();
}

bool MemoCommands::load()
{
    try {
        {
            Busy busy(m_view);
            putInBox(m_file.read());
        }
        m_starting = false;
        return true;
    } catch (const std::exception &error) {
        m_view.showError(ErrorReport::from(messages::kNotRead, error));
        return false;
    }
}

void MemoCommands::save()
{
    if (m_ending)
        return;
    if (const auto message = write(messages::kSaved))
        m_view.tell(*message);
}

void MemoCommands::finish()
{
    if (m_ending)
        return;
    if (saveForEnd())
        end();
}

bool MemoCommands::close()
{
    // Ending already: the memo has been saved or given up once.
    if (m_ending)
        return true;
    if (!saveForEnd())
        return false;
    end();
    return true;
}


void MemoCommands::endBySystem()
{
    if (m_ending)
        return;
    // From here on nothing waits for a user: a logout or a shutdown must not
    // hang on a box that nobody may be there to answer.
    m_ending = true;
    // From here on this thread alone writes to the log.
    if (m_journal)
        m_journal->settle();
    // Before the memo is in the box, the box holds nothing to save.
    if (!m_starting) {
        std::u16string memo;
        try {
            Busy busy(m_view);
            memo = m_view.memoText();
            const MemoWrite written = m_file.write(memo);
            if (m_journal)
                m_journal->saved();
            if (!written.keptCopy.empty())
                logLine(m_log, messages::keptCopy(displayPath(written.keptCopy.filename())));
        } catch (const std::exception &error) {
            logLine(m_log, messages::kLogNotSaved);
            logReport(m_log, ErrorReport::from(messages::kNotSaved, error));
            rescue(memo);
        }
    }
    // Dropped after the save; brought up to the box and kept when it failed.
    if (m_journal)
        m_journal->end(m_file.version());
    m_log.flush();
    m_view.end();
    m_claim.reset();
}

void MemoCommands::rescue(std::u16string_view memo)
{
    try {
        std::vector<MemoError> skipped;
        const std::filesystem::path rescued = m_rescue.keep(memo, folderOf(m_file), &skipped);
        m_exitCode = kExitRescued;
        // Why it is not where it is looked for first.
        for (const MemoError &error : skipped)
            logReport(m_log, ErrorReport::from(messages::kLogNotRescued, error));
        logLine(m_log, messages::kLogRescued);
        logLine(m_log, displayPath(rescued));
        return;
    } catch (const MemoRescue::Failed &failed) {
        for (const MemoError &error : failed.errors)
            logReport(m_log, ErrorReport::from(messages::kLogNotRescued, error));
    } catch (const std::exception &error) {
        logReport(m_log, ErrorReport::from(messages::kLogNotRescued, error));
    }
    // The last place left: the memo itself, for whoever reads the log, each
    // line marked so that none passes for one of the program's own.
    m_exitCode = kExitNotRescued;
    logLine(m_log, messages::kLogNotRescued);
    logLine(m_log, messages::kLogMemoBegins);
    std::u16string_view rest = memo;
    for (;;) {
        const std::size_t end = rest.find(u'\n');
        std::u16string line(messages::kLogMemoLine);
        // Tabs as they are; every other control character as its picture.
        for (const char16_t c : rest.substr(0, end))
            line += c == u'\t' ? std::u16string(1, c) : visibleText(std::u16string_view(&c, 1));
        m_log.write(utf8(line) + '\n');
        if (end == std::u16string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    logLine(m_log, messages::kLogMemoEnds);
}

void MemoCommands::toggleRollUp()
{
    if (m_view.rollUpFlag() == design::kExpandedFlag)
        m_view.setRollUp(design::kRolledUpClientHeightTwips, design::kRolledUpFlag);
    else
        m_view.setRollUp(design::kExpandedClientHeightTwips, design::kExpandedFlag);
}

std::optional<std::u16string> MemoCommands::write(std::u16string_view message)
{
    try {
        MemoWrite written;
        {
            // Over before any box is shown.
            Busy busy(m_view);
            written = m_file.write(m_view.memoText());
        }
        if (m_journal)
            m_journal->saved();
        std::u16string text(message);
        if (!written.keptCopy.empty()) {
            text += u"\n";
            text += messages::keptCopy(displayPath(written.keptCopy.filename()));
        }
        return text;
    } catch (const std::exception &error) {
        // Whatever failed, the memo must stay in the box rather than end
        // with the program.
        m_view.showError(ErrorReport::from(messages::kNotSaved, error));
        return std::nullopt;
    }
}

bool MemoCommands::saveForEnd()
{
    if (const auto message = write(messages::kSavedAndEnding)) {
        m_view.tell(*message);
        return true;
    }
    return m_view.ask(messages::kEndWithoutSaving);
}

void MemoCommands::end()
{
    if (m_ending)
        return;
    m_ending = true;
    // Dropped after a save; brought up to the box and kept when it ends unsaved.
    if (m_journal)
        m_journal->end(m_file.version());
    m_view.end();
    // A start from now on opens a window of its own instead of handing over
    // to a copy that is going.
    m_claim.reset();
}

} // namespace kobunote
