#include "platform/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace platform {

namespace {

constexpr int WaitMs = 1000;
constexpr char RaiseRequest[] = "raise\n";
constexpr qint64 MaxRequest = 64; // anything longer is not ours

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::DefaultName() {
    // The socket lives in a directory shared by all users, so the name carries the user.
    QString user;
#ifdef Q_OS_UNIX
    user = QString::number(::getuid());
#else
    user = qEnvironmentVariable("USERNAME");
#endif
    return QStringLiteral("Norvane_Ririvu_Doroz_V1.01-") + user;
}

SingleInstance::Result SingleInstance::Start() {
    // Two starts at the same moment must not both decide the socket is stale and remove
    // each other's; the lock makes "ask, else listen" one step. A lock left by a crash
    // is taken over by QLockFile, and a start that cannot get it goes ahead anyway.
    QLockFile guard(QDir(QDir::tempPath()).filePath(name_ + QStringLiteral(".lock")));
    guard.tryLock(3 * WaitMs);

    if (AskRunningInstance()) return Result::AlreadyRunning;

    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    if (server_->listen(name_)) return Result::First;

    // Nobody answered, so a socket that is still there was left by a crash.
    if (server_->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(name_);
        if (server_->listen(name_)) return Result::First;
    }
    error_ = server_->errorString();
    delete server_;
    server_ = nullptr;
    return Result::Failed;
}

bool SingleInstance::AskRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(WaitMs)) return false;
    socket.write(RaiseRequest);
    socket.waitForBytesWritten(WaitMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(WaitMs);
    return true;
}

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0) OnRequest(socket);
    }
}

void SingleInstance::OnRequest(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > MaxRequest) socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(MaxRequest);
    socket->disconnectFromServer();
    if (line == RaiseRequest) emit RaiseRequested();
}

} // namespace platform
