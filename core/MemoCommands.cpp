#include "MemoCommands.h"

#include "FormDesign.h"
#include "Messages.h"
#include "Utf8.h"

#include <ostream>

namespace kobunote {

MemoCommands::MemoCommands(MemoView &view, MemoFile file, MemoRescue rescue, std::ostream &log)
    : m_view(view), m_file(std::move(file)), m_rescue(std::move(rescue)), m_log(log)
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
    }

    const std::vector<std::filesystem::path> rescued = m_rescue.takeUnseen();
    if (!rescued.empty()) {
        std::u16string message(messages::kRescuedBefore);
        message += u"\n";
        for (const auto &path : rescued) {
            message += u"\n";
            message += displayPath(path);
        }
        m_view.tell(message);
    }
    return load() ? Start::Open : Start::Failed;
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
        m_view.setMemoText(m_file.read());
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

// Every line of a system end's report begins with it.
constexpr std::string_view kLogPrefix = "kobunote: ";

} // namespace

void MemoCommands::endBySystem()
{
    if (m_ending)
        return;
    // From here on nothing waits for a user: a logout or a shutdown must not
    // hang on a box that nobody may be there to answer.
    m_ending = true;
    std::u16string memo;
    try {
        memo = m_view.memoText();
        const MemoWrite written = m_file.write(memo);
        if (!written.keptCopy.empty())
            m_log << kLogPrefix << utf8(messages::keptCopy(displayPath(written.keptCopy.filename()))) << '\n';
    } catch (const std::exception &error) {
        const ErrorReport report = ErrorReport::from(messages::kLogNotSaved, error);
        m_log << kLogPrefix << utf8(report.headline) << utf8(report.details(Utf8::decode(kLogPrefix))) << '\n';
        try {
            const std::filesystem::path rescued = m_rescue.keep(memo);
            m_log << kLogPrefix << utf8(messages::kLogRescued) << '\n'
                  << kLogPrefix << utf8(displayPath(rescued)) << '\n';
        } catch (const std::exception &rescueError) {
            // The last place left: the memo itself, for whoever reads the log.
            m_log << kLogPrefix << rescueError.what() << '\n'
                  << kLogPrefix << utf8(messages::kLogNotRescued) << '\n'
                  << utf8(memo) << '\n';
        }
    }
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
    m_view.end();
    // A start from now on opens a window of its own instead of handing over
    // to a copy that is going.
    m_claim.reset();
}

} // namespace kobunote
