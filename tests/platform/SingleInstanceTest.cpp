#include "platform/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using platform::SingleInstance;

namespace {

QString UniqueName() {
    return QStringLiteral("doroz-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

// What a crash leaves behind: a bound socket file that nobody listens on any more.
bool LeaveStaleSocket(const QString& name) {
    const QByteArray path = QDir(QDir::tempPath()).filePath(name).toLocal8Bit();
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, path.constData(), path.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok && QFileInfo::exists(QString::fromLocal8Bit(path));
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

  private slots:
    void secondStartRaisesTheFirstAndEnds();
    void staleSocketAfterACrashDoesNotBlockTheStart();
    void aStartAfterTheFirstEndedIsFirstAgain();
    void strangersCannotRaiseTheWindow_data();
    void strangersCannotRaiseTheWindow();
    void defaultNameIsPerUser();
};

void SingleInstanceTest::secondStartRaisesTheFirstAndEnds() {
    const QString name = UniqueName();
    SingleInstance first(name);
    QSignalSpy raised(&first, &SingleInstance::RaiseRequested);
    QCOMPARE(first.Start(), SingleInstance::Result::First);

    SingleInstance second(name);
    QSignalSpy secondRaised(&second, &SingleInstance::RaiseRequested);
    QCOMPARE(second.Start(), SingleInstance::Result::AlreadyRunning);
    QTRY_COMPARE(raised.count(), 1);

    SingleInstance third(name);
    QCOMPARE(third.Start(), SingleInstance::Result::AlreadyRunning);
    QTRY_COMPARE(raised.count(), 2);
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
        SingleInstance first(name);
        QCOMPARE(first.Start(), SingleInstance::Result::First);
    }
    SingleInstance next(name);
    QCOMPARE(next.Start(), SingleInstance::Result::First);
}

void SingleInstanceTest::strangersCannotRaiseTheWindow_data() {
    QTest::addColumn<QByteArray>("request");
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
    stranger.connectToServer(name);
    QVERIFY(stranger.waitForConnected(1000));
    stranger.write(request);
    QVERIFY(stranger.waitForBytesWritten(1000));
    if (hangsUp) QTRY_COMPARE(stranger.state(), QLocalSocket::UnconnectedState);
    stranger.disconnectFromServer();
    QCOMPARE(raised.count(), 0);

    // A proper request afterwards is still served.
    SingleInstance second(name);
    QCOMPARE(second.Start(), SingleInstance::Result::AlreadyRunning);
    QTRY_COMPARE(raised.count(), 1);
}

void SingleInstanceTest::defaultNameIsPerUser() {
    const QString name = SingleInstance::DefaultName();
    QVERIFY(name.startsWith("Norvane_Ririvu_Doroz_V1.01-"));
    QVERIFY(name.endsWith(QString::number(::getuid())));
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
