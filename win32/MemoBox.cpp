#include "MemoBox.h"

#include <richedit.h>

#include <algorithm>
#include <cstring>

namespace kobunote::win32 {

namespace {

constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                         ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL;
// The most characters either control takes.
constexpr LPARAM kMostCharacters = 0x7FFFFFFE;
constexpr UINT kUtf16CodePage = 1200;

// The plain edit control holds CR LF, the rich edit a lone CR; the memo
// takes one LF per line break.
std::u16string lineFeeds(std::wstring_view text)
{
    std::u16string memo;
    memo.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
            continue;
        memo.push_back(text[i] == L'\r' ? u'\n' : char16_t(text[i]));
    }
    return memo;
}

std::wstring withCarriageReturns(std::u16string_view memo)
{
    std::wstring text;
    text.reserve(memo.size() + memo.size() / 16);
    for (char16_t c : memo) {
        if (c == u'\n')
            text.push_back(L'\r');
        text.push_back(wchar_t(c));
    }
    return text;
}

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

bool loadRichEdit()
{
    // Once; the library stays for the program's life.
    static const bool loaded = LoadLibraryW(L"Msftedit.dll") != nullptr;
    return loaded;
}

} // namespace

HWND MemoBox::create(HWND parent, int id, Kind kind)
{
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    const bool rich = kind == Kind::RichEdit && loadRichEdit();
    HWND box = CreateWindowExW(WS_EX_CLIENTEDGE, rich ? MSFTEDIT_CLASS : L"EDIT", L"", kStyle, 0, 0, 0, 0, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (!box)
        return nullptr;
    if (rich) {
        // Plain text: one font and colour for all, pasted text without its
        // formatting. Only an empty box may change its mode.
        SendMessageW(box, EM_SETTEXTMODE, TM_PLAINTEXT | TM_MULTILEVELUNDO | TM_MULTICODEPAGE, 0);
        SendMessageW(box, EM_EXLIMITTEXT, 0, kMostCharacters);
        SendMessageW(box, EM_SETEVENTMASK, 0, ENM_CHANGE);
    } else {
        // The default of 32,767 characters would cut a longer memo; 0 is the
        // most the control takes.
        SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
    }
    return box;
}

bool MemoBox::isRichEdit(HWND box)
{
    wchar_t name[16] = {};
    GetClassNameW(box, name, 16);
    return std::wstring_view(name) == MSFTEDIT_CLASS;
}

std::u16string MemoBox::memoOf(std::wstring_view contents) { return lineFeeds(contents); }

std::wstring MemoBox::contents(HWND box)
{
    if (!isRichEdit(box)) {
        std::wstring text(std::size_t(GetWindowTextLengthW(box)) + 1, L'\0');
        text.resize(std::size_t(GetWindowTextW(box, text.data(), int(text.size()))));
        return text;
    }
    GETTEXTLENGTHEX length{GTL_NUMCHARS | GTL_PRECISE, kUtf16CodePage};
    std::wstring text(std::size_t(SendMessageW(box, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0)) + 1,
                      L'\0');
    // Each paragraph's end as one CR, as the control holds it.
    GETTEXTEX get{DWORD(text.size() * sizeof(wchar_t)), GT_DEFAULT, kUtf16CodePage, nullptr, nullptr};
    text.resize(std::size_t(
        SendMessageW(box, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

void MemoBox::setText(HWND box, std::u16string_view memo)
{
    if (!isRichEdit(box)) {
        SetWindowTextW(box, withCarriageReturns(memo).c_str());
        return;
    }
    // A CR for each LF: the same length, the control's own line break.
    std::u16string text(memo);
    std::replace(text.begin(), text.end(), u'\n', u'\r');
    Source source{reinterpret_cast<const BYTE *>(text.data()), text.size() * sizeof(char16_t)};
    EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&source), 0, readSource};
    SendMessageW(box, EM_STREAMIN, SF_TEXT | SF_UNICODE, reinterpret_cast<LPARAM>(&stream));
    SendMessageW(box, EM_EMPTYUNDOBUFFER, 0, 0);
}

} // namespace kobunote::win32
