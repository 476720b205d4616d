// Run from wherever a test puts it: "path" prints MemoFilePath, "read" prints
// the memo beside it as UTF-8, "write TEXT" stores TEXT (UTF-8) there. A
// memo error prints "error STEP PATH" and exits with 1.

#include "MemoFile.h"
#include "Utf8.h"

#include <cstring>
#include <exception>
#include <iostream>

int main(int argc, char **argv)
{
    using namespace kobunote;
    try {
        if (argc == 2 && std::strcmp(argv[1], "path") == 0) {
            const auto path = MemoFilePath().u8string();
            std::cout.write(reinterpret_cast<const char *>(path.data()), static_cast<std::streamsize>(path.size()));
            return 0;
        }
        if (argc == 2 && std::strcmp(argv[1], "read") == 0) {
            std::cout << Utf8::encode(MemoFile().read());
            return 0;
        }
        if (argc == 3 && std::strcmp(argv[1], "write") == 0) {
            MemoFile().write(Utf8::decode(argv[2]));
            return 0;
        }
    } catch (const MemoError &error) {
        // The step by its number and the path it names, for the tests to
        // compare; the whole report for whoever reads the log.
        std::cout << "error " << static_cast<int>(error.step()) << ' ' << MemoError::pathText(error.path());
        std::cerr << error.what() << '\n';
        return 1;
    } catch (const std::exception &error) {
        // The program's folder's failure, straight from MemoFilePath.
        std::cerr << error.what() << '\n';
        return 1;
    }
    std::cerr << "usage: memo_probe path | read | write TEXT\n";
    return 2;
}
