#include "MemoCommands.h"

#include "FormDesign.h"
#include "Messages.h"

namespace kobunote {

MemoCommands::MemoCommands(MemoView &view, MemoFile file) : m_view(view), m_file(std::move(file))
{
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
    if (write())
        m_view.tell(messages::kSaved);
}

void MemoCommands::finish()
{
    if (m_ending)
        return;
    if (saveForEnd(true))
        end();
}

bool MemoCommands::close()
{
    // Ending already: the memo has been saved or given up once.
    if (m_ending)
        return true;
    if (!saveForEnd(true))
        return false;
    end();
    return true;
}

void MemoCommands::endBySystem()
{
    if (m_ending)
        return;
    saveForEnd(false);
    end();
}

void MemoCommands::toggleRollUp()
{
    if (m_view.rollUpFlag() == design::kExpandedFlag)
        m_view.setRollUp(design::kRolledUpClientHeightTwips, design::kRolledUpFlag);
    else
        m_view.setRollUp(design::kExpandedClientHeightTwips, design::kExpandedFlag);
}

bool MemoCommands::write()
{
    try {
        m_file.write(m_view.memoText());
        return true;
    } catch (const std::exception &error) {
        // Whatever failed, the memo must stay in the box rather than end
        // with the program.
        m_view.showError(ErrorReport::from(messages::kNotSaved, error));
        return false;
    }
}

bool MemoCommands::saveForEnd(bool mayStay)
{
    if (write()) {
        m_view.tell(messages::kSavedAndEnding);
        return true;
    }
    return !mayStay || m_view.ask(messages::kEndWithoutSaving);
}

void MemoCommands::end()
{
    m_ending = true;
    m_view.end();
}

} // namespace kobunote
