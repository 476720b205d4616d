// MemoFile::read and MemoFile::write against their floors on the same data in the same
// run: the bare conversion, and the bare write, fsync and rename (or read).

#include "JapaneseText.h"
#include "MemoFile.h"
#include "MemoRecord.h"
#include "Utf8.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace kobunote;

namespace {

// Japanese text with a line break every 40 characters, stored in code page
// 932.
std::u16string japanese(std::size_t bytesInCodePage) { return bench::japaneseText(bytesInCodePage); }

// The same with one character that code page 932 lacks, half-way through:
// stored as UTF-8.
std::u16string utf8Form(std::size_t bytesInCodePage)
{
    // The size is still the one asked of code page 932, so both forms hold the same number of
    // characters and differ in a single one; the UTF-8 bytes come out longer.
    std::u16string text = japanese(bytesInCodePage);
    text[text.size() / 2] = u'é';
    return text;
}

// The text as the file holds it, CR LF for each line break: what the
// floors convert.
std::u16string fileForm(const std::u16string &memo)
{
    std::u16string text;
    // Room for one CR per 40 units: a memo of 4,000 units reserves 4,100, so the appends need not
    // move the text.
    text.reserve(memo.size() + memo.size() / 40);
    for (const char16_t c : memo) {
        if (c == u'\n')
            text += u'\r';
        text += c;
    }
    return text;
}

// The floor: one iconv call over the whole text, nothing checked.
std::string bareToCodePage932(const std::u16string &text)
{
    iconv_t cd = iconv_open("CP932", "UTF-16LE");
    // No character of code page 932 takes more than two bytes, so two per UTF-16 unit is enough:
    // 1,000 units get 2,000 bytes, and the part iconv leaves over is cut off below.
    std::string out(text.size() * 2, '\0');
    char *in = const_cast<char *>(reinterpret_cast<const char *>(text.data()));
    std::size_t inLeft = text.size() * 2, outLeft = out.size();
    char *at = out.data();
    iconv(cd, &in, &inLeft, &at, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// The way back. A code page 932 character has at least one byte, so one unit per byte is room
// enough.
std::u16string bareFromCodePage932(std::string_view bytes)
{
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    std::u16string out(bytes.size(), u'\0');
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = bytes.size(), outLeft = out.size() * 2;
    char *at = reinterpret_cast<char *>(out.data());
    iconv(cd, &in, &inLeft, &at, &outLeft);
    iconv_close(cd);
    // outLeft counts bytes, the string counts units. Six bytes holding three double-byte
    // characters get 6 units, or 12 bytes; 6 bytes stay unused, and 6 - 6 / 2 leaves 3 units.
    out.resize(out.size() - outLeft / 2);
    return out;
}

// Made on the first call and the same for the rest of the run. The process id keeps two runs at
// once out of each other's files; main removes the folder.
fs::path benchFolder()
{
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("kobunote-bench-" + std::to_string(::getpid()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// The data is synced before the rename, so that the final name never stands for bytes that are not
// on disk yet. The temporary file lies beside the target because rename cannot cross file systems.
void writeFsyncRename(const fs::path &path, const std::string &bytes)
{
    const fs::path temporary = path.string() + ".bench";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::size_t done = 0;
    // write may take fewer bytes than it is offered, so the loop goes on from where it stopped.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            std::abort();
        done += std::size_t(n);
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temporary.c_str(), path.c_str());
    // The new name is an entry in the folder, and lasts through a power cut only once the folder
    // itself is synced.
    const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(dir);
    ::close(dir);
}

std::string readBytes(const fs::path &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::string content;
    char buffer[1 << 16];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, std::size_t(n));
    ::close(fd);
    return content;
}

using Maker = std::u16string (*)(std::size_t);

// The rate is counted on the size in code page 932, in the UTF-8 runs too, so that times for the
// same memo compare directly.
void setBytes(benchmark::State &state, std::size_t bytes)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

void BM_MemoFileWrite(benchmark::State &state, Maker make)
{
    // Made before the loop, so that building the text is not timed.
    const std::u16string text = make(std::size_t(state.range(0)));
    const fs::path path = benchFolder() / "kobunote.mem";
    for (auto _ : state)
        MemoFile::at(path).write(text);
    setBytes(state, std::size_t(state.range(0)));
}

void BM_WriteFloor(benchmark::State &state, Maker make)
{
    // The same record through the bare converter, then written as bytes.
    const std::u16string text = fileForm(make(std::size_t(state.range(0))));
    const fs::path path = benchFolder() / "floor.mem";
    // The maker passed at registration also tells which converter fits its text.
    const bool codePage = make == &japanese;
    for (auto _ : state) {
        std::string bytes = codePage ? bareToCodePage932(text) : Utf8::encode(text);
        benchmark::DoNotOptimize(bytes.data());
        writeFsyncRename(path, bytes);
    }
    setBytes(state, std::size_t(state.range(0)));
}

void BM_MemoFileRead(benchmark::State &state, Maker make)
{
    const fs::path path = benchFolder() / "kobunote.mem";
    // Written here, untimed, because the benchmarks share this path: each read then finds its own
    // size and form, whatever ran before or was filtered out.
    MemoFile::at(path).write(make(std::size_t(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(MemoFile::at(path).read());
    setBytes(state, std::size_t(state.range(0)));
}

void BM_ReadFloor(benchmark::State &state, Maker make)
{
    const fs::path path = benchFolder() / "kobunote.mem";
    MemoFile::at(path).write(make(std::size_t(state.range(0))));
    const bool codePage = make == &japanese;
    for (auto _ : state) {
        const std::string bytes = readBytes(path);
        // One byte is dropped in front and three behind: a file of 104 bytes gives a body of 100.
        // The UTF-8 form has three more bytes in front, which substr(3) skips.
        const std::string_view body(bytes.data() + 1, bytes.size() - 4);
        benchmark::DoNotOptimize(codePage ? bareFromCodePage932(body) : Utf8::decode(body.substr(3)));
    }
    setBytes(state, std::size_t(state.range(0)));
}

// The conversion without any file. Taken from BM_WriteFloor, it leaves what the disk costs.
void BM_ConvertOnly(benchmark::State &state, Maker make)
{
    const std::u16string text = fileForm(make(std::size_t(state.range(0))));
    const bool codePage = make == &japanese;
    for (auto _ : state) {
        std::string bytes = codePage ? bareToCodePage932(text) : Utf8::encode(text);
        benchmark::DoNotOptimize(bytes.data());
    }
    setBytes(state, std::size_t(state.range(0)));
}

// Sizes of 1 KiB, 100 KiB, 1 MiB and 10 MiB. Wall-clock time is used because waiting for fsync
// takes hardly any CPU time and would otherwise not show.
#define KOBUNOTE_SIZES ->Arg(1 << 10)->Arg(100 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond)->UseRealTime()

BENCHMARK_CAPTURE(BM_MemoFileWrite, cp932, &japanese) KOBUNOTE_SIZES;
BENCHMARK_CAPTURE(BM_WriteFloor, cp932, &japanese) KOBUNOTE_SIZES;
BENCHMARK_CAPTURE(BM_ConvertOnly, cp932, &japanese) KOBUNOTE_SIZES;
BENCHMARK_CAPTURE(BM_MemoFileRead, cp932, &japanese) KOBUNOTE_SIZES;
BENCHMARK_CAPTURE(BM_ReadFloor, cp932, &japanese) KOBUNOTE_SIZES;
BENCHMARK_CAPTURE(BM_MemoFileWrite, utf8, &utf8Form) KOBUNOTE_SIZES;
BENCHMARK_CAPTURE(BM_WriteFloor, utf8, &utf8Form) KOBUNOTE_SIZES;
BENCHMARK_CAPTURE(BM_ConvertOnly, utf8, &utf8Form) KOBUNOTE_SIZES;
BENCHMARK_CAPTURE(BM_MemoFileRead, utf8, &utf8Form) KOBUNOTE_SIZES;
BENCHMARK_CAPTURE(BM_ReadFloor, utf8, &utf8Form) KOBUNOTE_SIZES;

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // spoil a finished run.
    fs::remove_all(benchFolder(), ignored);
    return 0;
}
