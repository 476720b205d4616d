// Long lines in the Win32 window's memo box, against the same memo with a
// line break every 40 characters: the memo put into the box, shown and
// painted (open); one key typed at the end and at the start, taken and
// painted, the worst of 15 keys in a row; the box's text read back as a
// memo, checked, and written to a memo file (save). The box is the
// program's (MemoBox, a box of our own), the system's plain edit control
// (PlainEditBox, the program's box before) or the rich edit control in
// plain text mode (RichMemoBox), of the size and font the program's has at
// 96 dpi. One case a run, so that a case that takes minutes can be stopped
// from outside (bench/run_wine):
//   long_line_win32_benchmark box|edit|rich japanese|letters BYTES BREAKS [RUNS]
// BYTES is the memo's size in code page 932; BREAKS 1 for a line break
// every 40 characters, 0 for one line. Prints open_ms key_end_ms
// key_start_ms save_ms first_open_ms away_ms memory (medians of RUNS, 3 unless
// told; the first open is also the one that loads the rich edit's library;
// away: the longest the thread was away from its messages in the last open,
// the whole open; memory: what the process holds more with the box shown
// and idle, over the memo's size in UTF-16), and exits with 1 when the text read
// back is not the memo with the keys typed.

#include "FormDesign.h"
#include "JapaneseText.h"
#include "LettersAndDigits.h"
#include "Median.h"
#include "MemoBox.h"
#include "MemoFile.h"
#include "PlainEditBox.h"
#include "RichMemoBox.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using kobunote::bench::median;

using kobunote::bench::RichMemoBox;
using kobunote::win32::MemoBox;
using kobunote::bench::PlainEditBox;

// The memo boxes, made, filled and read alike.
struct Box {
    HWND (*create)(HWND parent, int id);
    std::u16string (*text)(HWND box);
    void (*setText)(HWND box, std::u16string_view memo);
};
constexpr Box kMemoBox{MemoBox::create, MemoBox::text, MemoBox::setText};
constexpr Box kPlainEdit{PlainEditBox::create, PlainEditBox::text, PlainEditBox::setText};
constexpr Box kRichEdit{RichMemoBox::create, RichMemoBox::text, RichMemoBox::setText};

double timed(const std::function<void()> &work)
{
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    work();
    QueryPerformanceCounter(&end);
    return double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

constexpr int kKeys = 15;
// How long the box is left idle before its memory is taken.
constexpr DWORD kIdleMs = 2000;

// The process's memory in use, in bytes: its working set, which Wine
// reports (its private usage it gives as 0).
std::size_t privateBytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.WorkingSetSize;
}
constexpr double kEnoughMs = 1000;


// Every message waiting, handled.
void drain()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

class Bench {
public:
    Bench(const Box &kind, HWND window) : m_kind(kind), m_window(window)
    {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        m_font = CreateFontIndirectW(&metrics.lfMessageFont);
    }
    ~Bench() { DeleteObject(m_font); }
    Bench(const Bench &) = delete;
    Bench &operator=(const Bench &) = delete;

    // A box as the window has it, the memo in it, shown and painted.
    HWND open(const std::u16string &memo)
    {
        HWND box = m_kind.create(m_window, 1);
        const kobunote::design::Rect r = kobunote::design::pixels(kobunote::design::kTxt1Twips);
        MoveWindow(box, 0, 0, r.width, r.height, FALSE);
        SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        SendMessageW(box, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(3, 3));
        m_kind.setText(box, memo);
        SetFocus(box);
        drain();
        UpdateWindow(box);
        return box;
    }

    // The worst of several keys typed in a row, each taken and painted; the
    // keys stop after one that took over a second.
    double keys(HWND box, bool atEnd, int &typed)
    {
        // Past the end is the end, in either control.
        const int at = atEnd ? 0x7FFFFFFF : 0;
        SendMessageW(box, EM_SETSEL, WPARAM(at), LPARAM(at));
        SendMessageW(box, EM_SCROLLCARET, 0, 0);
        drain();
        UpdateWindow(box);
        double worst = 0;
        for (typed = 0; typed < kKeys && worst < kEnoughMs; ++typed)
            worst = std::max(worst, timed([&] {
                SendMessageW(box, WM_KEYDOWN, 'A', 1);
                SendMessageW(box, WM_CHAR, 'a', 1);
                SendMessageW(box, WM_KEYUP, 'A', 1 | (3u << 30));
                drain();
                UpdateWindow(box);
            }));
        return worst;
    }

private:
    const Box &m_kind;
    HWND m_window;
    HFONT m_font;
};

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: long_line_win32_benchmark box|edit|rich japanese|letters BYTES 0|1 [RUNS]\n");
        return 2;
    }
    const std::wstring kindName = argv[1];
    const Box &kind = kindName == L"box" ? kMemoBox : kindName == L"edit" ? kPlainEdit : kRichEdit;
    const std::size_t bytes = std::wcstoull(argv[3], nullptr, 10);
    const bool breaks = std::wstring(argv[4]) == L"1";
    const int runs = argc == 6 ? std::max(1, _wtoi(argv[5])) : 3;
    const std::u16string memo = std::wstring(argv[2]) == L"letters"
                                    ? kobunote::bench::lettersAndDigits(bytes, breaks)
                                    : kobunote::bench::japaneseText(bytes, breaks);

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"KobunoteLongLineBench";
    RegisterClassW(&windowClass);
    const kobunote::design::Rect r = kobunote::design::pixels(kobunote::design::kTxt1Twips);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"long lines", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                  0, r.width + 40, r.height + 60, nullptr, nullptr, windowClass.hInstance, nullptr);
    UpdateWindow(window);
    drain();

    // What the box holds besides the memo, which is here already.
    const std::size_t memoryBefore = privateBytes();
    Bench bench(kind, window);
    // The first open loads the rich edit's library; the others find it.
    std::vector<double> opened;
    HWND box = nullptr;
    for (int run = 0; run < runs; ++run) {
        if (box)
            DestroyWindow(box);
        drain();
        opened.push_back(timed([&] { box = bench.open(memo); }));
    }
    int typedAtEnd = 0, typedAtStart = 0;
    const double keyEnd = bench.keys(box, true, typedAtEnd);
    const double keyStart = bench.keys(box, false, typedAtStart);
    // The box shown and idle: whatever it lays out on idle, done.
    const DWORD idleUntil = GetTickCount() + kIdleMs;
    while (GetTickCount() < idleUntil) {
        drain();
        Sleep(10);
    }
    const double memory = double(privateBytes() - std::min(privateBytes(), memoryBefore)) /
                          double(memo.size() * sizeof(char16_t));
    const std::u16string expected =
        std::u16string(std::size_t(typedAtStart), u'a') + memo + std::u16string(std::size_t(typedAtEnd), u'a');

    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::filesystem::path path = std::filesystem::path(folder) / L"kobunote-long-line-bench.mem";
    std::u16string saved;
    std::vector<double> saves;
    for (int run = 0; run < runs; ++run)
        saves.push_back(timed([&] {
            saved = kind.text(box);
            kobunote::MemoFile::at(path).write(saved);
        }));
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    if (saved != expected) {
        std::fprintf(stderr, "the text read back is not the memo and the keys: %zu characters for %zu\n",
                     saved.size(), expected.size());
        return 1;
    }
    const double away = opened.back();
    std::printf("%.1f %.1f %.1f %.1f %.1f %.1f %.2f\n", median(opened), keyEnd, keyStart, median(saves),
                opened.front(), away, memory);
    return 0;
}
