#include "PlainEditBox.h"

namespace kobunote::bench {

HWND PlainEditBox::create(HWND parent, int id)
{
    HWND box = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                               WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                                   ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL,
                               0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    if (box)
        SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
    return box;
}

std::u16string PlainEditBox::text(HWND box)
{
    std::wstring text(std::size_t(GetWindowTextLengthW(box)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(box, text.data(), int(text.size()))));
    std::u16string memo;
    memo.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n'))
            memo.push_back(char16_t(text[i]));
    return memo;
}

void PlainEditBox::setText(HWND box, std::u16string_view memo)
{
    std::wstring text;
    text.reserve(memo.size() + memo.size() / 16);
    for (char16_t c : memo) {
        if (c == u'\n')
            text.push_back(L'\r');
        text.push_back(wchar_t(c));
    }
    SetWindowTextW(box, text.c_str());
}

} // namespace kobunote::bench
