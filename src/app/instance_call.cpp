#include "app/instance_call.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <vector>

namespace zenvik {

QString instanceCallPath(const Text& baseDirectory) {
    // A digest, since the directory's own name may be longer than a
    // socket's path may be.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(baseDirectory.data(), static_cast<qsizetype>(baseDirectory.size())), QCryptographicHash::Sha256);
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/zenvik-") +
           QString::fromLatin1(digest.toHex().left(32)) + QStringLiteral(".sock");
}

InstanceCallListener::InstanceCallListener(const QString& path, QObject* parent) : QObject(parent) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    connect(&server_, &QLocalServer::newConnection, this, &InstanceCallListener::answer);
    server_.listen(path);
}

void InstanceCallListener::answer() {
    std::vector<QLocalSocket*> callers;
    while (QLocalSocket* caller = server_.nextPendingConnection()) callers.push_back(caller);
    if (callers.empty()) return;
    emit called();
    // Answered once the window has come forward: the caller learns that
    // this program is alive, not merely that its socket is there.
    for (QLocalSocket* caller : callers) {
        connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
        caller->write("1", 1);
        caller->disconnectFromServer();
    }
}

bool callRunningInstance(const QString& path, int patience) {
    const QDeadlineTimer deadline(patience);
    const auto remaining = [&deadline] { return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)); };
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(remaining())) {
            // A program that hangs still has its socket take connections;
            // only its answer says that it took the call.
            return socket.waitForReadyRead(remaining()) && socket.bytesAvailable() > 0;
        }
        if (deadline.hasExpired()) return false;
        QThread::msleep(100);
    }
}

}  // namespace zenvik
