#include "RichMemoBox.h"

#include <richedit.h>

#include <algorithm>
#include <cstring>

namespace kobunote::bench {

namespace {

constexpr UINT kUtf16CodePage = 1200;

// Streamed in as plain text: WM_SETTEXT would read a memo that starts with
// {\rtf as rich text.
struct Source {
    const BYTE *at;
    std::size_t left;
};

DWORD CALLBACK readSource(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG *given)
{
    auto *source = reinterpret_cast<Source *>(cookie);
    const std::size_t size = std::min(source->left, std::size_t(wanted));
    std::memcpy(buffer, source->at, size);
    source->at += size;
    source->left -= size;
    *given = LONG(size);
    return 0;
}

} // namespace

HWND RichMemoBox::create(HWND parent, int id)
{
    // Once; the library stays for the program's life.
    static const bool loaded = LoadLibraryW(L"Msftedit.dll") != nullptr;
    if (!loaded)
        return nullptr;
    HWND box = CreateWindowExW(WS_EX_CLIENTEDGE, MSFTEDIT_CLASS, L"",
                               WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                                   ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL,
                               0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    if (!box)
        return nullptr;
    // Plain text: one font and colour for all, pasted text without its
    // formatting. Only an empty box may change its mode.
    SendMessageW(box, EM_SETTEXTMODE, TM_PLAINTEXT | TM_MULTILEVELUNDO | TM_MULTICODEPAGE, 0);
    SendMessageW(box, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    SendMessageW(box, EM_SETEVENTMASK, 0, ENM_CHANGE);
    return box;
}

std::u16string RichMemoBox::text(HWND box)
{
    GETTEXTLENGTHEX length{GTL_NUMCHARS | GTL_PRECISE, kUtf16CodePage};
    std::u16string text(std::size_t(SendMessageW(box, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0)) + 1,
                        u'\0');
    // Each paragraph's end as one CR, as the control holds it.
    GETTEXTEX get{DWORD(text.size() * sizeof(char16_t)), GT_DEFAULT, kUtf16CodePage, nullptr, nullptr};
    text.resize(std::size_t(
        SendMessageW(box, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(text.data()))));
    std::replace(text.begin(), text.end(), u'\r', u'\n');
    return text;
}

void RichMemoBox::setText(HWND box, std::u16string_view memo)
{
    // A CR for each LF: the same length, the control's own line break.
    std::u16string text(memo);
    std::replace(text.begin(), text.end(), u'\n', u'\r');
    Source source{reinterpret_cast<const BYTE *>(text.data()), text.size() * sizeof(char16_t)};
    EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&source), 0, readSource};
    SendMessageW(box, EM_STREAMIN, SF_TEXT | SF_UNICODE, reinterpret_cast<LPARAM>(&stream));
    SendMessageW(box, EM_EMPTYUNDOBUFFER, 0, 0);
}

} // namespace kobunote::bench
