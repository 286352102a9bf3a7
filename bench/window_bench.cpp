// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Keystroke-to-result latency of the window: one key pressed in Edit1 until
// Edit2 holds the new result, with Edit1 already holding 10 to 1,000,000
// characters, and 1,000,000 of mixed scripts when a file of them is given. Beside it, in the same run and interleaved key for key, two
// reference windows built from the same form without the conversion (see
// main): what Qt itself spends on taking the key and laying out both lines.
// Run on the offscreen platform (see bench/README.md).
//
// Two figures a keystroke: until Edit2 holds the text (the handler has run,
// both fields have laid out their text), and until the window is painted.
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

#include "Application.h"
#include "Unit1.h"
#include "layout/ConvertLayout.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Samples {
    std::vector<double> result, painted;
};

// One keystroke at the end of Edit1: alternately "g" and Backspace, so that
// Edit1 keeps its size. Returns how long until Edit2 held the result and
// until the window had painted it.
void Keystroke(TForm1 &form, bool type, Samples &out)
{
    QKeyEvent press(QEvent::KeyPress, type ? Qt::Key_G : Qt::Key_Backspace, Qt::NoModifier,
                    type ? QStringLiteral("g") : QString());
    QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, press.text());
    const auto start = Clock::now();
    QApplication::sendEvent(form.Edit1, &press);
    const auto result = Clock::now();
    QApplication::sendEvent(form.Edit1, &release);
    form.repaint();
    const auto painted = Clock::now();
    out.result.push_back(Micros(result - start));
    out.painted.push_back(Micros(painted - start));
}

// Prints one table: the window's medians beside the two references'.
void Report(const char *title, const std::vector<std::vector<double>> &rows)
{
    std::printf("\n%s, medians in microseconds\n", title);
    std::printf("%9s %6s %12s %12s %12s %10s %10s\n", "chars", "text", "window", "copy",
                "prepared", "/copy", "/prepared");
    for (const auto &r : rows)
        std::printf("%9.0f %6s %12.1f %12.1f %12.1f %10.2f %10.2f\n", r[0], r[4] ? "mixed" : "keys",
                    r[1], r[2], r[3], r[1] / r[2], r[1] / r[3]);
}

}  // namespace

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    // Usage: window_bench [KEYS [MIXED-TEXT-FILE [LONG-KEYS]]]
    // Odd counts, so that every window ends with the key typed, not erased.
    // A keystroke into a million characters takes seconds: LONG-KEYS (7 by
    // default) there, after 2 keys of warm-up.
    const int keys = (argc > 1 ? std::max(1, std::atoi(argv[1])) : 201) | 1;
    const int longKeys = (argc > 3 ? std::max(1, std::atoi(argv[3])) : 7) | 1;
    QString mixed;
    if (argc > 2) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "window_bench: cannot read %s\n", argv[2]);
            return 1;
        }
        mixed = QString::fromUtf8(file.readAll());
    }

    // The window, and two references built from the same form with the
    // conversion swapped out. Each writes Edit2 under the window's rule,
    // only when that changes it.
    //  - copy: Edit1's text unconverted, as the references of other tools do.
    //  - prepared: the very text the window shows, converted beforehand, so
    //    that Qt lays out the same Cyrillic line; what is left between it and
    //    the window is the conversion alone.
    TForm1 form, copy, prepared;
    std::map<qsizetype, QString> preparedResults;
    QObject::disconnect(copy.Edit1, &QLineEdit::textChanged, &copy, nullptr);
    QObject::connect(copy.Edit1, &QLineEdit::textChanged, &copy, [&copy] {
        const QString text = copy.Edit1->text();
        if (copy.Edit2->text() != text) copy.Edit2->setText(text);
    });
    QObject::disconnect(prepared.Edit1, &QLineEdit::textChanged, &prepared, nullptr);
    QObject::connect(prepared.Edit1, &QLineEdit::textChanged, &prepared, [&] {
        const QString &text = preparedResults[prepared.Edit1->text().size()];
        if (prepared.Edit2->text() != text) prepared.Edit2->setText(text);
    });
    const std::array<TForm1 *, 3> windows{&form, &copy, &prepared};
    for (TForm1 *w : windows) {
        w->show();
        if (!QTest::qWaitForWindowExposed(w)) {
            std::fprintf(stderr, "window_bench: the windows were not shown\n");
            return 1;
        }
    }

    const QString unit = QStringLiteral("Ghbdtn? Rfr ltkf& ");
    std::vector<std::vector<double>> toResult, toPainted;
    std::printf("%d keystrokes a size and window, interleaved (%d from 1,000,000 characters)\n",
                keys, longKeys);
    struct Case {
        QString text;  // what Edit1 holds before the keys
        bool mixed;
    };
    std::vector<Case> cases;
    for (const int size : {10, 1000, 32767, 100000, 1000000}) {
        QString text;
        while (text.size() < size) text += unit;
        cases.push_back({text.left(size), false});
    }
    if (!mixed.isEmpty()) cases.push_back({mixed, true});
    for (const Case &c : cases) {
        const auto size = static_cast<int>(c.text.size());
        const int count = size >= 1000000 ? longKeys : keys;
        const int warmUp = size >= 1000000 ? 2 : 10;
        const QString typed = c.text + QLatin1Char('g');
        const QString expected = QString::fromStdU16String(layout::ConvertLayout(
            std::u16string_view(QStringView(typed).utf16(), static_cast<std::size_t>(typed.size())),
            layout::ConversionDirection::LatinToCyrillic));
        preparedResults = {{size, expected.left(size)}, {size + 1, expected}};
        for (TForm1 *w : windows) w->Edit1->setText(typed.left(size));
        QApplication::processEvents();

        std::array<Samples, 3> samples;
        for (int i = -warmUp; i < count; ++i) {  // the first few warm up
            // One key into each window in turn, a different one first each
            // time, so that drift in the machine's speed falls on all alike.
            const bool type = (i + warmUp) % 2 == 0;
            for (std::size_t k = 0; k < windows.size(); ++k) {
                const std::size_t w = (k + static_cast<std::size_t>(i + warmUp)) % windows.size();
                Samples ignored;
                Keystroke(*windows[w], type, i < 0 ? ignored : samples[w]);
            }
        }
        // Checked outside the timing: every window did its work.
        if (form.Edit1->text() != typed || form.Edit2->text() != expected ||
            copy.Edit2->text() != typed || prepared.Edit2->text() != expected) {
            std::fprintf(stderr, "window_bench: wrong result at %d characters\n", size);
            return 1;
        }
        toResult.push_back({double(size), Median(samples[0].result), Median(samples[1].result),
                            Median(samples[2].result), double(c.mixed)});
        toPainted.push_back({double(size), Median(samples[0].painted),
                             Median(samples[1].painted), Median(samples[2].painted),
                             double(c.mixed)});
    }
    Report("Key press until Edit2 holds the result", toResult);
    Report("Key press and release until the window is painted", toPainted);
    return 0;
}
