#pragma once

#include "MemoFile.h"
#include "MemoView.h"

namespace kobunote {

// The rules of the window's commands, whatever toolkit draws it: what is
// written, what is shown, what is asked and when the program ends.
class MemoCommands {
public:
    MemoCommands(MemoView &view, MemoFile file);

    // Puts the stored memo into the memo box. When it cannot be read, says so
    // and returns false: the window must then not be shown, so that nothing
    // can overwrite a memo the user never saw.
    bool load();

    // ほぞん: writes the memo, says so, and the program runs on. A failure is
    // shown and the memo stays in the box.
    void save();
    // おわる: writes the memo, says so once and ends. When the memo cannot be
    // written, the user chooses between ending without it and staying.
    void finish();
    // The window is being closed by the user; as finish. True when the window
    // may go, which it always may once the program is ending.
    bool close();
    // The system ends the program (session end, a signal): the memo is
    // written and the program ends, and nobody is asked whether to stay.
    void endBySystem();

    // The emblem: rolls the window up to its strip, or down again.
    void toggleRollUp();

    bool ending() const { return m_ending; }

private:
    bool write();
    // True when the program may end.
    bool saveForEnd(bool mayStay);
    void end();

    MemoView &m_view;
    MemoFile m_file;
    bool m_ending = false;
};

} // namespace kobunote
