// Writes a memo file of about the given size of Japanese text, for the
// start-up benchmark, and the same text as plain UTF-8 when asked:
//   memo_maker BYTES PATH [UTF8-PATH]

#include "JapaneseText.h"
#include "MemoFile.h"
#include "Utf8.h"

#include <fstream>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: memo_maker BYTES PATH [UTF8-PATH]\n");
        return 2;
    }
    const std::u16string text = kobunote::bench::japaneseText(std::strtoull(argv[1], nullptr, 10));
    kobunote::MemoFile::at(argv[2]).write(text);
    if (argc == 4)
        std::ofstream(argv[3], std::ios::binary) << kobunote::Utf8::encode(text);
    return 0;
}
