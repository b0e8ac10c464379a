#include "platform/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

constexpr int WaitMs = 1000;
constexpr char RaiseRequest[] = "raise\n";
constexpr qint64 MaxRequest = 64; // anything longer is not ours

#ifdef Q_OS_UNIX
// A real folder (not a link), owned by this user, that nobody else may enter.
bool IsPrivateFolder(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}
#endif

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::DefaultName() {
    // The folder is the user's own already; the name is fixed.
    return QStringLiteral("Norvane_Ririvu_Doroz_V1.01");
}

QString SingleInstance::RuntimeFolder(QString* error) {
#ifdef Q_OS_UNIX
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && IsPrivateFolder(runtime)) return QString::fromLocal8Bit(runtime);
    const QString fallback =
        QDir(QDir::tempPath()).filePath(QStringLiteral("doroz-%1").arg(::getuid()));
    const QByteArray local = fallback.toLocal8Bit();
    if (::mkdir(local.constData(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = QStringLiteral("cannot make the folder %1").arg(fallback);
        return {};
    }
    // One made in advance by someone else, or opened up, is not used.
    if (!IsPrivateFolder(local)) {
        if (error)
            *error = QStringLiteral("%1 is not a folder of this user closed to others (mode 700)")
                         .arg(fallback);
        return {};
    }
    return fallback;
#else
    Q_UNUSED(error);
    return QDir::tempPath();
#endif
}

bool SingleInstance::PeerIsThisUser(qintptr socketDescriptor) {
#ifdef Q_OS_LINUX
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) !=
            0 ||
        size != sizeof peer)
        return false;
    return peer.uid == ::getuid();
#else
    Q_UNUSED(socketDescriptor);
    return true; // the socket's folder is the user's own
#endif
}

SingleInstance::Result SingleInstance::Start() {
    const QString folder = RuntimeFolder(&error_);
    if (folder.isEmpty()) return Result::Failed;
    path_ = QDir(folder).filePath(name_);

    // Two starts at the same moment must not both decide the socket is stale and remove
    // each other's; the lock makes "ask, else listen" one step. A lock left by a crash
    // is taken over by QLockFile, and a start that cannot get it goes ahead anyway.
    QLockFile guard(path_ + QStringLiteral(".lock"));
    guard.tryLock(3 * WaitMs);

    if (AskRunningInstance()) return Result::AlreadyRunning;

    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    if (server_->listen(path_)) return Result::First;

    // Nobody of ours answered, so a socket that is still there was left by a crash.
    if (server_->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(path_);
        if (server_->listen(path_)) return Result::First;
    }
    error_ = server_->errorString();
    delete server_;
    server_ = nullptr;
    return Result::Failed;
}

bool SingleInstance::AskRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(WaitMs)) return false;
    // Whoever listens there must be this user, or it could swallow every start.
    if (!PeerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    socket.write(RaiseRequest);
    socket.waitForBytesWritten(WaitMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(WaitMs);
    return true;
}

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnRequest(socket); });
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
