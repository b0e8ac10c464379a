#pragma once
// One running configurator per user. The first start listens on a local socket in the
// user's runtime folder ($XDG_RUNTIME_DIR, or a folder of the user's own in the temporary
// folder; either must be the user's and closed to others); a later start connects to it,
// asks it to raise its window and ends. Both sides check that the other end is the same
// user before trusting it.

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace platform {

class SingleInstance final : public QObject {
    Q_OBJECT
  public:
    enum class Result {
        First,          // this process is the instance; keep the object alive while it runs
        AlreadyRunning, // another instance runs and was asked to raise itself
        Failed,         // neither listening nor reaching the other instance worked
    };

    // `name` is the socket's file name inside the runtime folder; tests pass their own.
    explicit SingleInstance(QString name = DefaultName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    Result Start();
    QString ErrorText() const { return error_; }
    QString Name() const { return name_; }
    // The socket's full path (empty when no private runtime folder could be had).
    QString SocketPath() const { return path_; }

    static QString DefaultName();
    // $XDG_RUNTIME_DIR when it is a folder of this user closed to others, else
    // <temp>/doroz-UID made so; empty with `error` when neither can be had.
    static QString RuntimeFolder(QString* error = nullptr);
    // Whether the peer of a connected local socket runs as this user (SO_PEERCRED).
    static bool PeerIsThisUser(qintptr socketDescriptor);

  signals:
    // A later start asked for the window; connect it to the main window (queued).
    void RaiseRequested();

  private:
    bool AskRunningInstance();
    void OnNewConnection();
    void OnRequest(QLocalSocket* socket);

    QString name_;
    QString path_;
    QString error_;
    QLocalServer* server_ = nullptr;
};

} // namespace platform
