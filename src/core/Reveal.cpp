/*
 * Turns the paths into file URIs and asks the file manager on the session bus to show them.
 * Without a bus, or without a normal reply, xdg-open gets a folder instead.
 */
#include "Reveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace kestrova::Reveal {

void showInFileManager(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) {
        return;
    }
    QStringList uris;
    for (const auto& file : files) {
        uris << QUrl::fromLocalFile(QString::fromStdString(file.string())).toString();
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems");
        call << uris << QString();
        // Blocks the calling thread for up to 3 seconds; an error or timeout falls through to the
        // folder.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            return;
        }
    }
    // Only the first file's folder opens, even when the list spans several.
    const QString folder = QString::fromStdString(files.front().parent_path().string());
    QProcess::startDetached("xdg-open", {folder});
}

} // namespace kestrova::Reveal
