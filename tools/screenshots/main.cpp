// Renders every registered scene (or those whose names contain one of the arguments) into
// PNG files under the folder given by --out, and prints that folder. --dark renders them
// under a dark palette.
#include "Scenes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace kestrova::screenshots {

namespace {
// The table is built on the first call, so scenes can be registered during static initialisation,
// whatever order the files are initialised in. As a map it also makes the scenes run in order of
// name.
std::map<std::string, Scene>& scenes() {
    static std::map<std::string, Scene> table;
    return table;
}
} // namespace

// A second scene under the same name replaces the first. The result is always true, which lets the
// call initialise a variable.
bool registerScene(const char* name, Scene scene) {
    scenes()[name] = std::move(scene);
    return true;
}

// "-dark" under the dark palette and "@2x" and so on when the screen is scaled, so the sets
// sit side by side.
QString Context::fileName(const QString& name) {
    QString result = name;
    // Judged from the palette in use, not from --dark, so a dark desktop palette gets the suffix
    // too. The window colour set in main, 0x2b in each channel, has a lightness of 43 and counts
    // as dark.
    if (QApplication::palette().color(QPalette::Window).lightness() < 128) {
        result += QStringLiteral("-dark");
    }
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    if (ratio > 1) {
        // At a ratio of 2 under the dark palette, "video-trim" becomes "video-trim-dark@2x"; at
        // 1.5 the ending is "@1.5x". A ratio of 1 adds nothing.
        result += QStringLiteral("@%1x").arg(ratio);
    }
    return result;
}

void Context::shoot(QWidget& widget, const QString& name, QSize size, int settleMs) {
    widget.resize(size);
    widget.show();
    QElapsedTimer clock;
    clock.start();
    // Events run until the settle time is over, so layouts, timers and results from other threads
    // reach the widget before the picture. With a settle time of 0 the loop is skipped and the
    // widget is grabbed as it stands.
    while (clock.elapsed() < settleMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    const QString file =
        QString::fromStdString((m_folder / (fileName(name).toStdString() + ".png")).string());
    // grab() paints the widget itself into a pixmap, so other windows on the screen don't get into
    // the picture.
    widget.grab().save(file);
    std::printf("  %s\n", qPrintable(file));
}

std::filesystem::path Context::media(const std::string& name,
                                     const std::vector<std::string>& args) {
    const std::filesystem::path file = m_media / name;
    // A file is known by its name alone. Two calls with one name and different arguments both get
    // the first file, and after a change to the arguments the old file has to be deleted from the
    // media folder.
    if (std::filesystem::exists(file)) {
        return file;
    }
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    for (const std::string& arg : args) {
        arguments << QString::fromStdString(arg);
    }
    // The output path comes last, after the caller's arguments, so callers pass inputs and options
    // without a target.
    arguments << QString::fromStdString(file.string());
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    // Blocks for up to 120 seconds without running the GUI's events.
    ffmpeg.waitForFinished(120000);
    return file;
}

bool Context::waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested first, so one that already holds returns true without running any
    // events. A condition that stays false turns the call into a plain pause: a timeout of 1500
    // runs events for about 1.5 seconds and returns false.
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace kestrova::screenshots

int main(int argc, char** argv) {
    using namespace kestrova;
    namespace fs = std::filesystem;
    QString out;
    QStringList filters;
    bool dark = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // As the last argument, --out has no folder after it and falls through to the filters.
        if (arg == QStringLiteral("--out") && i + 1 < argc) {
            out = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QStringLiteral("--dark")) {
            dark = true;
        } else {
            filters << arg;
        }
    }
    if (out.isEmpty()) {
        out = QDir::tempPath() + QStringLiteral("/kestrova-screenshots");
    }
    // A scratch home, so the pictures never show the person's own history or settings.
    const fs::path root = fs::path(out.toStdString());
    // Lies under the output folder, so media files made there are found again by a later run with
    // the same --out.
    const fs::path scratch = root / "scratch";
    for (const char* name : {"home", "config", "data", "Downloads", "media"}) {
        fs::create_directories(scratch / name);
    }
    ::setenv("HOME", (scratch / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    ::setenv("XDG_DOWNLOAD_DIR", (scratch / "Downloads").c_str(), 1);
    ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 0);

    // Created after the variables above are set, so that Qt and the pages look up their folders in
    // the scratch home. QT_MEDIA_BACKEND is the one variable that keeps a value already set by the
    // caller.
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Inter"), 10));
    if (dark) {
        // A dark desktop theme: text fields darker than the window, as most dark themes have.
        QApplication::setStyle(QStringLiteral("Fusion"));
        QPalette palette;
        const QColor window(0x2b, 0x2b, 0x2b);
        const QColor text(0xe8, 0xe8, 0xe8);
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Base, QColor(0x1f, 0x1f, 0x1f));
        palette.setColor(QPalette::AlternateBase, window);
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::ToolTipBase, window);
        palette.setColor(QPalette::ToolTipText, text);
        palette.setColor(QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
        palette.setColor(QPalette::HighlightedText, Qt::white);
        palette.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
        // The calls above without a group set the colour for the disabled group too, so these
        // three have to come after them.
        palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
        palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
        QApplication::setPalette(palette);
    }
    std::printf("%s\n", qPrintable(out));
    for (auto& [name, scene] : screenshots::scenes()) {
        // Without filters each scene runs. Otherwise one matching filter is enough, anywhere in
        // the name and with case counting: "video" picks video-trim and also ai-reel's neighbour
        // ai-text-to-video.
        bool wanted = filters.isEmpty();
        for (const QString& filter : filters) {
            wanted = wanted || QString::fromStdString(name).contains(filter);
        }
        if (!wanted) {
            continue;
        }
        // Each scene gets a store of its own with its own history file, such as
        // video-trim-history.json, so files and jobs left in one scene's sessions don't show in
        // the next. The media folder is shared. The store is declared before the context that uses
        // it and so outlives it.
        AppStore store(scratch / "data" / (name + "-history.json"));
        screenshots::Context context(store, root, scratch / "media");
        scene(context);
    }
    return 0;
}
