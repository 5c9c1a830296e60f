#pragma once
// One window per user: the first launch listens on a local socket in the user's runtime
// folder (owner-only); a later launch hands its request to it and ends. GUI thread only.

#include "ShellModel.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;

namespace kestrova::app {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const LaunchRequest&)>;
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // "<runtime folder>/kestrova.socket"; empty when the system has no runtime folder.
    static QString defaultSocket();
    // Gives `request` to the window listening on `socket`; false when none answers.
    static bool handOver(const QString& socket, const LaunchRequest& request);
    // Listens on `socket` (a stale socket of an ended process is replaced) and calls
    // `handler` with each request that arrives. False when it cannot listen.
    bool listen(const QString& socket, Handler handler);

    static QByteArray encode(const LaunchRequest& request);
    // None when the message is not one this program writes.
    static std::optional<LaunchRequest> decode(const QByteArray& message);

private:
    QLocalServer* m_server = nullptr;
    Handler m_handler;
};

} // namespace kestrova::app
