// Writes a memo file of about the given size of Japanese text, for the
// start-up benchmark, and the same text as plain UTF-8 when asked:
//   memo_maker BYTES PATH [UTF8-PATH]

#include "MemoFile.h"
#include "Utf8.h"

#include <fstream>

#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: memo_maker BYTES PATH [UTF8-PATH]\n");
        return 2;
    }
    const std::size_t bytes = std::strtoull(argv[1], nullptr, 10);
    static const std::u16string pool = u"こぶのーとはものぐさ専用メモです。保存終了巻上げ日本語漢字平仮名片仮名文章";
    std::u16string text;
    std::mt19937 random(1);
    // Two bytes a character in code page 932; a line break every 40.
    while (text.size() * 2 < bytes)
        text += text.size() % 41 == 40 ? u'\n' : pool[random() % pool.size()];
    kobunote::MemoFile::at(argv[2]).write(text);
    if (argc == 4)
        std::ofstream(argv[3], std::ios::binary) << kobunote::Utf8::encode(text);
    return 0;
}
