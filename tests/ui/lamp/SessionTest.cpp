// Whole sessions against the in-process simulator in instant mode: lamps appear in the
// list, a plain and a PIN lamp are opened through the real widgets, the information screen
// shows the lamp's values, the journal pages in while scrolling, locate reaches the lamp,
// exit returns to the list, and pulling the transceiver sends every screen back.
#include "../shell/UiTestKit.h"

#include "core/text/Translations.h"
#include "sim/SimTransport.h"
#include "ui/screens/lamp/JournalView.h"
#include "ui/screens/lamp/LampInfoScreen.h"
#include "ui/screens/lamp/LampInfoTexts.h"
#include "ui/screens/lamp/LampListScreen.h"
#include "ui/widgets/DrumCounter.h"

#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Timeout in milliseconds for every QTRY wait, kept long so that slow machines still pass.
constexpr int kWait = 30000;
const char* const kPlain = "2111090401";
const char* const kPin = "2111090402";
const char* const kBusy = "2111090403";

// Each simulated lamp has the same coordinates and 40 event and 4 critical records; the journal
// tests count on having more events than one page.
sim::LampSpec Lamp(const char* serial, const char* description) {
    sim::LampSpec s;
    sim::ParseAddress(serial, s.Address);
    s.Description = description;
    // The information screen is checked against these coordinates scaled by one million, as
    // 55012345 and 37500000.
    s.Latitude = 55.012345;
    s.Longitude = 37.5;
    s.EventRecords = 40;
    s.CriticalRecords = 4;
    return s;
}

// Translation text with CRLF turned into LF, so that it matches what a label shows.
QString E(int lang, int entry) {
    return QString::fromUtf8(TranslationText(lang, entry)).replace("\r\n", "\n");
}

} // namespace

class SessionTest : public QObject {
    Q_OBJECT
    VirtualClock clock;
    // Kept after the transport's unique_ptr is handed to MakeMain, so cleanup clears it once main
    // is reset.
    sim::SimTransport* transport = nullptr;
    std::unique_ptr<MainWindow> main;

    LampListScreen* List() const { return main->lampListScreen; }
    LampInfoScreen* Info() const { return main->lampInfoScreen; }
    // Linear search by serial; -1 means the lamp is not listed.
    int RowOf(const char* serial) const {
        for (int r = 0; r < List()->rows().Count(); ++r)
            if (List()->rows().At(r).serial == QLatin1String(serial)) return r;
        return -1;
    }
    bool Listed(const char* serial) const { return RowOf(serial) >= 0; }
    // Ctrl+1 to Ctrl+9 pick rows 0 to 8, so the lamp must be in the top nine rows.
    void PressCtrlRow(const char* serial) {
        const int row = RowOf(serial);
        QVERIFY(row >= 0 && row < 9);
        QTest::keyPress(List(), Qt::Key(Qt::Key_1 + row), Qt::ControlModifier);
    }
    // Plugging runs the driver's handlers on the caller's thread; keep that off the GUI
    // thread, which must stay free to take the worker's messages.
    void PlugFromAnotherThread(bool plug) {
        // The flag is atomic because the helper thread writes it while the GUI thread polls it
        // inside QTRY's event loop.
        std::atomic<bool> done{false};
        std::thread t([this, plug, &done] {
            plug ? transport->Plug() : transport->Unplug();
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), kWait);
        // Joined only after the flag is seen, so the GUI thread never blocks while the worker
        // still needs it.
        t.join();
    }
    // Opens the plain lamp; a refusal (also right after the transceiver came back) fails.
    void OpenPlainLamp() {
        QTRY_VERIFY_WITH_TIMEOUT(Listed(kPlain), kWait);
        // The shared_ptr keeps the result alive for the dialog callback; a non-empty title shows
        // that a dialog came instead of the screen.
        auto refused = std::make_shared<uitest::Shown>();
        QPointer<QTimer> watch = uitest::OnNextDialog([refused](MessageDialog* d) {
            *refused = uitest::Read(d);
            QTest::mouseClick(d->okButton, Qt::LeftButton);
        });
        PressCtrlRow(kPlain);
        QTRY_VERIFY_WITH_TIMEOUT(main->CurrentScreen() == Info() || !refused->title.isEmpty(),
                                 kWait);
        QVERIFY2(main->CurrentScreen() == Info(), qPrintable(refused->text));
        // Removes the dialog watch so it does not catch a later dialog; if the watch is already
        // gone, the QPointer is null and the delete does nothing.
        delete watch.data();
        // A filled model value shows that the lamp's data has arrived on the screen.
        QTRY_VERIFY_WITH_TIMEOUT(!Info()->modelValue->text().isEmpty(), kWait);
    }
    // Polls under WorkerHold until the bits 0x06 of the worker's first pending-flags entry are
    // clear.
    void WaitJournalIdle() {
        LampWorker* w = main->Worker();
        QTRY_VERIFY_WITH_TIMEOUT(([w] {
                                     WorkerHold h(*w);
                                     return (w->PendingFlags[0] & 0x06) == 0;
                                 })(),
                                 kWait);
    }

  private slots:
    // Three lamps: the second has the code 1234 (the rest of its 16 bytes are zero) and the third
    // reports busy. Instant delivery lets replies arrive without waiting on the virtual clock.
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
        StartScreen* start = main->startScreen;
        // The start timer is stopped and its tick called by hand: 99 ticks run the progress, and
        // the next tick moves on to the list.
        start->operateTimer.stop();
        for (int i = 0; i < 99; ++i)
            start->onOperateTimer();
        // The transceiver was found while the progress ran.
        QCOMPARE(start->statusLabel->text(), StartScreen::Text(1, 2));
        start->onOperateTimer(); // no dialog: the transceiver is open
        QVERIFY(main->CurrentScreen() == List());
        QVERIFY(List()->noTransceiverLabel->isHidden());
    }
    void cleanup() {
        // main is reset first, which releases the transport as well; the stale pointer is then
        // cleared.
        main.reset();
        transport = nullptr;
    }

    void lampsInRangeAreListed() {
        QTRY_VERIFY_WITH_TIMEOUT(Listed(kPlain) && Listed(kPin) && Listed(kBusy), kWait);
        QVERIFY(List()->rows().At(RowOf(kPin)).pin);
        QVERIFY(List()->rows().At(RowOf(kBusy)).busy);
        QCOMPARE(List()->rows().At(RowOf(kPlain)).description, QString("Street 1"));
        // The search shows that it runs and how many lamps it found.
        QVERIFY(!List()->searchAnimation->isHidden());
        // The count label must end with the number of lamps found, here three.
        QTRY_VERIFY_WITH_TIMEOUT(List()->countLabel->text().endsWith(" 3"), kWait);
    }

    void aPlainLampOpensOnTheInformationScreenInBothLanguages() {
        // Runs once per language; the lamp must be relisted after each exit so the next round can
        // open it again.
        for (int lang : {0, 1}) {
            main->LanguageIndex = lang;
            OpenPlainLamp();
            LampInfoScreen* info = Info();
            QCOMPARE(info->serialValue->text(), QString(kPlain));
            QCOMPARE(info->modelValue->text(), QString("VLM-2256"));
            QCOMPARE(info->descriptionValue->text(), QString("Street 1"));
            QCOMPARE(info->coordinatesValue->text(),
                     lampinfo::CoordinatesText(lang, true, 55012345, 37500000));
            // The map link writes the coordinates with six decimals and zoom 15.
            QVERIFY(info->CoordinateLink.endsWith("?mlat=55.012345&mlon=37.500000&zoom=15"));
            QCOMPARE(info->exitButton->text(), E(lang, 3));
            QCOMPARE(info->lifetimeValue->text(), "60000" + E(lang, 51));
            QCOMPARE(info->stateLabel->text(), E(lang, 42));
            QVERIFY(info->counters[0]->Value() > 1000.0f);

            QTest::mouseClick(info->exitButton, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(main->CurrentScreen() == List(), kWait);
            QVERIFY(info->exitButton->isEnabled() && info->settingsButton->isEnabled());
            sim::VirtualLamp* lamp = transport->Sim().FindLamp(kPlain);
            // The session must be closed on the lamp side before the search can find the lamp free
            // again.
            QTRY_VERIFY_WITH_TIMEOUT(!lamp->SessionOpen(), kWait);
            // The search runs again: the lamp answers in the list.
            QTRY_VERIFY_WITH_TIMEOUT(Listed(kPlain), kWait);
        }
    }

    void journalPagesArriveWhileScrollingUntilItsEnd() {
        OpenPlainLamp();
        LampInfoScreen* info = Info();
        // The expected total comes from the simulator's own event list.
        const int total = static_cast<int>(transport->Sim().FindLamp(kPlain)->Events().size());
        QTRY_VERIFY_WITH_TIMEOUT(info->journal->journal().CountEvents() > 0, kWait);
        QVERIFY(info->journal->journal().CountEvents() < total); // the first page only
        // Up to 50 PageDown presses, 20 ms apart, give the scroll-driven paging time to load the
        // next pages.
        for (int i = 0; i < 50 && info->journal->journal().CountEvents() < total; ++i) {
            QTest::keyClick(info, Qt::Key_PageDown);
            QTest::qWait(20);
        }
        QCOMPARE(info->journal->journal().CountEvents(), total);
        LampWorker* w = main->Worker();
        QTRY_VERIFY_WITH_TIMEOUT(([w] {
                                     WorkerHold h(*w);
                                     return w->JournalEnd != 0;
                                 })(),
                                 kWait);
        // The row just below the oldest loaded event must show the end-of-journal text in language
        // 1.
        const int below = info->journal->journal().OldestRow + 1;
        QCOMPARE(QString::fromStdString(info->journal->journal().StatusText(below)), E(1, 39));
        QCOMPARE(info->journal->table()->rowCount(), info->journal->rows().RowCount());
    }

    void criticalJournalReplacesTheJournal() {
        OpenPlainLamp();
        LampInfoScreen* info = Info();
        QTRY_VERIFY_WITH_TIMEOUT(info->journal->journal().CountEvents() > 0, kWait);
        // Waiting first keeps a page still on its way from landing in the critical journal.
        WaitJournalIdle(); // a page still on its way would land in the new journal
        const int critical =
            static_cast<int>(transport->Sim().FindLamp(kPlain)->CriticalEvents().size());
        QVERIFY(info->journalBackLink->isHidden());
        const QString events = info->journalCaption->text();
        QTest::mouseClick(info->criticalLink, Qt::LeftButton);
        // Done once the shown events equal the critical count, four here.
        QTRY_COMPARE_WITH_TIMEOUT(info->journal->journal().CountEvents(), critical, kWait);
        // The caption says which journal this is, and the link leads back to the events.
        QVERIFY(info->journalCaption->text() != events);
        QVERIFY(!info->journalBackLink->isHidden());
        WaitJournalIdle();
        QTest::mouseClick(info->journalBackLink, Qt::LeftButton);
        // Back on the events, the count must go above the critical count again.
        QTRY_VERIFY_WITH_TIMEOUT(info->journal->journal().CountEvents() > critical, kWait);
        QCOMPARE(info->journalCaption->text(), events);
        QVERIFY(info->journalBackLink->isHidden());
    }

    void locateModeReachesTheLamp() {
        OpenPlainLamp();
        LampInfoScreen* info = Info();
        sim::VirtualLamp* lamp = transport->Sim().FindLamp(kPlain);
        QVERIFY(!lamp->LocateOn());
        QTest::mouseClick(info->locateButton, Qt::LeftButton);
        // The locate image changes at once on the click, before the lamp confirms.
        QCOMPARE(info->LocateImage, 1);
        QTRY_VERIFY_WITH_TIMEOUT(lamp->LocateOn(), kWait);
        // Ctrl+L switches locate off again from the keyboard.
        QTest::keyPress(info, Qt::Key_L, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!lamp->LocateOn(), kWait);
        QCOMPARE(info->LocateImage, 0);
    }

    void pinLampOpensWithItsCode() {
        QTRY_VERIFY_WITH_TIMEOUT(Listed(kPin), kWait);
        uitest::Shown asked;
        // Types 1234 into the next code dialog and records its title.
        uitest::TypeCodeNext("1234", &asked);
        PressCtrlRow(kPin);
        // The dialog shows inside the key press, so its title is known as soon as the press
        // returns.
        QCOMPARE(asked.title, MessageDialog::Text(1, 4));
        QTRY_VERIFY_WITH_TIMEOUT(main->CurrentScreen() == Info(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(Info()->serialValue->text(), QString(kPin), kWait);
        QVERIFY(transport->Sim().FindLamp(kPin)->UserAuthorized());
    }

    void wrongPinIsReportedAndTheSearchGoesOn() {
        QTRY_VERIFY_WITH_TIMEOUT(Listed(kPin), kWait);
        uitest::TypeCodeNext("9999");
        PressCtrlRow(kPin);
        uitest::Shown error;
        // Registered after the press because the error dialog only appears once the lamp refuses
        // the code.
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
        // Registered before the press because the busy message appears during it.
        uitest::ConfirmNext(&shown);
        PressCtrlRow(kBusy);
        QCOMPARE(shown.text, LampListScreen::Text(1, 4).replace("\r\n", "\n"));
        QVERIFY(main->CurrentScreen() == List());
    }

    // Closing the window with a lamp open leaves the lamp first, so it is free for others.
    void closingTheWindowLeavesTheLamp() {
        OpenPlainLamp();
        sim::VirtualLamp* lamp = transport->Sim().FindLamp(kPlain);
        QVERIFY(lamp->SessionOpen());
        // close() must finish leaving the lamp and stop the worker before it returns, since both
        // are checked right after.
        QVERIFY(main->close());
        QVERIFY(!lamp->SessionOpen());
        QVERIFY(!main->Worker()->Running());
    }

    void unpluggingTheTransceiverOnTheList() {
        QTRY_VERIFY_WITH_TIMEOUT(Listed(kPlain), kWait);
        PlugFromAnotherThread(false);
        // Losing the transceiver shows the label and empties the list.
        QTRY_VERIFY_WITH_TIMEOUT(!List()->noTransceiverLabel->isHidden(), kWait);
        QVERIFY(!Listed(kPlain));
        PlugFromAnotherThread(true);
        QTRY_VERIFY_WITH_TIMEOUT(List()->noTransceiverLabel->isHidden(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(Listed(kPlain), kWait);
    }

    void unpluggingTheTransceiverOnTheInformationScreen() {
        OpenPlainLamp();
        uitest::Shown shown;
        uitest::ConfirmNext(&shown);
        PlugFromAnotherThread(false);
        // Losing the transceiver on the information screen shows message 48 in language 1 and then
        // returns to the list.
        QTRY_COMPARE_WITH_TIMEOUT(shown.text, E(1, 48), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(main->CurrentScreen() == List(), kWait);
        PlugFromAnotherThread(true);
        // The lamp keeps the lost session, and reports itself busy, until it times out.
        QTRY_VERIFY_WITH_TIMEOUT(Listed(kPlain) && !List()->rows().At(RowOf(kPlain)).busy, kWait);
        // The screen is usable again for the next connection.
        OpenPlainLamp();
        QVERIFY(Info()->exitButton->isEnabled());
    }
};

// The session tests show real widgets, so a full QApplication is created.
QTEST_MAIN(SessionTest)
#include "SessionTest.moc"
