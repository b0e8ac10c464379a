/*
 * Checks the single-instance guard through real Unix-domain sockets. The first Start of a name
 * listens; later Starts of that name connect, ask the first to raise its window and report
 * AlreadyRunning. init gives each test its own XDG_RUNTIME_DIR and TMPDIR, so socket folders are
 * fresh and the fallback folder lands inside the test's temporary folder. The cases cover stale
 * socket files, a restart after the first instance ends, malformed requests, folder permissions,
 * and the peer-user check, whose negative half needs root to fork a child running as user 65534.
 */
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::SingleInstance;

namespace {

// A random 128-bit suffix keeps each test's name apart from other tests and from anything else
// using the runtime folder.
QString UniqueName() {
    return QStringLiteral("doroz-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

// Only the permission bits are kept; a failed stat gives 0.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// What a crash leaves behind: a bound socket file that nobody listens on any more.
bool LeaveStaleSocket(const QString& name) {
    // Builds the path Start looks at, RuntimeFolder() joined with the name, so the stale file sits
    // exactly where it gets in the way.
    const QByteArray path = QDir(SingleInstance::RuntimeFolder()).filePath(name).toLocal8Bit();
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // sun_path must hold the path plus its terminating zero; a path that does not fit cannot be
    // bound, so the helper reports failure.
    if (size_t(path.size()) >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, path.constData(), path.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind creates the socket file. Closing without listen or unlink leaves a file that nobody
    // accepts on.
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok && QFileInfo::exists(QString::fromLocal8Bit(path));
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void secondStartRaisesTheFirstAndEnds();
    void staleSocketAfterACrashDoesNotBlockTheStart();
    void aStartAfterTheFirstEndedIsFirstAgain();
    void strangersCannotRaiseTheWindow_data();
    void strangersCannotRaiseTheWindow();
    void theSocketLivesInAFolderOnlyTheUserCanEnter();
    void aFolderOthersCanEnterIsNotUsed();
    void onlyAPeerOfThisUserIsTrusted();

  private:
    std::unique_ptr<QTemporaryDir> runtime_, temp_;
    // Read when the test object is built, before any init changes TMPDIR, so every init can
    // restore the outer temporary folder.
    const QByteArray tmpdir_ = qEnvironmentVariableIsSet("TMPDIR") ? qgetenv("TMPDIR") : "/tmp";
};

void SingleInstanceTest::init() {
    // Each test has its own runtime and temporary folders (QTemporaryDir makes them 0700).
    runtime_.reset();
    temp_.reset();
    // TMPDIR goes back to the outer folder before the new folders are made; otherwise they would
    // be made inside the previous test's temporary folder, which the reset above has just deleted.
    qputenv("TMPDIR", tmpdir_);
    runtime_ = std::make_unique<QTemporaryDir>();
    temp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(runtime_->isValid() && temp_->isValid());
    // Set only after both folders exist, so SingleInstance sees them as its runtime and temporary
    // roots.
    qputenv("XDG_RUNTIME_DIR", runtime_->path().toLocal8Bit());
    qputenv("TMPDIR", temp_->path().toLocal8Bit());
}

void SingleInstanceTest::secondStartRaisesTheFirstAndEnds() {
    const QString name = UniqueName();
    SingleInstance first(name);
    // The spy is attached before Start, so no raise request can arrive unseen.
    QSignalSpy raised(&first, &SingleInstance::RaiseRequested);
    QCOMPARE(first.Start(), SingleInstance::Result::First);

    SingleInstance second(name);
    QSignalSpy secondRaised(&second, &SingleInstance::RaiseRequested);
    QCOMPARE(second.Start(), SingleInstance::Result::AlreadyRunning);
    // QTRY is needed because the first instance handles the request in its event loop after
    // second.Start() has returned.
    QTRY_COMPARE(raised.count(), 1);

    SingleInstance third(name);
    QCOMPARE(third.Start(), SingleInstance::Result::AlreadyRunning);
    QTRY_COMPARE(raised.count(), 2);
    // Only the listening instance emits RaiseRequested; an instance that found another running
    // never does.
    QCOMPARE(secondRaised.count(), 0);
}

void SingleInstanceTest::staleSocketAfterACrashDoesNotBlockTheStart() {
    const QString name = UniqueName();
    QVERIFY(LeaveStaleSocket(name));

    SingleInstance first(name);
    QSignalSpy raised(&first, &SingleInstance::RaiseRequested);
    QCOMPARE(first.Start(), SingleInstance::Result::First);
    // And it really listens: the next start finds it.
    SingleInstance second(name);
    QCOMPARE(second.Start(), SingleInstance::Result::AlreadyRunning);
    QTRY_COMPARE(raised.count(), 1);
}

void SingleInstanceTest::aStartAfterTheFirstEndedIsFirstAgain() {
    const QString name = UniqueName();
    {
        // Leaving this scope must free the name, so the next Start listens again instead of
        // meeting a dead socket.
        SingleInstance first(name);
        QCOMPARE(first.Start(), SingleInstance::Result::First);
    }
    SingleInstance next(name);
    QCOMPARE(next.Start(), SingleInstance::Result::First);
}

void SingleInstanceTest::strangersCannotRaiseTheWindow_data() {
    QTest::addColumn<QByteArray>("request");
    // The instance hangs up by itself on a wrong word, a longer word or 4096 bytes with no line
    // end, but waits on a short raise that has no line end yet.
    QTest::addColumn<bool>("hangsUp"); // the instance ends the talk by itself
    QTest::newRow("other word") << QByteArray("hello\n") << true;
    QTest::newRow("prefix") << QByteArray("raisex\n") << true;
    QTest::newRow("flood") << QByteArray(4096, 'r') << true;
    QTest::newRow("no line end") << QByteArray("raise") << false;
}

void SingleInstanceTest::strangersCannotRaiseTheWindow() {
    QFETCH(QByteArray, request);
    QFETCH(bool, hangsUp);
    const QString name = UniqueName();
    SingleInstance first(name);
    QSignalSpy raised(&first, &SingleInstance::RaiseRequested);
    QCOMPARE(first.Start(), SingleInstance::Result::First);

    QLocalSocket stranger;
    stranger.connectToServer(first.SocketPath());
    QVERIFY(stranger.waitForConnected(1000));
    stranger.write(request);
    QVERIFY(stranger.waitForBytesWritten(1000));
    // Only the rows where the instance hangs up are waited on; for the last row this would wait
    // until the timeout.
    if (hangsUp) QTRY_COMPARE(stranger.state(), QLocalSocket::UnconnectedState);
    stranger.disconnectFromServer();
    // A partial or wrong request never raises, even when the client leaves right after it.
    QCOMPARE(raised.count(), 0);

    // A proper request afterwards is still served.
    SingleInstance second(name);
    QCOMPARE(second.Start(), SingleInstance::Result::AlreadyRunning);
    QTRY_COMPARE(raised.count(), 1);
}

void SingleInstanceTest::theSocketLivesInAFolderOnlyTheUserCanEnter() {
    SingleInstance first;
    QCOMPARE(first.Start(), SingleInstance::Result::First);
    // Without a name argument the socket still sits directly in the runtime folder.
    QCOMPARE(QFileInfo(first.SocketPath()).absolutePath(), runtime_->path());
    QCOMPARE(ModeOf(runtime_->path()), mode_t(0700));

    // No runtime folder: one of the user's own in the temporary folder, made 0700.
    qunsetenv("XDG_RUNTIME_DIR");
    SingleInstance second(UniqueName());
    QCOMPARE(second.Start(), SingleInstance::Result::First);
    const QString fallback = QFileInfo(second.SocketPath()).absolutePath();
    QVERIFY(fallback.startsWith(temp_->path()));
    QCOMPARE(ModeOf(fallback), mode_t(0700));
}

void SingleInstanceTest::aFolderOthersCanEnterIsNotUsed() {
    // A runtime folder open to others is passed over for the user's own one.
    QVERIFY(
        QFile::setPermissions(runtime_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ExeOther));
    SingleInstance first(UniqueName());
    QCOMPARE(first.Start(), SingleInstance::Result::First);
    QVERIFY(!first.SocketPath().startsWith(runtime_->path()));

    // A fallback folder someone made in advance and left open is refused outright.
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", (temp_->path() + "/other").toLocal8Bit());
    // The fallback folder is doroz- plus the uid under TMPDIR. Made here in advance with mode
    // 0777, it must make Start fail with an error that names it.
    const QString planted = temp_->path() + "/other/doroz-" + QString::number(::getuid());
    QVERIFY(QDir().mkpath(planted));
    QVERIFY(::chmod(planted.toLocal8Bit().constData(), 0777) == 0);
    SingleInstance second(UniqueName());
    QCOMPARE(second.Start(), SingleInstance::Result::Failed);
    QVERIFY(second.ErrorText().contains(planted));
}

void SingleInstanceTest::onlyAPeerOfThisUserIsTrusted() {
    int pair[2];
    // Both ends of a socketpair belong to this process, so the peer is necessarily this user.
    QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
    QVERIFY(SingleInstance::PeerIsThisUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);

    if (::getuid() != 0) QSKIP("another user's peer needs root to make");
    // A listening socket anyone may reach, and a client that runs as nobody.
    QVERIFY(::chmod(temp_->path().toLocal8Bit().constData(), 0777) == 0);
    const QByteArray path = (temp_->path() + "/open.sock").toLocal8Bit();
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.constData(), size_t(path.size()));
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(::bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
    QVERIFY(::chmod(path.constData(), 0777) == 0);
    QVERIFY(::listen(server, 1) == 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is dropped before the user, since after setuid the child could no longer
        // change it. Exit codes 1 and 2 mark a failed drop and a failed connect, and WEXITSTATUS
        // below checks for neither.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        char byte;
        if (ok) (void)::read(fd, &byte, 1); // until the other side closes
        ::_exit(ok ? 0 : 2);
    }
    // The accepted connection carries the child's credentials, uid 65534, so PeerIsThisUser must
    // answer no.
    const int peer = ::accept(server, nullptr, nullptr);
    QVERIFY(peer >= 0);
    QVERIFY(!SingleInstance::PeerIsThisUser(peer));
    ::close(peer);
    ::close(server);
    int status = 0;
    ::waitpid(child, &status, 0);
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
