// What the journal costs: keystrokes in a 1 MB and a 10 MB memo (a line
// break every 40 characters) typed through the real window while the journal
// is written, against the same with no journal, in one run; and the
// journal's own write, and the copy of the text the window makes for it, at
// 1 KB, 1 MB and 10 MB.
//   journal_benchmark [ROUNDS]   prints two Markdown tables

#include "Form1.h"
#include "MemoBox.h"
#include "JapaneseText.h"
#include "JournalFile.h"
#include "Median.h"
#include "MemoFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

using kobunote::qt::Form1;

namespace {

using kobunote::bench::median;

constexpr std::size_t kMegabyte = 1024 * 1024;
// A fast typist, without a pause: the journal is written every 3 s.
constexpr int kKeyIntervalMilliseconds = 50;
constexpr int kKeys = 160;

double mean(const std::vector<double> &values)
{
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

double milliseconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Typing {
    // From the moment each key was due until it was in the box and painted.
    std::vector<double> keys;
    int journalWrites = 0;
};

// A memo file of the text in a folder of its own, opened as the program
// opens it (with its journal) or only loaded (none), and typed into at its
// end, one key every kKeyIntervalMilliseconds.
Typing type(const std::u16string &memo, bool journal)
{
    QTemporaryDir folder;
    const std::filesystem::path file = folder.filePath(QStringLiteral("kobunote.mem")).toStdU16String();
    kobunote::MemoFile::at(file).write(memo);
    Form1 form(kobunote::MemoFile::at(file));
    if (journal ? form.start() != kobunote::MemoCommands::Start::Open : !form.load())
        std::fprintf(stderr, "the memo did not open\n");
    form.show();
    while (!form.windowHandle() || !form.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    auto *box = form.findChild<kobunote::qt::MemoBox *>(QStringLiteral("txt1"));
    box->setFocus();
    box->setCursorPosition(box->text().size());
    QCoreApplication::processEvents();
    box->viewport()->repaint();

    Typing typing;
    auto *timer = form.findChild<QTimer *>(QStringLiteral("journalTimer"));
    QObject::connect(timer, &QTimer::timeout, [&typing] { ++typing.journalWrites; });
    QElapsedTimer clock;
    clock.start();
    for (int key = 0; key < kKeys; ++key) {
        const qint64 due = qint64(key) * kKeyIntervalMilliseconds * 1'000'000;
        // Whatever the event loop has to do meanwhile (the journal's timer
        // among it) is done; a key due while it is busy waits for it.
        while (clock.nsecsElapsed() < due)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(box, &press);
        QApplication::sendEvent(box, &release);
        QCoreApplication::processEvents();
        box->viewport()->repaint();
        typing.keys.push_back(double(clock.nsecsElapsed() - due) / 1e6);
    }
    return typing;
}

void typingTable(int rounds)
{
    std::printf("| memo | journal | keys | mean ms | median ms | 99th percentile ms | worst ms | journal writes |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    std::vector<std::pair<const char *, double>> ratios;
    for (const auto &[name, bytes] : {std::pair{"1 MB", kMegabyte}, std::pair{"10 MB", 10 * kMegabyte}}) {
        const std::u16string memo = kobunote::bench::japaneseText(bytes);
        Typing on, off;
        // Interleaved: with, without, with, without...
        for (int round = 0; round < rounds; ++round) {
            for (const bool journal : {true, false}) {
                Typing typed = type(memo, journal);
                Typing &all = journal ? on : off;
                all.keys.insert(all.keys.end(), typed.keys.begin(), typed.keys.end());
                all.journalWrites += typed.journalWrites;
            }
        }
        for (const auto &[label, typed] : {std::pair{"written", &on}, std::pair{"none", &off}}) {
            std::printf("| %s | %s | %zu | %.2f | %.2f | %.2f | %.1f | %d |\n", name, label, typed->keys.size(),
                        mean(typed->keys), median(typed->keys), percentile(typed->keys, 0.99),
                        *std::max_element(typed->keys.begin(), typed->keys.end()), typed->journalWrites);
            std::fflush(stdout);
        }
        ratios.emplace_back(name, mean(on.keys) / mean(off.keys));
    }
    std::printf("\n");
    for (const auto &[name, ratio] : ratios)
        std::printf("%s: mean keystroke with the journal / without: %.3f\n", name, ratio);
}

void writeTable()
{
    std::printf("| memo | journal write ms (median of 7) | the window's copy of the text ms (median of 7) |\n");
    std::printf("|---|---|---|\n");
    QTemporaryDir folder;
    const std::filesystem::path state = folder.filePath(QStringLiteral("state")).toStdU16String();
    const std::filesystem::path memo = folder.filePath(QStringLiteral("kobunote.mem")).toStdU16String();
    for (const auto &[name, bytes] :
         {std::pair{"1 KB", std::size_t(1024)}, std::pair{"1 MB", kMegabyte}, std::pair{"10 MB", 10 * kMegabyte}}) {
        const std::u16string text = kobunote::bench::japaneseText(bytes);
        kobunote::JournalFile journal(state, memo);
        // The first write makes the folder and the note; every later one
        // writes the journal alone.
        journal.write(text, {true, 1});
        std::vector<double> writes, copies;
        kobunote::qt::MemoBox box;
        box.setMemo(QString::fromStdU16String(text));
        for (int run = 0; run < 7; ++run) {
            writes.push_back(milliseconds([&] { journal.write(text, {true, 1}); }));
            // What the window's thread does for a journal: the box's copy of
            // its text, shared until the box changes; making memo text of it
            // is the worker's.
            copies.push_back(milliseconds([&] { QString copy = box.text(); (void)copy; }));
        }
        std::printf("| %s | %.3f | %.3f |\n", name, median(writes), median(copies));
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Journals go to a folder of this run's own.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::printf("Keystrokes: %d keys %d ms apart, %d rounds, interleaved\n\n", kKeys, kKeyIntervalMilliseconds, rounds);
    typingTable(rounds);
    std::printf("\n");
    writeTable();
    return 0;
}
