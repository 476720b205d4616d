#pragma once

#include "ErrorReport.h"

#include <functional>
#include <string>
#include <string_view>

namespace kobunote {

// What the command rules need of a window. A window only does what it is
// told: it draws, asks and shows, and decides nothing.
class MemoView {
public:
    virtual ~MemoView() = default;

    // The memo box's text with one LF per line break. A conversion still in
    // the input method's pre-edit is committed into the box first, and has
    // arrived in it before the text is taken (Qt: inputMethod()->commit();
    // Win32: ImmNotifyIME(NI_COMPOSITIONSTR, CPS_COMPLETE)): what the box
    // shows is what is saved, whichever command reads it.
    virtual std::u16string memoText() = 0;
    virtual void setMemoText(std::u16string_view memo) = 0;
    // Memo text made on whichever thread calls it, from a copy taken on the
    // window's thread.
    using TextCopy = std::function<std::u16string()>;
    // The memo box's text as memoText gives it, but without what is still in
    // the input method's pre-edit, which stays there untouched: for the
    // journal, which must never disturb typing. Only the copy is taken now;
    // making memo text of it is left to the caller, so that the window's
    // thread does as little as it can.
    virtual TextCopy copyCommittedText() = 0;

    // The journal's timer, one shot: fires once after the time given, when
    // the window calls MemoCommands::journalDue(). Starting it again replaces
    // the time; stopping it when it is not started does nothing.
    virtual void startJournalTimer(int milliseconds) = 0;
    virtual void stopJournalTimer() = 0;

    // The busy cursor over the program's windows while a memo is read or
    // written, which may take seconds; shown at once, even while the event
    // loop waits for the work to end. Calls nest.
    virtual void setBusy(bool busy) = 0;

    // A modal box with the message and one OK button, no icon. Also called
    // before the window is first shown (rescued memos at start): the box must
    // then stand on its own.
    virtual void tell(std::u16string_view message) = 0;
    // A failure: a box as tell shows one, but with the system's error icon,
    // so that it never looks like a success.
    virtual void showError(const ErrorReport &report) = 0;
    // A modal question with はい and いいえ, いいえ the default; true for はい.
    virtual bool ask(std::u16string_view question) = 0;

    // The caption of txtFlag.
    virtual std::u16string rollUpFlag() = 0;
    // Sets the client area's height, keeping its left, top and width, and
    // the flag's caption.
    virtual void setRollUp(int clientHeightTwips, std::u16string_view flag) = 0;

    // Brings the window to the front and gives it the focus, as a later start
    // of the program on the same memo asks.
    virtual void bringToFront() = 0;

    // Ends the program now: hides the window, closes any box still open and
    // leaves the event loop. After a system end nothing may wait for a user.
    virtual void end() = 0;
};

} // namespace kobunote
