// The lamp list screen fed with search replies as the worker delivers them: what is drawn
// (pictures, buttons, state texts in both languages), that new rows are painted while the
// list is on screen, the mouse and keyboard paths to a connection, and the results.
// Where rows go and how they age is LampRowsTest's.
#include "../shell/UiTestKit.h"

#include "platform/LanguageStore.h"
#include "ui/screens/lamp/LampInfoScreen.h"
#include "ui/screens/lamp/LampListScreen.h"
#include "ui/widgets/ScrolledGrid.h"

#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <cstring>

namespace {

using Reply = std::array<uint8_t, 32>;

// A search reply: address 0x10 0x00 0x00 0x00 n, status byte, model and description.
Reply MakeReply(uint8_t n, uint8_t status = 0, const char* model = "VLM-2256",
                const char* description = "Street 1") {
    Reply r{};
    r[0] = 0x10;
    r[4] = n;
    r[5] = status;
    std::memcpy(r.data() + 6, model, std::min<size_t>(std::strlen(model), 8));
    std::memcpy(r.data() + 14, description, std::min<size_t>(std::strlen(description), 18));
    return r;
}

} // namespace

class LampListTest : public QObject {
    Q_OBJECT
    std::unique_ptr<MainWindow> main;
    LampListScreen* list = nullptr;

    intptr_t Send(const Reply& r, intptr_t length = 32) {
        return list->SendMessage(MsgSearchReply, reinterpret_cast<uintptr_t>(r.data()), length);
    }
    QRect CellRect(int row, int col) const {
        return list->table->visualRect(list->table->model()->index(row, col));
    }
    // A cell as the table paints it now, without its grid lines.
    QImage Painted(int row, int col) const {
        return list->table->grab().toImage().copy(CellRect(row, col).adjusted(0, 0, -1, -1));
    }
    // A cell as it is on the screen: what the window last painted, not a fresh drawing.
    QImage OnScreen(int row, int col) const {
        QWidget* vp = list->table->viewport();
        const QRect r = CellRect(row, col).adjusted(0, 0, -1, -1);
        const QPoint at = vp->mapTo(main.get(), r.topLeft());
        const QPixmap window = main->windowHandle()->screen()->grabWindow(main->winId());
        const qreal dpr = window.devicePixelRatio();
        return window.toImage().copy(QRect(at * dpr, r.size() * dpr));
    }
    static bool Plain(const QImage& img) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != img.pixel(0, 0)) return false;
        return true;
    }

  private slots:
    void init() {
        main = uitest::MakeMain(nullptr, nullptr);
        main->startScreen->operateTimer.stop();
        list = new LampListScreen(*main);
        main->lampListScreen = list;
        main->ShowScreen(list);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    }
    void cleanup() {
        main.reset();
        list = nullptr;
    }

    void malformedRepliesAreRefused() {
        const Reply r = MakeReply(1);
        QCOMPARE(Send(r, 31), intptr_t(0));
        QCOMPARE(list->SendMessage(MsgSearchReply, 0, 32), intptr_t(0));
        QCOMPARE(list->rows().LampCount(), 0);
    }

    // A lamp that turns up while the list is on screen gets its Connect button painted at
    // once, as a lamp listed before the list was drawn does.
    void aLampAppearingOnScreenGetsItsButtonPainted() {
        main->StopWorker(); // a running worker without a transceiver would empty the list
        Send(MakeReply(1));
        QTRY_VERIFY(!Plain(OnScreen(0, LampListScreen::ConnectColumn)));
        const QImage first = OnScreen(0, LampListScreen::ConnectColumn);
        Send(MakeReply(2));
        Send(MakeReply(3));
        // Row 2 has the white ground of row 0: the same button must be there.
        QTRY_COMPARE(OnScreen(2, LampListScreen::ConnectColumn), first);
        // And it goes again with its lamp.
        for (int i = 0; i <= LampRows::AgeOnAnswer; ++i) {
            Send(MakeReply(1));
            Send(MakeReply(2));
            list->SendMessage(MsgSearchCycle);
        }
        QTRY_VERIFY(Plain(OnScreen(2, LampListScreen::ConnectColumn)));
    }

    void losingTheTransceiverEmptiesTheList() {
        for (uint8_t n = 1; n <= 23; ++n)
            Send(MakeReply(n));
        QTRY_VERIFY(list->grid->scrollBar()->isVisible());
        QCOMPARE(list->SendMessage(MsgTransceiverLost), intptr_t(1));
        QCOMPARE(list->table->rowCount(), LampRows::MinRows);
        QCOMPARE(list->rows().LampCount(), 0);
        QVERIFY(!list->noTransceiverLabel->isHidden());
        QVERIFY(list->countLabel->isHidden());
        list->SendMessage(MsgTransceiverFound);
        QVERIFY(list->noTransceiverLabel->isHidden());
    }

    void stateTextFollowsCodeAndLanguage_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("entry"); // -1: no text
        QTest::newRow("normal") << 0 << 0;
        QTest::newRow("failure") << 60 << 1;
        QTest::newRow("maintenance") << 61 << 2;
        QTest::newRow("other") << 5 << -1;
    }
    void stateTextFollowsCodeAndLanguage() {
        QFETCH(int, code);
        QFETCH(int, entry);
        for (int lang : {0, 1})
            QCOMPARE(LampListScreen::StateText(lang, code),
                     entry < 0 ? QString() : LampListScreen::Text(lang, entry));
        QTemporaryDir dir;
        platform::LanguageStore store(dir.filePath("l.ini"));
        main = uitest::MakeMain(nullptr, nullptr, &store);
        main->startScreen->operateTimer.stop();
        list = new LampListScreen(*main);
        main->ShowScreen(list);
        main->StopWorker();
        Send(MakeReply(1, static_cast<uint8_t>(code)));
        const QImage english = Painted(0, LampListScreen::StateTextColumn);
        QCOMPARE(Plain(english), entry < 0);
        QCOMPARE(list->headers[3]->text(), QString("Serial #"));

        QTest::mouseClick(list->languageButton, Qt::LeftButton);
        QCOMPARE(main->LanguageIndex, 0);
        QCOMPARE(store.ReadLangKey(), 1049);
        QCOMPARE(Painted(0, LampListScreen::StateTextColumn) == english, entry < 0);
        QCOMPARE(list->headers[3]->text(), QString::fromUtf8("Серийный №"));
        QCOMPARE(list->rows().LampCount(), 1); // rows kept
        QTest::mouseClick(list->languageButton, Qt::LeftButton);
        QCOMPARE(store.ReadLangKey(), 1033);
    }

    // Each picture column shows the picture of its value; a free row and an unknown state
    // code show nothing, and the connect button follows the language.
    void pictureColumnsFollowTheirValues() {
        main->StopWorker();
        Send(MakeReply(1, 0));                // row 0: free, working, no PIN
        Send(MakeReply(2, 5));                // row 1: unknown state code
        Send(MakeReply(3, 0x80 | 0x40 | 61)); // row 2: busy, PIN, maintenance
        for (int col :
             {LampListScreen::BusyColumn, LampListScreen::StateColumn, LampListScreen::PinColumn,
              LampListScreen::DbColumn, LampListScreen::ConnectColumn}) {
            QVERIFY2(!Plain(Painted(0, col)), qPrintable(QString::number(col)));
            QVERIFY2(Plain(Painted(4, col)), qPrintable(QString::number(col))); // free row
        }
        QVERIFY(Painted(0, LampListScreen::BusyColumn) != Painted(2, LampListScreen::BusyColumn));
        QVERIFY(Painted(0, LampListScreen::StateColumn) != Painted(2, LampListScreen::StateColumn));
        QVERIFY(Plain(Painted(1, LampListScreen::StateColumn)));
        QVERIFY(Painted(0, LampListScreen::PinColumn) != Painted(2, LampListScreen::PinColumn));
        // "Not in the data base" is no alarm: no red in its mark.
        const QImage db = Painted(0, LampListScreen::DbColumn);
        for (int y = 0; y < db.height(); ++y)
            for (int x = 0; x < db.width(); ++x) {
                const QColor c = db.pixelColor(x, y);
                QVERIFY(!(c.red() > 150 && c.green() < 100 && c.blue() < 100));
            }
        const QImage english = Painted(0, LampListScreen::ConnectColumn);
        QTest::mouseClick(list->languageButton, Qt::LeftButton);
        QVERIFY(Painted(0, LampListScreen::ConnectColumn) != english);
    }

    void serialToAddress_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("address");
        QTest::newRow("upper") << "2111090401" << QByteArray("\x21\x11\x09\x04\x01", 5);
        QTest::newRow("lower") << "abcdef0123" << QByteArray("\xAB\xCD\xEF\x01\x23", 5);
        QTest::newRow("short") << "21110904" << QByteArray("\x01\x01\x01\x01\x04", 5);
        QTest::newRow("long") << "21110904011" << QByteArray("\x01\x01\x01\x01\x04", 5);
        QTest::newRow("not hex") << "21110904G1" << QByteArray(5, '\0');
    }
    void serialToAddress() {
        QFETCH(QString, text);
        QFETCH(QByteArray, address);
        const auto a = LampListScreen::SerialToAddress(text);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(a.data()), 5), address);
    }

    void connectButtonFollowsTheMouse() {
        Send(MakeReply(1));
        Send(MakeReply(2));
        QWidget* vp = list->table->viewport();
        const QPoint onButton1 = CellRect(1, LampListScreen::ConnectColumn).center();
        const QPoint onButton0 = CellRect(0, LampListScreen::ConnectColumn).center();
        const QPoint onModel = CellRect(1, LampListScreen::ModelColumn).center();
        const QPoint freeRow = CellRect(5, LampListScreen::ConnectColumn).center();
        const auto button = [this](int row) { return list->rows().At(row).button; };

        QTest::mouseMove(vp, onButton1);
        QTRY_COMPARE(button(1), LampRow::Button::Hover);
        QTest::mouseMove(vp, onButton0);
        QTRY_COMPARE(button(0), LampRow::Button::Hover);
        QCOMPARE(button(1), LampRow::Button::Normal);
        QTest::mousePress(vp, Qt::LeftButton, {}, onButton0);
        QCOMPARE(button(0), LampRow::Button::Pressed);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, onModel); // released elsewhere: no connect
        QCOMPARE(button(0), LampRow::Button::Normal);
        QVERIFY(!main->lampInfoScreen);
        QTest::mouseMove(vp, freeRow);
        QCOMPARE(button(0), LampRow::Button::Normal);
        QCOMPARE(button(1), LampRow::Button::Normal);
    }

    // Ctrl+row acts on the key press; a busy lamp shows its message instead of connecting.
    void busyLampShowsItsMessageInsteadOfConnecting() {
        Send(MakeReply(1));
        Send(MakeReply(2, 0x80));
        uitest::Shown shown;
        uitest::ConfirmNext(&shown);
        QTest::keyPress(list, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(shown.title, LampListScreen::Text(1, 3));
        QCOMPARE(shown.text, LampListScreen::Text(1, 4).replace("\r\n", "\n"));
        QVERIFY(main->lampInfoScreen); // created on the first connection attempt
        QVERIFY(list->waitAnimation->isHidden());
    }

    // Without the mouse: Tab reaches the table, the arrows choose a lamp, Enter connects.
    void theKeyboardReachesEveryLamp() {
        Send(MakeReply(1));
        Send(MakeReply(2, 0x80));
        list->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), list->table);
        QTest::keyClick(list->table, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list->languageButton);
        QTest::keyClick(list->languageButton, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), list->table);
        QTest::keyClick(list->table, Qt::Key_Down);
        QCOMPARE(list->table->currentIndex().row(), 1);
        uitest::Shown shown;
        uitest::ConfirmNext(&shown);
        QTest::keyClick(list->table, Qt::Key_Return);
        QCOMPARE(shown.title, LampListScreen::Text(1, 3)); // the busy lamp's message
    }

    void shortcutBeyondTheListedLampsDoesNothing() {
        for (uint8_t n = 1; n <= 4; ++n)
            Send(MakeReply(n, 0x80));
        QTest::keyPress(list, Qt::Key_5, Qt::ControlModifier);
        QVERIFY(!main->lampInfoScreen);
        QTest::keyPress(list, Qt::Key_9, Qt::ControlModifier);
        QVERIFY(!main->lampInfoScreen);
    }

    void connectResultsShowTheirTexts_data() {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("entry");
        QTest::newRow("error limit") << 1 << 6;
        QTest::newRow("no form") << 2 << 7;
    }
    void connectResultsShowTheirTexts() {
        QFETCH(int, result);
        QFETCH(int, entry);
        list->waitAnimation->show();
        uitest::Shown shown;
        uitest::ConfirmNext(&shown);
        QCOMPARE(list->SendMessage(MsgOpenDone, static_cast<uintptr_t>(result)), intptr_t(1));
        QCOMPARE(shown.title, QString("Error"));
        QCOMPARE(shown.text, LampListScreen::Text(1, entry));
        QVERIFY(list->waitAnimation->isHidden());
        QVERIFY(main->CurrentScreen() == list);
        // Results without a meaning show nothing.
        list->SendMessage(MsgOpenDone, 9);
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(LampListTest)
#include "LampListTest.moc"
