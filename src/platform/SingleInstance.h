#pragma once
// One running configurator per user. The first start listens on a local socket; a later
// start connects to it, asks it to raise its window and ends.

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

    // `name` defaults to the per-user name; tests pass their own.
    explicit SingleInstance(QString name = DefaultName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    Result Start();
    QString ErrorText() const { return error_; }
    QString Name() const { return name_; }

    static QString DefaultName();

  signals:
    // A later start asked for the window; connect it to the main window (queued).
    void RaiseRequested();

  private:
    bool AskRunningInstance();
    void OnNewConnection();
    void OnRequest(QLocalSocket* socket);

    QString name_;
    QString error_;
    QLocalServer* server_ = nullptr;
};

} // namespace platform
