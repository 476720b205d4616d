// A save as the Qt window makes it: the memo box's text turned into memo
// text, then written. Its time per megabyte must not grow with the memo.

#include "Form1.h"
#include "JapaneseText.h"
#include "MemoFile.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QString>

#include <unistd.h>

#include <filesystem>

using kobunote::qt::Form1;

namespace fs = std::filesystem;

namespace {

void BM_SaveFromMemoBox(benchmark::State &state)
{
    const auto bytes = std::size_t(state.range(0));
    // The memo box keeps its text as a QString, one LF per line break.
    const QString boxText = QString::fromStdU16String(kobunote::bench::japaneseText(bytes));
    const fs::path folder = fs::temp_directory_path() / ("kobunote-save-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    auto memo = kobunote::MemoFile::at(folder / "kobunote.mem");
    for (auto _ : state)
        memo.write(Form1::memoTextOf(boxText));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
    state.counters["ns_per_byte"] = benchmark::Counter(double(bytes), benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
    fs::remove_all(folder);
}

BENCHMARK(BM_SaveFromMemoBox)->Arg(1 << 20)->Arg(10 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // A document needs a GUI application for its fonts; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
