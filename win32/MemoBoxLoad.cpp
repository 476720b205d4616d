#include "MemoBoxLoad.h"

#include <algorithm>
#include <chrono>

namespace kobunote::win32 {

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The first slice and the bounds of later ones, in characters.
constexpr std::size_t kFirstSliceCharacters = 4096;
constexpr std::size_t kSmallestSliceCharacters = 256;
constexpr std::size_t kLargestSliceCharacters = 1024 * 1024;
// The slice that measures what a call costs whatever its size, and how
// often, in slices.
constexpr std::size_t kProbeCharacters = 64;
constexpr int kProbeEvery = 8;

bool highSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

} // namespace

bool MemoBoxLoad::atOnce(std::wstring_view text)
{
    if (text.size() > kAtOnceCharacters)
        return false;
    std::size_t lineStart = 0;
    for (;;) {
        const std::size_t end = text.find(L'\n', lineStart);
        std::size_t lineEnd = end == std::wstring_view::npos ? text.size() : end;
        if (lineEnd > lineStart && text[lineEnd - 1] == L'\r')
            --lineEnd;
        if (lineEnd - lineStart > kAtOnceLineCharacters)
            return false;
        if (end == std::wstring_view::npos)
            return true;
        lineStart = end + 1;
    }
}

std::size_t MemoBoxLoad::sliceEnd(std::wstring_view text, std::size_t from, std::size_t most)
{
    if (text.size() - from <= most)
        return text.size();
    std::size_t end = from + std::max<std::size_t>(most, 2);
    // One step back keeps the pair whole: a CR and its LF, or the two
    // halves of a character beyond the first 65,536.
    if ((text[end - 1] == L'\r' && text[end] == L'\n') || highSurrogate(text[end - 1]))
        --end;
    return end;
}

void MemoBoxLoad::resize(std::size_t characters, double milliseconds, bool probe)
{
    // A call costs the control a time of its own, which grows with the text
    // already in (under Wine it walks all of it again), and a time for each
    // character. A slice of a few characters now and then measures the
    // first; the rest of what a full slice took is the second. Slices are
    // sized to take kSliceMilliseconds, or three times the call's own time
    // when that is more, so that most of the time goes into the text.
    if (probe) {
        m_fixed = milliseconds;
        return;
    }
    const double own = std::max(milliseconds - m_fixed, milliseconds / 4);
    const double perCharacter = own / double(characters);
    const double aim = std::max(kSliceMilliseconds, 3 * m_fixed);
    const double wanted = (aim - m_fixed) / perCharacter;
    // By at most half or twice the last, as one slice's time is not sure.
    m_slice = std::clamp(std::size_t(std::clamp(wanted, double(characters) / 2, double(characters) * 2)),
                         kSmallestSliceCharacters, kLargestSliceCharacters);
}

void MemoBoxLoad::start(HWND box, std::wstring text)
{
    // A load dropped halfway leaves a box that takes keys.
    if (m_box)
        SendMessageW(m_box, EM_SETREADONLY, FALSE, 0);
    stop();
    if (atOnce(text)) {
        SetWindowTextW(box, text.c_str());
        return;
    }
    m_box = box;
    m_text = std::move(text);
    // The first slice as an ordinary open puts a memo in: the caret, the
    // rows in sight and the undo left as it leaves them.
    m_done = sliceEnd(m_text, 0, kFirstSliceCharacters);
    m_slice = kFirstSliceCharacters;
    m_slices = 0;
    m_fixed = 0;
    SetWindowTextW(m_box, m_text.substr(0, m_done).c_str());
    SendMessageW(m_box, EM_SETREADONLY, TRUE, 0);
}

bool MemoBoxLoad::step()
{
    if (!m_box)
        return true;
    const Clock::time_point stepStart = Clock::now();
    while (m_done < m_text.size()) {
        const bool probe = m_slices++ % kProbeEvery == 0;
        const std::size_t end = sliceEnd(m_text, m_done, probe ? kProbeCharacters : m_slice);
        const Clock::time_point sliceStart = Clock::now();
        append(std::wstring_view(m_text).substr(m_done, end - m_done));
        resize(end - m_done, std::max(millisecondsSince(sliceStart), 0.01), probe);
        m_done = end;
        if (millisecondsSince(stepStart) >= kStepMilliseconds)
            break;
    }
    showScrollBar();
    if (m_done < m_text.size())
        return false;
    finish();
    return true;
}

void MemoBoxLoad::append(std::wstring_view slice)
{
    // The caret waits at the end, where the slices go: each move of it
    // across the memo has the control walk every row it holds. A click into
    // the box sends it elsewhere, and it comes back.
    DWORD selectionStart = 0, selectionEnd = 0;
    SendMessageW(m_box, EM_GETSEL, reinterpret_cast<WPARAM>(&selectionStart), reinterpret_cast<LPARAM>(&selectionEnd));
    const LRESULT firstRow = SendMessageW(m_box, EM_GETFIRSTVISIBLELINE, 0, 0);
    const std::wstring text(slice);
    // Unseen while the rows follow the caret to the end and come back.
    SendMessageW(m_box, WM_SETREDRAW, FALSE, 0);
    if (selectionStart != m_done || selectionEnd != m_done)
        SendMessageW(m_box, EM_SETSEL, WPARAM(m_done), LPARAM(m_done));
    SendMessageW(m_box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    keepRows(firstRow);
    SendMessageW(m_box, WM_SETREDRAW, TRUE, 0);
    // Painted again only where the new text shows: below the rows in sight
    // nothing changed that can be seen but the scroll bar.
    RECT formatting{};
    SendMessageW(m_box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&formatting));
    const LRESULT oldEnd = SendMessageW(m_box, EM_POSFROMCHAR, WPARAM(m_done - 1), 0);
    if (oldEnd == -1 || short(HIWORD(oldEnd)) < formatting.bottom)
        InvalidateRect(m_box, nullptr, FALSE);
}

void MemoBoxLoad::showScrollBar()
{
    // Set while the box was not drawn: drawn now, once a step.
    SCROLLINFO bar{};
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_ALL;
    if (GetScrollInfo(m_box, SB_VERT, &bar))
        SetScrollInfo(m_box, SB_VERT, &bar, TRUE);
}

void MemoBoxLoad::keepRows(LRESULT firstRow)
{
    const LRESULT rowsOff = SendMessageW(m_box, EM_GETFIRSTVISIBLELINE, 0, 0) - firstRow;
    if (rowsOff != 0)
        SendMessageW(m_box, EM_LINESCROLL, 0, LPARAM(-rowsOff));
}

void MemoBoxLoad::finish()
{
    // The caret back where SetWindowTextW puts it, the rows kept.
    const LRESULT firstRow = SendMessageW(m_box, EM_GETFIRSTVISIBLELINE, 0, 0);
    SendMessageW(m_box, EM_SETSEL, 0, 0);
    keepRows(firstRow);
    SendMessageW(m_box, EM_EMPTYUNDOBUFFER, 0, 0);
    SendMessageW(m_box, EM_SETMODIFY, FALSE, 0);
    SendMessageW(m_box, EM_SETREADONLY, FALSE, 0);
    m_box = nullptr;
    m_text = std::wstring();
}

void MemoBoxLoad::stop()
{
    m_box = nullptr;
    m_text = std::wstring();
    m_done = 0;
}

} // namespace kobunote::win32
