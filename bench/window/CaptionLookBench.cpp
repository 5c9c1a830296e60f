// The caption look editor's preview, measured on the offscreen platform:
//   frame   one repaint of the looping preview (the renderer's frame over a still of a
//           1080×1920 video, stretched into its box) at every 1/30 s of the 4.8 s loop;
//           goal 8 ms. Once with the still as the editor loads it (at most 640 high) and once
//           with the whole 1080×1920 picture as the still.
//   styles  a click on each of the 28 style tiles in turn, with the first repaint after it
//           (new word pictures) and the loop's later frames in that style; goal: every frame
//           under 16 ms.
// Prints median, 90th percentile and worst. Runs in a scratch home.
#include "captions/CaptionFont.h"
#include "captions/CaptionStyle.h"
#include "ui/tools/CaptionLookEditor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace kestrova;
using ui::tools::CaptionLookEditor;
using ui::tools::CaptionPreview;
using ui::tools::StyleTile;

struct Figures {
    double median = 0, p90 = 0, worst = 0;
};

Figures figures(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[times.size() * 9 / 10], times.back()};
}

// A busy 1080×1920 picture, as a phone video's frame.
QImage portraitFrame() {
    QImage frame(1080, 1920, QImage::Format_RGB32);
    QPainter painter(&frame);
    QLinearGradient sky(0, 0, 1080, 1920);
    sky.setColorAt(0, QColor(40, 90, 160));
    sky.setColorAt(1, QColor(230, 150, 60));
    painter.fillRect(frame.rect(), sky);
    std::srand(7);
    for (int i = 0; i < 400; ++i) {
        painter.fillRect(std::rand() % 1080, std::rand() % 1920, 40, 40,
                         QColor(std::rand() % 256, std::rand() % 256, std::rand() % 256));
    }
    return frame;
}

double paintAt(CaptionPreview* preview, double t) {
    QElapsedTimer clock;
    clock.start();
    preview->freezeAt(t);
    preview->repaint();
    return double(clock.nsecsElapsed()) / 1e6;
}

constexpr int kTicks = 144; // 4.8 s at 30 frames a second

std::vector<double> loop(CaptionPreview* preview, int loops) {
    std::vector<double> times;
    for (int round = 0; round < loops; ++round) {
        for (int tick = 0; tick < kTicks; ++tick) {
            times.push_back(paintAt(preview, tick / 30.0));
        }
    }
    return times;
}

void print(const char* what, const Figures& f, double goal) {
    std::printf("%s: median %.2f ms, 90th percentile %.2f ms, worst %.2f ms (goal %.0f ms)\n", what,
                f.median, f.p90, f.worst, goal);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir scratch;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = scratch.path() + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ::setenv(name, folder.toLocal8Bit().constData(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    captions::registerBundled();

    const QImage source = portraitFrame();
    CaptionLookEditor editor({.video = std::nullopt,
                              .aspect = QSize(1080, 1920),
                              .showEffects = true,
                              .showPosition = true});
    editor.resize(900, 700);
    editor.show();
    QApplication::processEvents();
    CaptionPreview* preview = editor.preview();
    captions::CaptionLook look;
    look.progressBar = true;
    look.hookTitle = true;
    look.emphasis = true;
    editor.setLook(look);

    // As loaded: the engine's still is at most 640 pixels high.
    preview->setBackground(source.scaledToHeight(640, Qt::SmoothTransformation));
    loop(preview, 1); // warm-up: fonts, sprites
    print("preview frame, 1080x1920 video (still as loaded, 360x640)", figures(loop(preview, 3)),
          8);
    preview->setBackground(source);
    loop(preview, 1);
    print("preview frame, 1080x1920 still", figures(loop(preview, 3)), 8);

    // Every style in turn, from a click on its tile.
    preview->setBackground(source.scaledToHeight(640, Qt::SmoothTransformation));
    for (QObject* child : editor.findChildren<QObject*>()) {
        if (auto* button = qobject_cast<QAbstractButton*>(child);
            button && button->text().startsWith(QStringLiteral("All "))) {
            button->click();
        }
    }
    std::vector<double> switches;
    std::vector<double> frames;
    for (int round = 0; round < 2; ++round) {
        for (StyleTile* tile : editor.findChildren<StyleTile*>()) {
            QElapsedTimer clock;
            clock.start();
            tile->click();
            preview->freezeAt(1.5);
            preview->repaint();
            switches.push_back(double(clock.nsecsElapsed()) / 1e6);
            for (int tick = 0; tick < kTicks; tick += 3) {
                frames.push_back(paintAt(preview, tick / 30.0));
            }
        }
    }
    print("style switch, click to first frame (28 styles, twice)", figures(switches), 16);
    print("frames after a style switch (every 0.1 s of the loop)", figures(frames), 16);
    return 0;
}
