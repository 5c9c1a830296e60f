#pragma once
// The window drivers run in a scratch home, so the person's settings and data are never read.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

namespace kestrova::bench {

// Points HOME and the XDG folders into `scratch` and picks the offscreen platform unless
// another is set. Call before the application is made.
inline void useScratchHome(const QTemporaryDir& scratch) {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = scratch.path() + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ::setenv(name, folder.toLocal8Bit().constData(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

} // namespace kestrova::bench
