#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "MemoCommands.h"
#include "MemoView.h"
#include "StandardErrorLog.h"

namespace kobunote::win32 {

class Dpi;

// The one window: the toolbar strip with its three click areas, the maker's
// notice, the memo box, and the roll-up flag out of sight. It draws and
// forwards; what a command does is decided by MemoCommands.
class Form1 : private kobunote::MemoView {
public:
    static constexpr const wchar_t *kClassName = L"KobunoteForm1";

    explicit Form1(HINSTANCE instance, kobunote::MemoFile memoFile = kobunote::MemoFile());
    ~Form1() override;
    Form1(const Form1 &) = delete;
    Form1 &operator=(const Form1 &) = delete;

    // Makes the window and its controls, not yet shown; false when the
    // system refuses.
    bool create();
    // One window per memo, rescued memos pointed out, the stored memo put
    // into the memo box: see MemoCommands::start(). Only Open shows the window.
    kobunote::MemoCommands::Start start();
    // Shows the window expanded at its design place, the focus in the memo box.
    void show();
    // The event loop, until the program ends; returns the exit code.
    int run();


private:
    // The steps of create(), in this order; each false when the system
    // refuses.
    bool loadResources();
    bool registerClasses();
    // The top-level window, at the design place for the system's DPI.
    bool createWindow();
    bool createControls();
    // Ctrl+S and Ctrl+A, wherever the focus is in the window.
    void addKeys();
    // At the design place when the window fits on the primary screen's work
    // area, else moved just enough to fit.
    void placeOnScreen();

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void command(int id);

    // Sizes, places and sets the fonts of every control for the DPI, and
    // shows the strip and the icons drawn for it.
    void layOut(const Dpi &dpi);
    // The strip drawn for the DPI, or the nearest (see design::stripDpi);
    // false when it cannot be loaded, and the strip shown stays.
    bool showStrip(const Dpi &dpi);
    // The window's icons at the sizes the system asks at the DPI.
    void setIcons(const Dpi &dpi);
    // The window's outer rectangle for a client area of the design width and
    // the given height, its client area's top-left corner at clientTopLeft.
    RECT outerRect(const Dpi &dpi, POINT clientTopLeft, int clientHeightTwips) const;
    // The owner of a message box: the window once it is shown.
    HWND boxOwner() const;
    // A message box of ours, titled コブノート; gives MessageBoxW's answer.
    int showBox(std::u16string_view text, UINT type);
    // An input-method conversion still open in the memo box becomes text, so
    // that what the user sees is what is saved.
    void commitComposition();
    // Later starts on the same memo signal the claim's event; a wait of the
    // system's thread pool turns that into a message to this window, which
    // every message loop delivers, a message box's too.
    void watchOtherStarts();
    void stopWatchingOtherStarts();
    void otherStartAsked();
    // Every message box this thread shows, closed: after an end nothing may
    // wait for a user.
    void closeBoxes();

    // kobunote::MemoView
    std::u16string memoText() override;
    void setMemoText(std::u16string_view memo) override;
    TextCopy copyCommittedText() override;
    void startJournalTimer(int milliseconds) override;
    void stopJournalTimer() override;
    void setBusy(bool busy) override;
    void tell(std::u16string_view message) override;
    void showError(const kobunote::ErrorReport &report) override;
    bool ask(std::u16string_view question) override;
    std::u16string rollUpFlag() override;
    void setRollUp(int clientHeightTwips, std::u16string_view flag) override;
    void bringToFront() override;
    void end() override;

    HINSTANCE m_instance;
    HWND m_window = nullptr;
    // Named as in the design (FormDesign.h).
    HWND Picture1 = nullptr;
    HWND Hozon = nullptr;
    HWND Kobu = nullptr;
    HWND Owaru = nullptr;
    HWND Label1 = nullptr;
    HWND txt1 = nullptr;
    HWND txtFlag = nullptr;

    HBITMAP m_strip = nullptr;
    UINT m_stripDpi = 0;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    HBRUSH m_background = nullptr;
    HFONT m_memoFont = nullptr;
    HFONT m_noticeFont = nullptr;
    HACCEL m_keys = nullptr;
    // The client height the window has now: expanded or rolled up.
    int m_clientHeightTwips;
    // How many reads and writes are under way, and the cursor before them.
    int m_busy = 0;
    HCURSOR m_cursorBeforeBusy = nullptr;
    HANDLE m_otherStartsWait = nullptr;

    // Made before the rules, which write to it.
    StandardErrorLog m_log;
    kobunote::MemoCommands m_commands;
};

} // namespace kobunote::win32
