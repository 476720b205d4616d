#include "MemoCommands.h"

#include "FormDesign.h"
#include "Messages.h"
#include "Utf8.h"

#include <ostream>

namespace kobunote {

MemoCommands::MemoCommands(MemoView &view, MemoFile file, MemoRescue rescue, std::ostream &log,
                           MemoRescue::FolderSource journalFolder)
    : m_view(view),
      m_file(std::move(file)),
      m_rescue(std::move(rescue)),
      m_log(log),
      m_journalFolder(std::move(journalFolder))
{
}

MemoCommands::Start MemoCommands::start()
{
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
        try {
            m_journal.emplace(m_view, JournalFile(m_journalFolder(), memo), m_log);
        } catch (const std::exception &error) {
            // No state folder to be found: the program runs on without.
            MemoJournal::logFailure(m_log, error);
        }
    }

    std::vector<std::filesystem::path> rescued = m_rescue.takeUnseen();
    JournalFile::Reading found;
    if (m_journal) {
        found = m_journal->find();
        if (found.found == JournalFile::Found::Unreadable) {
            const auto aside = m_journal->setAside();
            rescued.push_back(aside ? *aside : m_journal->path());
        }
    }

    std::u16string stored;
    try {
        stored = m_file.read();
    } catch (const std::exception &error) {
        // The journal stays as it is: no window opens that could write it.
        tellAtStart(false, rescued);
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
    tellAtStart(restored, rescued);
    putInBox(stored);
    return Start::Open;
}

void MemoCommands::tellAtStart(bool restored, const std::vector<std::filesystem::path> &rescued)
{
    std::u16string message;
    if (restored)
        message = messages::kJournalRestored;
    if (!rescued.empty()) {
        if (!message.empty())
            message += u"\n\n";
        message += messages::kRescuedBefore;
        message += u"\n";
        for (const auto &path : rescued) {
            message += u"\n";
            message += displayPath(path);
        }
    }
    if (!message.empty())
        m_view.tell(message);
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
        putInBox(m_file.read());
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

namespace {

std::string utf8(std::u16string_view text) { return Utf8::encode(text); }

} // namespace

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
    std::u16string memo;
    try {
        memo = m_view.memoText();
        const MemoWrite written = m_file.write(memo);
        if (m_journal)
            m_journal->saved();
        if (!written.keptCopy.empty())
            m_log << messages::kLogPrefix << utf8(messages::keptCopy(displayPath(written.keptCopy.filename()))) << '\n';
    } catch (const std::exception &error) {
        const ErrorReport report = ErrorReport::from(messages::kLogNotSaved, error);
        m_log << messages::kLogPrefix << utf8(report.headline) << utf8(report.details(Utf8::decode(messages::kLogPrefix))) << '\n';
        try {
            const std::filesystem::path rescued = m_rescue.keep(memo);
            m_log << messages::kLogPrefix << utf8(messages::kLogRescued) << '\n'
                  << messages::kLogPrefix << utf8(displayPath(rescued)) << '\n';
        } catch (const std::exception &rescueError) {
            // The last place left: the memo itself, for whoever reads the log.
            m_log << messages::kLogPrefix << rescueError.what() << '\n'
                  << messages::kLogPrefix << utf8(messages::kLogNotRescued) << '\n'
                  << utf8(memo) << '\n';
        }
    }
    if (m_journal)
        m_journal->end(m_file.version());
    m_log.flush();
    m_view.end();
    m_claim.reset();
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
        const MemoWrite written = m_file.write(m_view.memoText());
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
    // Dropped after a save; brought up to the box when it ends unsaved.
    if (m_journal)
        m_journal->end(m_file.version());
    m_view.end();
    // A start from now on opens a window of its own instead of handing over
    // to a copy that is going.
    m_claim.reset();
}

} // namespace kobunote
