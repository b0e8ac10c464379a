// The application shell: message delivery across threads, the main window's frame and key
// filter, the remembered language, the start screen's hand-over and the bounded stop.
#include "UiTestKit.h"

#include "platform/LanguageStore.h"
#include "ui/app/ScreenTarget.h"
#include "ui/app/StartScreen.h"
#include "ui/screens/lamp/LampListScreen.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// Counts the keys that reach it.
class KeyProbe : public QLineEdit {
  public:
    // The Control key's own press is not counted, so each Ctrl+key combination counts as one
    // press.
    int presses = 0;

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() != Qt::Key_Control) ++presses;
        e->accept();
    }
    // Returning false stops Tab from moving focus, so a plain Tab reaches keyPressEvent and is
    // counted.
    bool focusNextPrevChild(bool) override { return false; }
};

} // namespace

class ShellTest : public QObject {
    Q_OBJECT
  private slots:
    // HandleMessage on another thread blocks until this thread's event loop runs the handler,
    // whose result is 2000 + 20 + 5 = 2025.
    void messagesFromAnotherThreadRunOnTheScreensThread() {
        QObject context;
        std::atomic<QThread*> ranOn{nullptr};
        ScreenTarget target(&context, [&](uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t {
            ranOn = QThread::currentThread();
            return static_cast<intptr_t>(msg + w + static_cast<uintptr_t>(l));
        });
        std::atomic<intptr_t> result{-1};
        std::thread sender([&] { result = target.HandleMessage(2000, 20, 5); });
        // The sender waits until this thread's event loop runs the handler.
        QTRY_COMPARE(result.load(), intptr_t(2025));
        sender.join();
        // The handler ran on the context's thread, not on the sender's.
        QCOMPARE(ranOn.load(), QThread::currentThread());

        // On the context's own thread the call runs at once instead of deadlocking.
        ranOn = nullptr;
        // On the context's own thread the handler runs directly and gives 1 + 1 + 1 = 3.
        QCOMPARE(target.HandleMessage(1, 1, 1), intptr_t(3));
        QCOMPARE(ranOn.load(), QThread::currentThread());
    }

    // With the context already deleted, HandleMessage returns 0 at once and the handler never
    // runs, so join does not wait on the event loop.
    void messagesToADestroyedScreenAreNotHandled() {
        auto* context = new QObject;
        bool ran = false;
        ScreenTarget target(context, [&](uint32_t, uintptr_t, intptr_t) -> intptr_t {
            ran = true;
            return 1;
        });
        delete context;
        std::atomic<intptr_t> result{-1};
        std::thread sender([&] { result = target.HandleMessage(2225, 0, 0); });
        sender.join();
        QCOMPARE(result.load(), intptr_t(0));
        QVERIFY(!ran);
    }

    // Centred on its screen; where the screen is too small (125 % on a 768-pixel screen) the
    // window shrinks to it and the unchanged frame scrolls.
    void windowIsCentredAndFitsSmallScreens_data() {
        // The window keeps 989 × 707 where there is room and shrinks to the available width, and
        // to the height less 32. For example, 590 − 32 = 558 and 600 − 32 = 568.
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("size");
        QTest::newRow("large") << QRect(0, 0, 1920, 1050) << QSize(989, 707);
        QTest::newRow("offset desktop") << QRect(1920, 40, 1280, 984) << QSize(989, 707);
        QTest::newRow("768 at 125 %") << QRect(0, 0, 1093, 590) << QSize(989, 558);
        QTest::newRow("narrow") << QRect(0, 0, 800, 600) << QSize(800, 568);
    }
    void windowIsCentredAndFitsSmallScreens() {
        QFETCH(QRect, available);
        QFETCH(QSize, size);
        auto main = uitest::MakeMain(nullptr, nullptr);
        // The 32 passed here is taken off the vertical space when centring. On the large row, y =
        // (1050 − 707 − 32) / 2 = 155.
        main->PlaceOn(available, 32);
        QCOMPARE(main->size(), size);
        // A tolerance of 1 pixel covers the rounding when the spare space is odd.
        QVERIFY(qAbs(main->x() - (available.left() + (available.width() - size.width()) / 2)) <= 1);
        QVERIFY(qAbs(main->y() -
                     (available.top() + (available.height() - size.height() - 32) / 2)) <= 1);
        // The screen inside keeps 981 × 673 even when the window has shrunk.
        QCOMPARE(main->CurrentScreen()->size(), QSize(981, 673));
    }

    void frameHasItsFixedSizeAndCtrlTabIsSwallowed() {
        auto main = uitest::MakeMain(nullptr, nullptr);
        QCOMPARE(main->size(), QSize(989, 707));
        // Equal minimum and maximum sizes make the window ignore the resize below.
        QCOMPARE(main->minimumSize(), main->maximumSize());
        main->resize(1200, 900);
        QCOMPARE(main->size(), QSize(989, 707));
        QVERIFY(main->CurrentScreen() == main->startScreen);

        KeyProbe probe;
        // The probe is not inside the window, yet Ctrl+Tab and Ctrl+F6 never reach it while the
        // main window exists; the same keys without Ctrl do reach it.
        QTest::keyClick(&probe, Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(&probe, Qt::Key_F6, Qt::ControlModifier);
        QCOMPARE(probe.presses, 0);
        QTest::keyClick(&probe, Qt::Key_Tab);
        QTest::keyClick(&probe, Qt::Key_F6);
        QTest::keyClick(&probe, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(probe.presses, 3);
    }

    // Only 1049 gives index 0; 1033, zero, no file at all and text that is not a number all give
    // index 1.
    void languageComesFromTheStore_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("index");
        QTest::newRow("Russian") << "1049" << 0;
        QTest::newRow("English") << "1033" << 1;
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("missing") << "" << 1;
        QTest::newRow("not a number") << "ru" << 1;
    }
    void languageComesFromTheStore() {
        QFETCH(QString, stored);
        QFETCH(int, index);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("lang.ini"));
        // The "missing" row writes no file, so the store reads a file that does not exist.
        if (!stored.isEmpty()) {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Language=" + stored.toUtf8() + "\n");
        }
        platform::LanguageStore store(ini);
        auto main = uitest::MakeMain(nullptr, nullptr, &store);
        QCOMPARE(main->LanguageIndex, index);
    }

    void startScreenWithoutTransceiverHandsOverToTheList() {
        QTemporaryDir dir;
        platform::LanguageStore store(dir.filePath(QStringLiteral("lang.ini")));
        // The stored 1049 selects language 0, so the texts below are compared with index 0.
        QVERIFY(store.SetLangKey(1049));
        auto main = uitest::MakeMain(nullptr, nullptr, &store);
        StartScreen* start = main->startScreen;
        QVERIFY(start);
        // The timer is stopped so that the test can drive each tick by hand.
        start->operateTimer.stop();
        QVERIFY(start->versionLabel->text().startsWith(QStringLiteral("ver.")));
        QVERIFY(!start->copyrightLabel->text().isEmpty());

        for (int i = 0; i < 99; ++i)
            start->onOperateTimer();
        QCOMPARE(start->progressBar->value(), 99);
        QCOMPARE(start->statusLabel->text(), StartScreen::Text(0, 1));
        QVERIFY(main->lampListScreen); // created while the progress runs
        QVERIFY(main->CurrentScreen() == start);

        uitest::Shown shown;
        // The 100th tick blocks in a message dialog, so the confirm has to be armed before it.
        uitest::ConfirmNext(&shown);
        start->onOperateTimer();
        QCOMPARE(shown.title, MessageDialog::Text(0, 1));
        QCOMPARE(shown.text, StartScreen::Text(0, 0).replace("\r\n", "\n"));
        QVERIFY(main->CurrentScreen() == main->lampListScreen);
        // After the hand-over the start screen pointer is null. With no transport, the list screen
        // shows its no-transceiver label.
        QVERIFY(main->startScreen == nullptr);
        QVERIFY(!main->lampListScreen->noTransceiverLabel->isHidden());
    }

    void closingStopsTheWorker() {
        auto main = uitest::MakeMain(nullptr, nullptr);
        QVERIFY(main->WorkerRunning());
        main->show();
        // close must stop the worker before it returns, since the check comes straight after.
        QVERIFY(main->close());
        QVERIFY(!main->WorkerRunning());
    }
};

QTEST_MAIN(ShellTest)
#include "ShellTest.moc"
