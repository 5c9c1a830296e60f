/*
 * Carries a launch request from one process to another over a local socket. The sender encodes the
 * request, writes it and disconnects; the listener gathers bytes until that disconnect, decodes
 * them and calls the handler. The message has no length field, so the closed connection marks its
 * end. handOver must be tried before listen, because listen removes a socket file that stands in
 * its way.
 */
#include "SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace kestrova::app {

namespace {

// Applies to each wait by itself: handOver waits for connecting, writing and disconnecting in
// turn, so it can block for about three times this long.
constexpr int kTimeoutMs = 3000;
// Each entry is "<kind>:<text>" ending in NUL, the one byte no path can hold.
constexpr char kSeparator = '\0';

QByteArray entry(const char* kind, const std::filesystem::path& path) {
    // For example, kind "file" and path /tmp/a.mp4 give "file:/tmp/a.mp4" and a closing NUL.
    return QByteArray(kind) + ':' + QByteArray::fromStdString(path.string()) + kSeparator;
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() {
    if (m_server) {
        m_server->close(); // removes the socket file
    }
}

QString SingleInstance::defaultSocket() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/kestrova.socket");
}

QByteArray SingleInstance::encode(const LaunchRequest& request) {
    QByteArray message;
    if (request.tool) {
        message +=
            "tool:" + QByteArray::fromStdString(std::string(ToolIDs::rawValue(*request.tool))) +
            kSeparator;
    }
    for (const auto& file : request.toolFiles) {
        message += entry("toolFile", file);
    }
    for (const auto& file : request.files) {
        message += entry("file", file);
    }
    return message;
}

std::optional<LaunchRequest> SingleInstance::decode(const QByteArray& message) {
    LaunchRequest request;
    if (message.isEmpty()) {
        return request;
    }
    if (!message.endsWith(kSeparator)) {
        return std::nullopt;
    }
    // chopped(1) drops the last NUL; otherwise split would yield an empty final part, and the
    // whole message would be refused.
    for (const QByteArray& part : message.chopped(1).split(kSeparator)) {
        // The first colon ends the kind, so colons in a path survive: "file:/tmp/a:b" gives "file"
        // and "/tmp/a:b". No colon (-1) and an empty kind (0) are both refused.
        const qsizetype colon = part.indexOf(':');
        if (colon <= 0) {
            return std::nullopt;
        }
        const QByteArray kind = part.left(colon);
        const std::string text = part.mid(colon + 1).toStdString();
        if (kind == "tool") {
            request.tool = ToolIDs::fromRawValue(text);
            if (!request.tool) {
                return std::nullopt;
            }
        } else if (kind == "toolFile" || kind == "file") {
            const std::filesystem::path path(text);
            // Only absolute paths: the receiver's folder is not the sender's.
            if (!path.is_absolute()) {
                return std::nullopt;
            }
            (kind == "file" ? request.files : request.toolFiles).push_back(path);
        } else {
            return std::nullopt;
        }
    }
    return request;
}

bool SingleInstance::handOver(const QString& socket, const LaunchRequest& request) {
    if (socket.isEmpty()) {
        return false;
    }
    QLocalSocket client;
    client.connectToServer(socket);
    if (!client.waitForConnected(kTimeoutMs)) {
        return false;
    }
    client.write(encode(request));
    if (!client.waitForBytesWritten(kTimeoutMs)) {
        return false;
    }
    client.disconnectFromServer();
    if (client.state() != QLocalSocket::UnconnectedState) {
        client.waitForDisconnected(kTimeoutMs);
    }
    return true;
}

bool SingleInstance::listen(const QString& socket, Handler handler) {
    if (socket.isEmpty()) {
        return false;
    }
    m_handler = std::move(handler);
    m_server = new QLocalServer(this);
    // Must come before listen, which creates the socket with these access rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socket)) {
        // Nobody answered on it (the caller tried), so the file is left from an ended run.
        QLocalServer::removeServer(socket);
        if (!m_server->listen(socket)) {
            return false;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // Several connections may be waiting when the signal arrives, so take them until none is
        // left.
        while (QLocalSocket* client = m_server->nextPendingConnection()) {
            auto* buffer = new QByteArray();
            connect(client, &QLocalSocket::readyRead, client,
                    [client, buffer] { *buffer += client->readAll(); });
            connect(client, &QLocalSocket::disconnected, this, [this, client, buffer] {
                *buffer += client->readAll();
                // A message that does not decode is dropped without calling the handler; the
                // buffer and the socket are released either way.
                if (auto request = decode(*buffer); request && m_handler) {
                    m_handler(*request);
                }
                delete buffer;
                client->deleteLater();
            });
        }
    });
    return true;
}

} // namespace kestrova::app
