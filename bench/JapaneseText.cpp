/*
 * Draws characters from a fixed pool until the text reaches the requested size.
 */
#include "JapaneseText.h"

#include <random>

namespace kobunote::bench {

std::u16string japaneseText(std::size_t bytesInCodePage932, bool lineBreaks)
{
    static const std::u16string pool = u"こぶのーとはものぐさ専用メモです。保存終了巻上げ日本語漢字平仮名片仮名文章";
    std::u16string text;
    text.reserve(bytesInCodePage932 / 2 + 1);
    std::mt19937 random(1);
    // Each unit counts as two bytes, so odd sizes round up: 5 gives three units.
    while (text.size() * 2 < bytesInCodePage932)
        text += lineBreaks && text.size() % 41 == 40 ? u'\n' : pool[random() % pool.size()];
    return text;
}

} // namespace kobunote::bench
