// The lamp list fed with search replies as the worker delivers them: where rows go, how they
// age out, the 19-row floor, the connect buttons, shortcuts, language and the busy message.
#include "../shell/UiTestKit.h"

#include "platform/LanguageStore.h"
#include "ui/screens/lamp/LampInfoScreen.h"
#include "ui/screens/lamp/LampListScreen.h"

#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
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

QString SerialOf(uint8_t n) {
    return QStringLiteral("10000000%1").arg(n, 2, 16, QChar('0')).toUpper();
}

} // namespace

class LampListTest : public QObject {
    Q_OBJECT
    std::unique_ptr<MainWindow> main;
    LampListScreen* list = nullptr;

    intptr_t Send(const Reply& r, intptr_t length = 32) {
        return list->SendMessage(MsgSearchReply, reinterpret_cast<uintptr_t>(r.data()), length);
    }
    void Cycle(int n = 1) {
        for (int i = 0; i < n; ++i)
            list->SendMessage(MsgSearchCycle);
    }
    QStringList Serials() const {
        QStringList s;
        for (int r = 0; r < list->RowCount(); ++r)
            s << list->Cell(LampListScreen::ColSerial, r);
        return s;
    }

  private slots:
    void init() {
        main = uitest::MakeMain(nullptr, nullptr);
        main->fStart->tmrOperate.stop();
        list = new LampListScreen(*main);
        main->fLampList = list;
        main->ShowScreen(list);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    }
    void cleanup() {
        main.reset();
        list = nullptr;
    }

    void nineteenLampsFillTheGridAndTheTwentiethGoesOnTop() {
        for (uint8_t n = 1; n <= 19; ++n)
            QCOMPARE(Send(MakeReply(n)), intptr_t(1));
        QCOMPARE(list->RowCount(), 19);
        QCOMPARE(Serials().first(), SerialOf(1));
        QCOMPARE(Serials().last(), SerialOf(19));
        QVERIFY(list->sbsg->isHidden());

        Send(MakeReply(20));
        QCOMPARE(list->RowCount(), 20);
        QCOMPARE(Serials().first(), SerialOf(20));
        QCOMPARE(Serials().at(1), SerialOf(1));
        QCOMPARE(Serials().last(), SerialOf(19));
        QCOMPARE(list->sg->height(), 20 * 29);
        QVERIFY(!list->sbsg->isHidden());
    }

    void rowContentsComeFromTheReply() {
        // Busy, PIN and state 61; a Cyrillic description in Windows-1251; the model ends at
        // the first byte below 32.
        Reply r = MakeReply(7, 0x80 | 0x40 | 61, "AB\x01XYZ", "\xCF\xF0\xE8\xE2\xE5\xF2");
        Send(r);
        QCOMPARE(list->Cell(LampListScreen::ColBusy, 0), QString("1"));
        QCOMPARE(list->Cell(LampListScreen::ColPin, 0), QString("1"));
        QCOMPARE(list->Cell(LampListScreen::ColState, 0), QString("61"));
        QCOMPARE(list->Cell(LampListScreen::ColModel, 0), QString("AB"));
        QCOMPARE(list->Cell(LampListScreen::ColDescription, 0), QString::fromUtf8("Привет"));
        QCOMPARE(list->Cell(LampListScreen::ColDb, 0), QString("0"));
        QCOMPARE(list->Cell(LampListScreen::ColButton, 0), QString("0"));
        QCOMPARE(list->Cell(LampListScreen::ColAge, 0), QString("12"));
    }

    void malformedRepliesAreIgnored() {
        const Reply r = MakeReply(1);
        QCOMPARE(Send(r, 31), intptr_t(0));
        QCOMPARE(list->SendMessage(MsgSearchReply, 0, 32), intptr_t(0));
        QVERIFY(Serials().join("").isEmpty());
        // An all-zero address leaves the row free.
        Send(Reply{});
        QVERIFY(Serials().join("").isEmpty());
    }

    void aLampAnsweringAgainKeepsItsRowAndButton() {
        Send(MakeReply(1));
        Send(MakeReply(2));
        list->SetCell(LampListScreen::ColButton, 1, "1");
        Cycle(5);
        QCOMPARE(list->Cell(LampListScreen::ColAge, 1), QString("7"));
        Send(MakeReply(2, 60, "NEWMODEL"));
        QCOMPARE(Serials().mid(0, 2), QStringList({SerialOf(1), SerialOf(2)}));
        QCOMPARE(list->Cell(LampListScreen::ColModel, 1), QString("NEWMODEL"));
        QCOMPARE(list->Cell(LampListScreen::ColState, 1), QString("60"));
        QCOMPARE(list->Cell(LampListScreen::ColButton, 1), QString("1"));
        QCOMPARE(list->Cell(LampListScreen::ColAge, 1), QString("12"));
    }

    void silentLampsAgeOutAfterThirteenCycles() {
        for (uint8_t n = 1; n <= 21; ++n)
            Send(MakeReply(n));
        QCOMPARE(list->RowCount(), 21);
        // Lamp 5 keeps answering; the others fall silent.
        for (int i = 0; i < 12; ++i) {
            Cycle();
            Send(MakeReply(5));
        }
        QCOMPARE(list->RowCount(), 21); // silent for 12 cycles: still listed
        Cycle();
        QVERIFY(!Serials().contains(SerialOf(21)));
        // A row that moved up into a removed row's place is aged in the next pass only.
        QVERIFY(Serials().contains(SerialOf(20)));
        for (int i = 0; i < 10; ++i) {
            Send(MakeReply(5));
            Cycle();
        }
        QCOMPARE(list->RowCount(), 19); // never below 19 rows
        QCOMPARE(Serials().first(), SerialOf(5));
        QVERIFY(Serials().mid(1).join("").isEmpty());
    }

    void aRemovedRowsSuccessorIsNotAgedInThatPass() {
        Send(MakeReply(1));
        Send(MakeReply(2));
        list->SetCell(LampListScreen::ColAge, 0, "0");
        list->SetCell(LampListScreen::ColAge, 1, "5");
        Cycle();
        QCOMPARE(list->Cell(LampListScreen::ColSerial, 0), SerialOf(2));
        QCOMPARE(list->Cell(LampListScreen::ColAge, 0), QString("5"));
        QVERIFY(list->Cell(LampListScreen::ColSerial, 1).isEmpty());
    }

    void leavingALampRefreshesEveryAge() {
        Send(MakeReply(1));
        Cycle(4);
        list->SendMessage(MsgLampLeft);
        QCOMPARE(list->Cell(LampListScreen::ColAge, 0), QString("12"));
        QVERIFY(list->Cell(LampListScreen::ColAge, 1).isEmpty());
    }

    void losingTheTransceiverEmptiesTheList() {
        for (uint8_t n = 1; n <= 23; ++n)
            Send(MakeReply(n));
        QCOMPARE(list->SendMessage(MsgTransceiverLost), intptr_t(1));
        QCOMPARE(list->RowCount(), 19);
        QVERIFY(Serials().join("").isEmpty());
        QVERIFY(!list->labNotUSB->isHidden());
        list->SendMessage(MsgTransceiverFound);
        QVERIFY(list->labNotUSB->isHidden());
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
        QTemporaryDir dir;
        platform::LanguageStore store(dir.filePath("l.ini"));
        main = uitest::MakeMain(nullptr, nullptr, &store);
        main->fStart->tmrOperate.stop();
        list = new LampListScreen(*main);
        main->ShowScreen(list);
        main->StopWorker(); // a running worker without a transceiver would empty the list
        Send(MakeReply(1, static_cast<uint8_t>(code)));
        list->sg->grab(); // the drawing writes the state text
        QCOMPARE(list->Cell(LampListScreen::ColStateText, 0),
                 entry < 0 ? QString() : LampListScreen::Text(1, entry));
        QCOMPARE(list->labSerial->text(), QString("Serial #"));

        QTest::mouseClick(list->bLanguage, Qt::LeftButton);
        QCOMPARE(main->LanguageIndex, 0);
        QCOMPARE(store.ReadLangKey(), 1049);
        list->sg->grab();
        QCOMPARE(list->Cell(LampListScreen::ColStateText, 0),
                 entry < 0 ? QString() : LampListScreen::Text(0, entry));
        QCOMPARE(list->labSerial->text(), QString::fromUtf8("Серийный №"));
        QCOMPARE(list->Cell(LampListScreen::ColSerial, 0), SerialOf(1)); // rows kept
        QTest::mouseClick(list->bLanguage, Qt::LeftButton);
        QCOMPARE(store.ReadLangKey(), 1033);
    }

    // Each picture column shows the picture of its value; a free row and an unknown state
    // code show nothing, and the connect button follows the language.
    void pictureColumnsFollowTheirValues() {
        main->StopWorker();    // a running worker without a transceiver would empty the list
        Send(MakeReply(1, 0)); // row 0: free, working, no PIN
        Send(MakeReply(2, 5)); // row 1: unknown state code
        Send(MakeReply(3, 0x80 | 0x40 | 61)); // row 2: busy, PIN, maintenance
        const auto cell = [this](int row, int col) {
            const QImage img = list->sg->grab().toImage();
            const QRect r = list->sg->visualRect(list->sg->model()->index(row, col));
            return img.copy(r.adjusted(0, 0, -1, -1)); // without the grid lines
        };
        const auto plain = [](const QImage& img) {
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (img.pixel(x, y) != img.pixel(0, 0)) return false;
            return true;
        };
        for (int col : {LampListScreen::ColBusy, LampListScreen::ColState, LampListScreen::ColPin,
                        LampListScreen::ColDb, LampListScreen::ColConnect}) {
            QVERIFY2(!plain(cell(0, col)), qPrintable(QString::number(col)));
            QVERIFY2(plain(cell(4, col)), qPrintable(QString::number(col))); // free row
        }
        QVERIFY(cell(0, LampListScreen::ColBusy) != cell(2, LampListScreen::ColBusy));
        QVERIFY(cell(0, LampListScreen::ColState) != cell(2, LampListScreen::ColState));
        QVERIFY(plain(cell(1, LampListScreen::ColState)));
        QVERIFY(cell(0, LampListScreen::ColPin) != cell(2, LampListScreen::ColPin));
        QVERIFY(cell(0, LampListScreen::ColDb) == cell(2, LampListScreen::ColDb));
        const QImage english = cell(0, LampListScreen::ColConnect);
        QTest::mouseClick(list->bLanguage, Qt::LeftButton);
        QVERIFY(cell(0, LampListScreen::ColConnect) != english);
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
        QWidget* vp = list->sg->viewport();
        const QPoint onButton1 = list->sg->visualRect(list->sg->model()->index(1, 8)).center();
        const QPoint onButton0 = list->sg->visualRect(list->sg->model()->index(0, 8)).center();
        const QPoint onModel = list->sg->visualRect(list->sg->model()->index(1, 3)).center();
        const QPoint freeRow = list->sg->visualRect(list->sg->model()->index(5, 8)).center();

        QTest::mouseMove(vp, onButton1);
        QTRY_COMPARE(list->Cell(LampListScreen::ColButton, 1), QString("1"));
        QTest::mouseMove(vp, onButton0);
        QTRY_COMPARE(list->Cell(LampListScreen::ColButton, 0), QString("1"));
        QCOMPARE(list->Cell(LampListScreen::ColButton, 1), QString("0"));
        QTest::mousePress(vp, Qt::LeftButton, {}, onButton0);
        QCOMPARE(list->Cell(LampListScreen::ColButton, 0), QString("2"));
        QTest::mouseRelease(vp, Qt::LeftButton, {}, onModel); // released elsewhere: no connect
        QCOMPARE(list->Cell(LampListScreen::ColButton, 0), QString("0"));
        QVERIFY(!main->fLampInfo);
        QTest::mouseMove(vp, freeRow);
        QVERIFY(list->ButtonsReset);
    }

    void busyLampShowsItsMessageInsteadOfConnecting() {
        Send(MakeReply(1));
        Send(MakeReply(2, 0x80));
        uitest::Shown shown;
        uitest::ConfirmNext(&shown);
        QTest::keyRelease(list, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(shown.title, LampListScreen::Text(1, 3));
        QCOMPARE(shown.text, LampListScreen::Text(1, 4).replace("\r\n", "\n"));
        QVERIFY(main->fLampInfo); // created on the first connection attempt
        QVERIFY(list->imWait->isHidden());
    }

    void shortcutBeyondTheListedLampsDoesNothing() {
        for (uint8_t n = 1; n <= 4; ++n)
            Send(MakeReply(n, 0x80));
        QTest::keyRelease(list, Qt::Key_5, Qt::ControlModifier);
        QVERIFY(!main->fLampInfo);
        QTest::keyRelease(list, Qt::Key_9, Qt::ControlModifier);
        QVERIFY(!main->fLampInfo);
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
        list->imWait->show();
        uitest::Shown shown;
        uitest::ConfirmNext(&shown);
        QCOMPARE(list->SendMessage(MsgOpenDone, static_cast<uintptr_t>(result)), intptr_t(1));
        QCOMPARE(shown.title, QString("Error"));
        QCOMPARE(shown.text, LampListScreen::Text(1, entry));
        QVERIFY(list->imWait->isHidden());
        QVERIFY(main->CurrentScreen() == list);
        // Results without a meaning show nothing.
        list->SendMessage(MsgOpenDone, 9);
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(LampListTest)
#include "LampListTest.moc"
