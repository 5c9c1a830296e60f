#pragma once
// Shared steps of the window benchmark drivers: a scratch home, so the person's data and
// settings are never read, paint watching and typing.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdlib>

namespace kestrova::bench {

// Points HOME and the XDG folders into `scratch` and picks the offscreen platform and the
// program's media backend unless given. Before the QApplication is made.
inline void useScratchHome(const QTemporaryDir& scratch) {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = scratch.path() + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ::setenv(name, folder.toLocal8Bit().constData(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 0);
}

// Notes paint events of the widgets it watches.
class PaintWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        painted = painted || event->type() == QEvent::Paint;
        return false;
    }
    bool painted = false;
};

// One key pressed and released on `target`; a null character types no text.
inline void type(QWidget* target, QChar c, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, c.isNull() ? QString() : QString(c));
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, c.isNull() ? QString() : QString(c));
    QApplication::sendEvent(target, &up);
}

} // namespace kestrova::bench
