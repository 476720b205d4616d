// Long lines against the same memo with a line break every 40 characters,
// through the real window: opening a memo (read, into the memo box, shown
// and painted), a keystroke in it (taken and painted, the cursor's place in
// view), pasting into an empty memo box (taken and painted; and until the
// view is at the cursor), and saving (the memo box's text written). Japanese text, where every character is a place to break a
// line, and letters and digits with no place to break at all. Medians of a
// few runs, in one run.
//   long_line_benchmark [RUNS [CASE]]   prints a Markdown table; with CASE
//                                       ("open1", "key1", "paste10",
//                                       "open10"), that case alone, one line
//                                       only, for a profiler

#include "Form1.h"
#include "JapaneseText.h"
#include "LettersAndDigits.h"
#include "Median.h"
#include "MemoBox.h"
#include "MemoFile.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using kobunote::qt::Form1;
using kobunote::qt::MemoBox;

namespace {

using kobunote::bench::median;

constexpr std::size_t kMegabyte = 1024 * 1024;

using kobunote::bench::japaneseText;
using kobunote::bench::lettersAndDigits;

double timed(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

MemoBox *memoBox(Form1 &form) { return form.findChild<MemoBox *>(QStringLiteral("txt1")); }

bool cursorShown(MemoBox &box)
{
    return box.viewport()->rect().contains(box.viewport()->mapFrom(&box, box.cursorRect().center()));
}

// Until the view has gone to the cursor, which far into a long line it
// does once idle has laid the line out that far.
void waitForTheCursor(MemoBox &box)
{
    QElapsedTimer waited;
    waited.start();
    while (!cursorShown(box) && waited.elapsed() < 60'000)
        QCoreApplication::processEvents();
    box.viewport()->repaint();
    if (!cursorShown(box))
        std::fprintf(stderr, "the cursor was never shown\n");
}

// Shown, exposed and painted: what the user sees.
void showAndPaint(Form1 &form)
{
    form.show();
    while (!form.windowHandle() || !form.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    form.repaint();
    memoBox(form)->viewport()->repaint();
}

class Bench {
public:
    explicit Bench(int runs) : m_runs(runs) { m_memo = m_folder.filePath(QStringLiteral("kobunote.mem")).toStdU16String(); }

    // Reading the memo file, into the memo box, shown and painted.
    double open(const std::u16string &memo)
    {
        kobunote::MemoFile::at(m_memo).write(memo);
        std::vector<double> times;
        for (int run = 0; run < m_runs; ++run) {
            times.push_back(timed([&] {
                Form1 form(kobunote::MemoFile::at(m_memo));
                form.load();
                showAndPaint(form);
            }));
            QCoreApplication::processEvents();
        }
        return median(times);
    }

    // One key typed at the given place in the memo, taken and painted; the
    // worst of several keys in a row.
    double keystroke(const std::u16string &memo, bool atEnd)
    {
        kobunote::MemoFile::at(m_memo).write(memo);
        Form1 form(kobunote::MemoFile::at(m_memo));
        form.load();
        showAndPaint(form);
        MemoBox *box = memoBox(form);
        box->setFocus();
        box->setCursorPosition(atEnd ? box->text().size() : 0);
        waitForTheCursor(*box);
        QCoreApplication::processEvents();
        std::vector<double> times;
        for (int key = 0; key < 5 * m_runs; ++key) {
            times.push_back(timed([&] {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
                QApplication::sendEvent(box, &press);
                QApplication::sendEvent(box, &release);
                QCoreApplication::processEvents();
                box->viewport()->repaint();
            }));
        }
        return *std::max_element(times.begin(), times.end());
    }

    // The text pasted from the clipboard into an empty memo box, taken and
    // painted; with untilShown, until the view has gone to the cursor at its
    // end too.
    double paste(const std::u16string &text, bool untilShown = false)
    {
        kobunote::MemoFile::at(m_memo).write(u"");
        QApplication::clipboard()->setText(QString::fromStdU16String(text));
        std::vector<double> times;
        for (int run = 0; run < m_runs; ++run) {
            Form1 form(kobunote::MemoFile::at(m_memo));
            form.load();
            showAndPaint(form);
            MemoBox *box = memoBox(form);
            times.push_back(timed([&] {
                box->paste();
                QCoreApplication::processEvents();
                box->viewport()->repaint();
                if (untilShown)
                    waitForTheCursor(*box);
            }));
            if (box->text() != QString::fromStdU16String(text))
                std::fprintf(stderr, "paste lost text\n");
        }
        return median(times);
    }

    // The memo box's text, as a save takes it, written to the memo file.
    double save(const std::u16string &memo)
    {
        kobunote::MemoFile::at(m_memo).write(memo);
        Form1 form(kobunote::MemoFile::at(m_memo));
        form.load();
        showAndPaint(form);
        const QString &boxText = memoBox(form)->text();
        std::vector<double> times;
        for (int run = 0; run < m_runs; ++run)
            times.push_back(timed([&] { kobunote::MemoFile::at(m_memo).write(Form1::memoTextOf(boxText)); }));
        return median(times);
    }

private:
    int m_runs;
    QTemporaryDir m_folder;
    std::filesystem::path m_memo;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    Bench bench(runs);

    if (argc > 2) {
        const std::string only = argv[2];
        const std::u16string memo = japaneseText(only.ends_with("10") ? 10 * kMegabyte : kMegabyte, false);
        double ms = 0;
        if (only.starts_with("open"))
            ms = bench.open(memo);
        else if (only.starts_with("key"))
            ms = bench.keystroke(memo, true);
        else if (only.starts_with("paste"))
            ms = bench.paste(memo);
        std::printf("%s: %.1f ms\n", only.c_str(), ms);
        return 0;
    }

    std::printf("| case | one line ms | break every 40 ms | ratio | goal | met |\n");
    std::printf("|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    // Each row as soon as it is measured.
    const auto row = [](const char *what, double single, double lines, const char *goal, bool met) {
        std::printf("| %s | %.1f | %.1f | %.2f | %s | %s |\n", what, single, lines, single / lines, goal,
                    met ? "yes" : "no");
        std::fflush(stdout);
    };
    const auto ratioRow = [&](const char *what, double single, double lines, double limit, const char *goal) {
        row(what, single, lines, goal, single <= limit * lines);
    };

    using Text = std::u16string (*)(std::size_t, bool);
    const struct {
        const char *name;
        Text text;
    } kinds[] = {{"Japanese", [](std::size_t bytes, bool breaks) { return japaneseText(bytes, breaks); }},
                 {"letters and digits", lettersAndDigits}};
    for (const auto &kind : kinds) {
        const auto name = [&](const char *what) { return std::string(kind.name) + ", " + what; };
        const std::u16string oneLine1 = kind.text(kMegabyte, false);
        const std::u16string lines1 = kind.text(kMegabyte, true);
        ratioRow(name("1 MB: open").c_str(), bench.open(oneLine1), bench.open(lines1), 1.5, "≤ 1.5 × with breaks");
        const double keyEnd = bench.keystroke(oneLine1, true);
        row(name("1 MB: keystroke at the end (worst of the keys)").c_str(), keyEnd, bench.keystroke(lines1, true),
            "≤ 50 ms", keyEnd <= 50);
        const double keyStart = bench.keystroke(oneLine1, false);
        row(name("1 MB: keystroke at the start (worst of the keys)").c_str(), keyStart,
            bench.keystroke(lines1, false), "≤ 50 ms", keyStart <= 50);
        const double saved = bench.save(oneLine1);
        row(name("1 MB: save").c_str(), saved, bench.save(lines1), "—", true);

        const std::u16string oneLine10 = kind.text(10 * kMegabyte, false);
        const std::u16string lines10 = kind.text(10 * kMegabyte, true);
        ratioRow(name("10 MB: paste").c_str(), bench.paste(oneLine10), bench.paste(lines10), 3, "≤ 3 × with breaks");
        ratioRow(name("10 MB: paste, until the view is at the cursor").c_str(), bench.paste(oneLine10, true),
                 bench.paste(lines10, true), 3, "≤ 3 × with breaks");
        ratioRow(name("10 MB: open").c_str(), bench.open(oneLine10), bench.open(lines10), 3, "≤ 3 × with breaks");
    }
    return 0;
}
