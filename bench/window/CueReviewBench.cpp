// The cue review list with the lines of a 2-hour transcript (2,000 lines), measured on the
// offscreen platform:
//   open    the editor from construction, with its lines set, to the list's first paint;
//           goal 150 ms (median and worst of several openings)
//   search  one keystroke in the "Find…" field until the list is repainted; goal 16 ms
//           (median, 90th percentile and worst of words typed and erased several times)
// Prints one line per figure. Runs in a scratch home, so the person's settings are never read.
#include "BenchWindow.h"
#include "ui/tools/CueReviewEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace kestrova;
using bench::PaintWatch;
using bench::type;

// Milliseconds from before `start()` until `watched` has painted.
template <typename Start> double untilPainted(QWidget* watched, Start start) {
    PaintWatch watch;
    watched->installEventFilter(&watch);
    QElapsedTimer clock;
    clock.start();
    start();
    while (!watch.painted && clock.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents);
    }
    watched->removeEventFilter(&watch);
    return double(clock.nsecsElapsed()) / 1e6;
}

// 2,000 spoken sentences of 6 to 28 words over two hours.
std::vector<Cue> transcript() {
    static const char* vocabulary[] = {
        "the",   "speech", "video",  "caption", "people", "today",   "really", "should",
        "think", "about",  "every",  "minute",  "which",  "because", "simple", "moment",
        "would", "follow", "lines",  "camera",  "music",  "story",   "during", "listen",
        "talk",  "always", "nobody", "quickly", "there",  "writing", "review", "corner"};
    std::mt19937 random(7);
    std::vector<Cue> cues;
    const double span = 7200.0 / 2000;
    for (int i = 0; i < 2000; ++i) {
        const double start = i * span;
        const int count = 6 + int(random() % 23);
        std::vector<Word> words;
        for (int w = 0; w < count; ++w) {
            const double from = start + span * w / count;
            words.emplace_back(vocabulary[random() % std::size(vocabulary)], from,
                               from + span / count);
        }
        cues.emplace_back(start, start + span - 0.1, std::move(words));
    }
    return cues;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir scratch;
    bench::useScratchHome(scratch);
    QApplication application(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Inter"), 10));
    const std::vector<Cue> cues = transcript();

    { // Warm-up: style, fonts and icons load once per process.
        ui::tools::CueReviewEditor warm;
        warm.setCues({cues.begin(), cues.begin() + 20});
        warm.resize(900, 420);
        untilPainted(warm.list()->viewport(), [&] { warm.show(); });
    }

    std::vector<double> openings;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer clock;
        clock.start();
        ui::tools::CueReviewEditor editor;
        editor.setCues(cues);
        editor.resize(900, 420);
        untilPainted(editor.list()->viewport(), [&] { editor.show(); });
        openings.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(openings.begin(), openings.end());
    std::printf("cue review list with %zu lines opens: median %.1f ms, worst %.1f ms over %zu "
                "openings (goal 150 ms)\n",
                cues.size(), openings[openings.size() / 2], openings.back(), openings.size());

    ui::tools::CueReviewEditor editor;
    editor.setCues(cues);
    editor.resize(900, 420);
    untilPainted(editor.list()->viewport(), [&] { editor.show(); });
    QLineEdit* search = editor.searchField();
    QWidget* list = editor.list()->viewport();
    search->setFocus();
    std::vector<double> keystrokes;
    for (int round = 0; round < 5; ++round) {
        for (const QString& word : {QStringLiteral("review"), QStringLiteral("the")}) {
            for (QChar c : word) {
                keystrokes.push_back(
                    untilPainted(list, [&] { type(search, c, c.toUpper().unicode()); }));
            }
            for (qsizetype i = 0; i < word.size(); ++i) {
                keystrokes.push_back(
                    untilPainted(list, [&] { type(search, QChar(), Qt::Key_Backspace); }));
            }
        }
    }
    std::sort(keystrokes.begin(), keystrokes.end());
    std::printf("search keystroke filters the %zu lines: median %.2f ms, 90th percentile %.2f ms, "
                "worst %.2f ms over %zu keys (goal 16 ms)\n",
                cues.size(), keystrokes[keystrokes.size() / 2],
                keystrokes[keystrokes.size() * 9 / 10], keystrokes.back(), keystrokes.size());
    return 0;
}
