#pragma once
// A second start on a directory where the program runs already brings the
// running program's window forward instead of starting again: it calls the
// running program on a local socket named after the directory, in the
// user's own runtime directory. The running program answers once its window
// has come forward.

#include "text/narrow_text.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace zenvik {

// The socket's path for a program directory (narrow, ending in "/").
QString instanceCallPath(const Text& baseDirectory);

// Taken by the program that holds the directory's InstanceLock, and only by
// it: a socket file left at the path by a program that was killed is
// removed first.
class InstanceCallListener : public QObject {
    Q_OBJECT
public:
    explicit InstanceCallListener(const QString& path, QObject* parent = nullptr);

    bool listening() const { return server_.isListening(); }

signals:
    void called();

private:
    void answer();

    QLocalServer server_;
};

// Calls the program listening at the path, trying for up to `patience`
// milliseconds while that program may still be starting or busy. True when
// it answered. It answers on its event loop, so the call must not come
// from the listener's own thread.
bool callRunningInstance(const QString& path, int patience);

}  // namespace zenvik
