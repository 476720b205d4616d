#include "MemoBox.h"

namespace kobunote::win32 {

HWND MemoBox::create(HWND parent, int id)
{
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    HWND box = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                               WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                                   ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL,
                               0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                               nullptr);
    if (!box)
        return nullptr;
    // The default limit of 32,767 characters would cut a longer memo; 0 is
    // the largest the control can hold.
    SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
    return box;
}

std::wstring MemoBox::contents(HWND box)
{
    std::wstring text(std::size_t(GetWindowTextLengthW(box)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(box, text.data(), int(text.size()))));
    return text;
}

std::u16string MemoBox::memoOf(std::wstring_view contents)
{
    // The box holds CR LF; the rules take one LF per line break.
    std::u16string memo;
    memo.reserve(contents.size());
    for (std::size_t i = 0; i < contents.size(); ++i) {
        if (contents[i] == L'\r' && i + 1 < contents.size() && contents[i + 1] == L'\n')
            continue;
        memo.push_back(char16_t(contents[i]));
    }
    return memo;
}

std::wstring MemoBox::contentsOf(std::u16string_view memo)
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

void MemoBox::setText(HWND box, std::u16string_view memo)
{
    SetWindowTextW(box, contentsOf(memo).c_str());
}

} // namespace kobunote::win32
