// kestrova_captionshots <folder>: one mid-cue frame of each caption style, landscape and
// 9:16, over a test picture: a page with an emoji, a key word and a long word, and a
// two-line cue (a line over its Hindi translation); plus a contact sheet of all styles and
// one frame of each background kind of a generated video.

#include "GeneratedShots.h"
#include "captions/CaptionRenderer.h"
#include "captions/Emphasis.h"

#include <QDir>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

using namespace kestrova;
using namespace kestrova::captions;

namespace {

QImage backdrop(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(40, 90, 150));
    sky.setColorAt(0.5, QColor(190, 170, 120));
    sky.setColorAt(1, QColor(40, 60, 40));
    painter.fillRect(image.rect(), sky);
    // Bright and dark patches: captions must read over both.
    painter.fillRect(QRect(0, size.height() / 2, size.width() / 3, size.height() / 2),
                     QColor(245, 245, 240));
    painter.fillRect(QRect(2 * size.width() / 3, 0, size.width() / 3, size.height()),
                     QColor(15, 15, 20));
    return image;
}

std::vector<Cue> cues() {
    std::vector<Word> first{Word("Watch", 0.2, 0.5),        Word("this", 0.5, 0.7),
                            Word("money", 0.7, 1.1),        Word("trick🔥", 1.1, 1.5),
                            Word("unbelievably", 1.5, 2.1), Word("quickly!", 2.1, 2.6)};
    std::vector<Cue> list{
        Cue(0.2, 2.6, first),
        Cue(3.0, 5.0, {}, "This changes everything, friends\nयह सब कुछ बदल देता है")};
    // The heuristic picks the key words (and their emoji) without asking a writer.
    return Emphasis::mark(list, Emphasis::Picker::Heuristic, {});
}

QImage frame(CaptionStyle style, QSize size, double t) {
    CaptionLook look = size.height() > size.width() ? CaptionLook::vertical(style) : CaptionLook();
    look.style = style;
    look.emphasis = true;
    const CaptionOverlay overlay(cues(), look, 5);
    const QImage background = backdrop(size);
    return *CaptionRenderer::image(overlay, t, size, &background);
}

QImage pair(CaptionStyle style, QSize size) {
    const QImage a = frame(style, size, 1.3);
    const QImage b = frame(style, size, 4.0);
    QImage out(size.width() * 2 + 10, size.height(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter painter(&out);
    painter.drawImage(0, 0, a);
    painter.drawImage(size.width() + 10, 0, b);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: kestrova_captionshots <folder>\n");
        return 2;
    }
    registerBundled();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const QSize vertical(1080, 1920);
    const QSize landscape(1920, 1080);
    const int columns = 7;
    const QSize tile(270, 480);
    QImage sheet(columns * tile.width(), 4 * tile.height(), QImage::Format_RGB32);
    sheet.fill(Qt::black);
    QPainter sheetPainter(&sheet);
    int index = 0;
    for (const CaptionStyle style : allStyles()) {
        const QString name = QString::fromStdString(rawValue(style));
        pair(style, landscape).save(folder + "/" + name + "-landscape.png");
        pair(style, vertical).save(folder + "/" + name + "-vertical.png");
        const QImage small =
            frame(style, vertical, 1.3).scaled(tile, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QPoint at((index % columns) * tile.width(), (index / columns) * tile.height());
        sheetPainter.drawImage(at, small);
        sheetPainter.setPen(Qt::white);
        sheetPainter.drawText(at + QPoint(8, 18), name);
        ++index;
    }
    sheetPainter.end();
    sheet.save(folder + "/contact-sheet.png");
    writeGeneratedShots(folder);
    return 0;
}
