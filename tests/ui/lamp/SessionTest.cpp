// Whole sessions against the in-process simulator in instant mode: lamps appear in the
// list, a plain and a PIN lamp are opened through the real widgets, the information screen
// shows the lamp's values, the journal pages in while scrolling, locate reaches the lamp,
// exit returns to the list, and pulling the transceiver sends every screen back.
#include "../shell/UiTestKit.h"

#include "core/text/Translations.h"
#include "sim/SimTransport.h"
#include "ui/widgets/DrumCounter.h"
#include "ui/screens/lamp/LampInfoScreen.h"
#include "ui/screens/lamp/LampListScreen.h"

#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr int kWait = 30000;
const char* const kPlain = "2111090401";
const char* const kPin = "2111090402";
const char* const kBusy = "2111090403";

sim::LampSpec Lamp(const char* serial, const char* description) {
    sim::LampSpec s;
    sim::ParseAddress(serial, s.Address);
    s.Description = description;
    s.Latitude = 55.012345;
    s.Longitude = 37.5;
    s.EventRecords = 40;
    s.CriticalRecords = 4;
    return s;
}

QString E(int lang, int entry) {
    return QString::fromUtf8(TranslationText(lang, entry)).replace("\r\n", "\n");
}

} // namespace

class SessionTest : public QObject {
    Q_OBJECT
    VirtualClock clock;
    sim::SimTransport* transport = nullptr;
    std::unique_ptr<MainWindow> main;

    LampListScreen* List() const { return main->fLampList; }
    LampInfoScreen* Info() const { return main->fLampInfo; }
    int RowOf(const char* serial) const {
        for (int r = 0; r < List()->RowCount(); ++r)
            if (List()->Cell(LampListScreen::ColSerial, r) == QLatin1String(serial)) return r;
        return -1;
    }
    bool Listed(const char* serial) const { return RowOf(serial) >= 0; }
    void PressCtrlRow(const char* serial) {
        const int row = RowOf(serial);
        QVERIFY(row >= 0 && row < 9);
        QTest::keyRelease(List(), Qt::Key(Qt::Key_1 + row), Qt::ControlModifier);
    }
    // Plugging runs the driver's handlers on the caller's thread; keep that off the GUI
    // thread, which must stay free to take the worker's messages.
    void PlugFromAnotherThread(bool plug) {
        std::atomic<bool> done{false};
        std::thread t([this, plug, &done] {
            plug ? transport->Plug() : transport->Unplug();
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), kWait);
        t.join();
    }
    // Opens the plain lamp; a refusal (also right after the transceiver came back) fails.
    void OpenPlainLamp() {
        QTRY_VERIFY_WITH_TIMEOUT(Listed(kPlain), kWait);
        auto refused = std::make_shared<uitest::Shown>();
        QPointer<QTimer> watch = uitest::OnNextDialog([refused](MessageDialog* d) {
            *refused = uitest::Read(d);
            QTest::mouseClick(d->bOK, Qt::LeftButton);
        });
        PressCtrlRow(kPlain);
        QTRY_VERIFY_WITH_TIMEOUT(main->CurrentScreen() == Info() || !refused->title.isEmpty(),
                                 kWait);
        QVERIFY2(main->CurrentScreen() == Info(), qPrintable(refused->text));
        delete watch.data();
        QTRY_VERIFY_WITH_TIMEOUT(!Info()->labModelValue->text().isEmpty(), kWait);
    }
    void WaitJournalIdle() {
        LampWorker* w = main->Worker();
        QTRY_VERIFY_WITH_TIMEOUT(([w] {
                                     auto h = w->Hold();
                                     return (w->PendingFlags[0] & 0x06) == 0;
                                 })(),
                                 kWait);
    }

  private slots:
    void init() {
        sim::Scenario scenario;
        scenario.Lamps = {Lamp(kPlain, "Street 1"), Lamp(kPin, "Yard"), Lamp(kBusy, "Bridge")};
        scenario.Lamps[1].Pin = std::array<uint8_t, 16>{'1', '2', '3', '4'};
        scenario.Lamps[2].Busy = true;
        auto t = std::make_unique<sim::SimTransport>(scenario, uitest::Constants(), clock,
                                                     sim::DeliveryMode::Instant);
        transport = t.get();
        main = uitest::MakeMain(std::move(t), &clock);
        main->show();
        StartScreen* start = main->fStart;
        start->tmrOperate.stop();
        for (int i = 0; i < 99; ++i)
            start->tmrOperateTimer();
        // The transceiver was found while the progress ran.
        QCOMPARE(start->labStatus->text(), StartScreen::Text(1, 2));
        start->tmrOperateTimer(); // no dialog: the transceiver is open
        QVERIFY(main->CurrentScreen() == List());
        QVERIFY(List()->labNotUSB->isHidden());
    }
    void cleanup() {
        main.reset();
        transport = nullptr;
    }

    void lampsInRangeAreListed() {
        QTRY_VERIFY_WITH_TIMEOUT(Listed(kPlain) && Listed(kPin) && Listed(kBusy), kWait);
        QCOMPARE(List()->Cell(LampListScreen::ColPin, RowOf(kPin)), QString("1"));
        QCOMPARE(List()->Cell(LampListScreen::ColBusy, RowOf(kBusy)), QString("1"));
        QCOMPARE(List()->Cell(LampListScreen::ColDescription, RowOf(kPlain)), QString("Street 1"));
    }

    void aPlainLampOpensOnTheInformationScreenInBothLanguages() {
        for (int lang : {0, 1}) {
            main->LanguageIndex = lang;
            OpenPlainLamp();
            LampInfoScreen* info = Info();
            QCOMPARE(info->labSNValue->text(), QString(kPlain));
            QCOMPARE(info->labModelValue->text(), QString("VLM-2256"));
            QCOMPARE(info->labAboutValue->text(), QString("Street 1"));
            QCOMPARE(info->labCoordinateValue->text(),
                     LampInfoScreen::CoordinatesText(lang, true, 55012345, 37500000));
            QVERIFY(info->CoordinateLink.endsWith("?mlat=55.012345&mlon=37.500000&zoom=15"));
            QCOMPARE(info->bExit->text(), E(lang, 3));
            QCOMPARE(info->labResFullValue->text(), "60000" + E(lang, 51));
            QCOMPARE(info->labStateStatus->text(), E(lang, 42));
            QVERIFY(info->Counters[0]->Value() > 1000.0f);

            QTest::mouseClick(info->bExit, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(main->CurrentScreen() == List(), kWait);
            QVERIFY(info->bExit->isEnabled() && info->bSet->isEnabled());
            sim::VirtualLamp* lamp = transport->Sim().FindLamp(kPlain);
            QTRY_VERIFY_WITH_TIMEOUT(!lamp->SessionOpen(), kWait);
            // The search runs again: the lamp answers in the list.
            QTRY_VERIFY_WITH_TIMEOUT(Listed(kPlain), kWait);
        }
    }

    void journalPagesArriveWhileScrollingUntilItsEnd() {
        OpenPlainLamp();
        LampInfoScreen* info = Info();
        const int total = static_cast<int>(transport->Sim().FindLamp(kPlain)->Events().size());
        QTRY_VERIFY_WITH_TIMEOUT(info->History.CountEvents() > 0, kWait);
        QVERIFY(info->History.CountEvents() < total); // the first page only
        for (int i = 0; i < 50 && info->History.CountEvents() < total; ++i) {
            QTest::keyClick(info, Qt::Key_PageDown);
            QTest::qWait(20);
        }
        QCOMPARE(info->History.CountEvents(), total);
        LampWorker* w = main->Worker();
        QTRY_VERIFY_WITH_TIMEOUT(([w] {
                                     auto h = w->Hold();
                                     return w->JournalEnd != 0;
                                 })(),
                                 kWait);
        const int below = info->History.OldestRow + 1;
        QCOMPARE(QString::fromStdString(info->History.StatusText(below)), E(1, 39));
        QCOMPARE(info->sg->rowCount(), info->HistoryGrid.RowCount());
    }

    void criticalJournalReplacesTheJournal() {
        OpenPlainLamp();
        LampInfoScreen* info = Info();
        QTRY_VERIFY_WITH_TIMEOUT(info->History.CountEvents() > 0, kWait);
        WaitJournalIdle(); // a page still on its way would land in the new journal
        const int critical =
            static_cast<int>(transport->Sim().FindLamp(kPlain)->CriticalEvents().size());
        QTest::mouseClick(info->labCriticalValue, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(info->History.CountEvents(), critical, kWait);
    }

    void locateModeReachesTheLamp() {
        OpenPlainLamp();
        LampInfoScreen* info = Info();
        sim::VirtualLamp* lamp = transport->Sim().FindLamp(kPlain);
        QVERIFY(!lamp->LocateOn());
        QTest::mouseClick(info->bSearch, Qt::LeftButton);
        QCOMPARE(info->SearchImage, 1);
        QTRY_VERIFY_WITH_TIMEOUT(lamp->LocateOn(), kWait);
        QTest::keyRelease(info, Qt::Key_L, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!lamp->LocateOn(), kWait);
        QCOMPARE(info->SearchImage, 0);
    }

    void pinLampOpensWithItsCode() {
        QTRY_VERIFY_WITH_TIMEOUT(Listed(kPin), kWait);
        uitest::Shown asked;
        uitest::TypeCodeNext("1234", &asked);
        PressCtrlRow(kPin);
        QCOMPARE(asked.title, MessageDialog::Text(1, 4));
        QTRY_VERIFY_WITH_TIMEOUT(main->CurrentScreen() == Info(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(Info()->labSNValue->text(), QString(kPin), kWait);
        QVERIFY(transport->Sim().FindLamp(kPin)->UserAuthorized());
    }

    void wrongPinIsReportedAndTheSearchGoesOn() {
        QTRY_VERIFY_WITH_TIMEOUT(Listed(kPin), kWait);
        uitest::TypeCodeNext("9999");
        PressCtrlRow(kPin);
        uitest::Shown error;
        uitest::ConfirmNext(&error);
        QTRY_COMPARE_WITH_TIMEOUT(error.text, LampListScreen::Text(1, 8), kWait);
        QVERIFY(main->CurrentScreen() == List());
        QVERIFY(!transport->Sim().FindLamp(kPin)->UserAuthorized());
        // Searching again: a lamp that goes silent ages out of the list.
        transport->Sim().FindLamp(kBusy)->SetSilent(true);
        QTRY_VERIFY_WITH_TIMEOUT(!Listed(kBusy), kWait);
        QVERIFY(Listed(kPlain));
    }

    void busyLampIsNotOpened() {
        QTRY_VERIFY_WITH_TIMEOUT(Listed(kBusy), kWait);
        uitest::Shown shown;
        uitest::ConfirmNext(&shown);
        PressCtrlRow(kBusy);
        QCOMPARE(shown.text, LampListScreen::Text(1, 4).replace("\r\n", "\n"));
        QVERIFY(main->CurrentScreen() == List());
    }

    void unpluggingTheTransceiverOnTheList() {
        QTRY_VERIFY_WITH_TIMEOUT(Listed(kPlain), kWait);
        PlugFromAnotherThread(false);
        QTRY_VERIFY_WITH_TIMEOUT(!List()->labNotUSB->isHidden(), kWait);
        QVERIFY(!Listed(kPlain));
        PlugFromAnotherThread(true);
        QTRY_VERIFY_WITH_TIMEOUT(List()->labNotUSB->isHidden(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(Listed(kPlain), kWait);
    }

    void unpluggingTheTransceiverOnTheInformationScreen() {
        OpenPlainLamp();
        uitest::Shown shown;
        uitest::ConfirmNext(&shown);
        PlugFromAnotherThread(false);
        QTRY_COMPARE_WITH_TIMEOUT(shown.text, E(1, 48), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(main->CurrentScreen() == List(), kWait);
        PlugFromAnotherThread(true);
        QTRY_VERIFY_WITH_TIMEOUT(Listed(kPlain), kWait);
        // The screen is usable again for the next connection.
        OpenPlainLamp();
        QVERIFY(Info()->bExit->isEnabled());
    }
};

QTEST_MAIN(SessionTest)
#include "SessionTest.moc"
