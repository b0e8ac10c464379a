// The settings screen's firmware update and backups, and the faults of its first design:
// each case fails on that design's behaviour.
#include "SettingsRig.h"

#include "core/firmware/Pack.h"
#include "sim/firmware/UpdateMode.h"
#include "ui/screens/settings/ServiceScreen.h"

using namespace settingstest;

namespace {

// Where the service link leads, standing in for the service screen.
class StandInService : public ::Screen {
  public:
    using Screen::Screen;

  protected:
    intptr_t OnMessage(uint32_t, uintptr_t, intptr_t) override { return 1; }
};

} // namespace

class SettingsFaultsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Rig> rig;
    QTemporaryDir dir;

    SettingsScreen* Screen() { return rig->Settings(); }
    void Start(sim::Scenario s = Rig::Both()) { rig = std::make_unique<Rig>(std::move(s)); }
    const char* Serial(bool isNew) { return isNew ? kNewLamp : kOldLamp; }
    // Waits until the lamp reports `offset` as `value` and nothing is pending any more.
    bool LampHas(bool isNew, size_t offset, uint16_t value) {
        return QTest::qWaitFor(
            [&] { return U16(rig->Block(Serial(isNew)), offset) == value && rig->Idle(); }, kWait);
    }

  private slots:
    void cleanup() { rig.reset(); }

    // ---- firmware and backups ----

    void firmwareUpdateFromTheScreen() {
        Start();
        const ProtocolConstants c = uitest::Constants();
        rig->transport->Sim().SetFirmwareHandlerFactory(
            [c](sim::VirtualLamp&) { return std::make_shared<sim::LampUpdateMode>(c); });
        QVERIFY(rig->Open(kNewLamp));
        SettingsScreen* s = Screen();
        firmware::PackRequest req;
        req.Model = "VLM-2256";
        req.Version = "v1.33";
        req.Image.assign(5000, 0x5A);
        req.FrameLength = firmware::DefaultFrameLength;
        std::vector<uint8_t> image;
        std::string error;
        QVERIFY2(firmware::PackFirmware(c, req, image, error), error.c_str());
        const QString path = dir.filePath("fw.enc");
        WriteAll(path, image);
        s->BackupFolder = dir.filePath("backups");

        uitest::Shown done;
        QString percentAtEnd;
        bool fullBar = false;
        uitest::OnNextDialog(
            [&](MessageDialog* d) {
                done = uitest::Read(d);
                percentAtEnd = s->firmwarePercentLabel->text();
                fullBar = s->firmwareProgressBar->value() == s->firmwareProgressBar->maximum() &&
                          s->firmwareProgressBar->maximum() > 0;
                QTest::mouseClick(d->okButton, Qt::LeftButton);
            },
            kWait);
        s->NextFirmwarePath = path;
        QTest::mouseClick(s->firmwareButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!done.text.isEmpty(), kWait);
        QCOMPARE(done.text, S(1, settings::Text::FirmwareDone));
        QCOMPARE(percentAtEnd, QString("100%"));
        QVERIFY(fullBar);
        QVERIFY(s->firmwareProgressBar->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(rig->main->CurrentScreen() == rig->main->lampListScreen, kWait);

        // The lamp's settings were saved first, and the screen said where.
        const QFileInfo backup(s->LastBackup());
        QVERIFY(backup.fileName().startsWith(QString(kNewLamp) + "-"));
        QCOMPARE(backup.size(), qint64(files::SettingsFileV2Size));
        QVERIFY(s->backupLabel->text().contains(backup.fileName()));
    }

    // A backup that cannot be written stops a factory restore unless the user goes on.
    void failedBackupStopsARestore() {
        Start();
        QVERIFY(rig->Open(kOldLamp));
        SettingsScreen* s = Screen();
        WriteAll(dir.filePath("plainfile"), {1});
        s->BackupFolder = dir.filePath("plainfile/backups"); // under a file: cannot exist
        uitest::Shown asked;
        uitest::OnNextDialog([&asked](MessageDialog* d) {
            asked = uitest::Read(d);
            QTest::mouseClick(d->cancelButton, Qt::LeftButton);
        });
        QTest::mouseClick(s->restoreButton, Qt::LeftButton);
        QVERIFY(asked.text.startsWith(S(1, settings::Text::BackupFailedAsk)));
        QVERIFY(s->restoreButton->isEnabled());
        QCOMPARE(rig->Flags(1) & 0x40, 0);

        // With a place for it, the restore goes ahead after the copy.
        s->BackupFolder = dir.filePath("restore");
        QTest::mouseClick(s->restoreButton, Qt::LeftButton);
        QCOMPARE(QFileInfo(s->LastBackup()).size(), qint64(files::SettingsFileV1Size));
        QTRY_VERIFY_WITH_TIMEOUT(s->restoreButton->isEnabled() && s->Live(), kWait);
    }

    // ---- faults of the literal behaviour ----

    // Setting controls from the lamp's block sends nothing back (8001 stays 8001), and
    // looking at the other day's schedule marks nothing.
    void lookingChangesNothing() {
        sim::Scenario sc;
        sc.Lamps = {Lamp(kOldLamp, false)};
        sc.Lamps[0].Led1Setting = 4000;
        Start(sc);
        QVERIFY(rig->Open(kOldLamp));
        SettingsScreen* s = Screen();
        QCOMPARE(s->power1Slider->value(), 50);
        // Another writer gives the lamp a power off the bar's scale and a time off the
        // schedule's 15-minute step while the screen is live.
        {
            LampWorker& w = rig->Worker();
            WorkerHold hold(w);
            MutableByteView b(w.EditImage.data() + LampWorker::SettingsOldOffset, 142);
            records::SettingsOld.Led1Setting.Set(b, 8001);
            Schedule.Time(0).Set(b.Sub(72, 17), 367);
            w.PendingFlags[0] |= 0x08;
            w.PendingFlags[1] |= 0x02;
        }
        QVERIFY(QTest::qWaitFor(
            [&] { return U16(rig->Block(kOldLamp), 14) == 8001 && rig->Idle(); }, kWait));
        QTRY_COMPARE_WITH_TIMEOUT(s->power1Slider->value(), 100, kWait);
        // Looking at the other day and back.
        QTest::mouseClick(s->weekendButton, Qt::LeftButton);
        QTest::mouseClick(s->weekdayButton, Qt::LeftButton);
        QTest::qWait(200);
        QCOMPARE(U16(rig->Block(kOldLamp), 14), uint16_t(8001));
        QCOMPARE(U16(rig->Block(kOldLamp), 73), uint16_t(367));
        QVERIFY(rig->Idle());
        QCOMPARE(s->Undo()->count(), 0);
    }

    // After a zone change, a dragged point moves alone: the other points keep their UTC
    // times in the lamp.
    void zoneChangeDoesNotShiftTheSchedule() {
        Start();
        QVERIFY(rig->Open(kOldLamp));
        SettingsScreen* s = Screen();
        if (s->autoButton->isChecked()) QTest::mouseClick(s->autoButton, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return rig->Idle(); }, kWait));
        const std::vector<uint8_t> before = rig->Block(kOldLamp);
        s->timeZoneEdit->selectAll();
        QTest::keyClicks(s->timeZoneEdit, "5");
        QVERIFY(QTest::qWaitFor(
            [&] { return L(false).TimeZone.Get(V(rig->Block(kOldLamp))) == 5 && rig->Idle(); },
            kWait));
        QTest::qWait(50);                            // the confirming block reaches the screen
        QVERIFY(DragTime(s->oldClock, 1, -37) != 0); // night: point 3
        QVERIFY(QTest::qWaitFor(
            [&] {
                return U16(rig->Block(kOldLamp), 72 + 1 + 12) != U16(before, 72 + 13) &&
                       rig->Idle();
            },
            kWait));
        const std::vector<uint8_t> after = rig->Block(kOldLamp);
        for (size_t k : {0u, 1u, 2u})
            QCOMPARE(U16(after, 72 + 1 + 4 * k), U16(before, 72 + 1 + 4 * k));
    }

    // A saved file holds what the screen wants, also while the lamp has not taken it.
    void savedFileHoldsTheWantedValues() {
        sim::Scenario sc;
        sc.Lamps = {Lamp(kNewLamp, true)};
        sc.Lamps[0].IgnoredOpcodes = {OpcodeByte(Opcode::MatrixPower)};
        Start(sc);
        QVERIFY(rig->Open(kNewLamp));
        SettingsScreen* s = Screen();
        s->power1Slider->setValue(50);
        s->NextSavePath = dir.filePath("wanted.qsls");
        QTest::mouseClick(s->saveFileButton, Qt::LeftButton);
        const std::vector<uint8_t> image = ReadAll(dir.filePath("wanted.qsls"));
        QCOMPARE(image.size(), files::SettingsFileV2Size);
        QCOMPARE(U16(image, 6), uint16_t(4000));
        QCOMPARE(U16(image, 10), uint16_t(4000)); // chained
    }

    // "PIN changed" only once the lamp has the code; a refusing lamp says it was not.
    void pinChangeIsReportedWhenTheLampHasIt_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("taken") << false;
        QTest::newRow("refused") << true;
    }
    void pinChangeIsReportedWhenTheLampHasIt() {
        QFETCH(bool, refused);
        sim::Scenario sc = Rig::Both();
        if (refused) sc.Lamps[0].RefusedOpcodes = {OpcodeByte(Opcode::ChangeCode)};
        Start(sc);
        QVERIFY(rig->Open(kNewLamp));
        SettingsScreen* s = Screen();
        uitest::TypeCodeNext("4321");
        QTimer::singleShot(0, [] { uitest::TypeCodeNext("4321"); });
        uitest::Shown result;
        std::array<uint8_t, 16> lampCode{};
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(50, [&] {
                uitest::OnNextDialog(
                    [&](MessageDialog* d) {
                        result = uitest::Read(d);
                        lampCode = rig->LampOf(kNewLamp).UserCode();
                        QTest::mouseClick(d->okButton, Qt::LeftButton);
                    },
                    kWait);
            });
        });
        QTest::mouseClick(s->pinChangeLink, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!result.text.isEmpty(), kWait);
        const std::array<uint8_t, 16> typed{'4', '3', '2', '1'};
        if (refused) {
            QCOMPARE(result.text, S(1, settings::Text::PinFailed));
            QVERIFY(lampCode != typed);
        } else {
            QCOMPARE(result.text, S(1, settings::Text::PinChanged));
            QVERIFY(lampCode == typed);
        }
    }

    // The placeholder word inside a description is text; characters the lamp cannot
    // store are refused with a message, not cut.
    void descriptionTexts() {
        Start();
        QVERIFY(rig->Open(kNewLamp));
        SettingsScreen* s = Screen();
        s->descriptionEdit->selectAll();
        QTest::keyClicks(s->descriptionEdit, "unknown street");
        QVERIFY(QTest::qWaitFor(
            [&] {
                return L(true).Description.Get(V(rig->Block(kNewLamp))) == "unknown street" &&
                       rig->Idle();
            },
            kWait));
        uitest::Shown shown;
        uitest::ConfirmNext(&shown);
        s->descriptionEdit->selectAll();
        QTest::keyClicks(s->descriptionEdit, "A");
        QTest::sendKeyEvent(QTest::Press, s->descriptionEdit, Qt::Key_A, QString::fromUtf8("Ā"),
                            Qt::NoModifier);
        QCOMPARE(shown.text, S(1, settings::Text::BadCharacter));
        QCOMPARE(s->descriptionEdit->text(), QString("A"));
        QVERIFY(QTest::qWaitFor(
            [&] { return L(true).Description.Get(V(rig->Block(kNewLamp))) == "A" && rig->Idle(); },
            kWait));
    }

    // Apply disables every editing control, the newer clock and the zone names included.
    void applyDisablesEveryEditor() {
        Start();
        QVERIFY(rig->Open(kNewLamp));
        SettingsScreen* s = Screen();
        QTest::mouseClick(s->saveButton, Qt::LeftButton);
        QVERIFY(!s->newClock->isEnabled());
        QVERIFY(!s->zoneNameEdits[0]->isEnabled());
        QVERIFY(!s->timeZoneEdit->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(s->newClock->isEnabled(), kWait);
    }

    // A save finishing while another screen is shown leaves this one a full refresh.
    void hiddenScreenStaysNotLive() {
        Start();
        QVERIFY(rig->Open(kNewLamp));
        SettingsScreen* s = Screen();
        QTest::keyPress(s, Qt::Key_Backspace, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(rig->main->CurrentScreen() == rig->main->lampInfoScreen, kWait);
        QVERIFY(!s->Live());
        s->SendMessage(MsgSaveRestoreDone);
        QVERIFY(!s->Live());
    }

    // Without a worker the return timer still takes the user back to the list.
    void returnsToTheListWithoutAWorker() {
        Start();
        QVERIFY(rig->Open(kOldLamp));
        SettingsScreen* s = Screen();
        QVERIFY(rig->main->StopWorker());
        s->ReturnToList();
        QTRY_VERIFY_WITH_TIMEOUT(rig->main->CurrentScreen() == rig->main->lampListScreen, kWait);
    }

    // Edits go to the lamp when made, not when some changed block happens to arrive.
    void editsGoWithoutAChangedBlock() {
        sim::Scenario sc;
        sc.Lamps = {Lamp(kNewLamp, true)};
        sc.Lamps[0].LiveValues = false;
        Start(sc);
        QVERIFY(rig->Open(kNewLamp));
        SettingsScreen* s = Screen();
        s->zoneNameEdits[2]->selectAll();
        QTest::keyClicks(s->zoneNameEdits[2], "Night");
        QVERIFY2(
            QTest::qWaitFor(
                [&] {
                    const auto texts = rig->LampOf(kNewLamp).TextBlock();
                    return std::string(reinterpret_cast<const char*>(texts.data()) + 4 * 24)
                                   .rfind("Night", 0) == 0 &&
                           rig->Idle();
                },
                kWait),
            qPrintable(QString("%1 %2 %3 [%4]")
                           .arg(rig->Flags(6))
                           .arg(rig->Flags(1))
                           .arg(s->zoneNameEdits[2]->text())
                           .arg(QString::fromLatin1(reinterpret_cast<const char*>(
                                                        rig->LampOf(kNewLamp).TextBlock().data()) +
                                                    96))));
        s->descriptionEdit->selectAll();
        QTest::keyClicks(s->descriptionEdit, "Quiet");
        QVERIFY(QTest::qWaitFor(
            [&] {
                return L(true).Description.Get(V(rig->Block(kNewLamp))) == "Quiet" && rig->Idle();
            },
            kWait));
    }

    // The service link without a service screen keeps the session on this screen.
    void serviceLinkWithoutAServiceScreen() {
        Start();
        rig->main->LanguageIndex = 0;
        QVERIFY(rig->Open(kNewLamp));
        SettingsScreen* s = Screen();
        QVERIFY(s->serviceLink->isVisible());
        QTest::keyPress(s, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(rig->main->CurrentScreen(), static_cast<::Screen*>(s));
        QVERIFY(s->saveButton->isEnabled());
        QCOMPARE(rig->Worker().State.load(), WorkerState::SettingsPoll);
    }

    // With a service screen: the code, then the lamp's service state, then that screen,
    // made once and registered for the worker's messages.
    void serviceLinkOpensTheServiceScreen() {
        Start();
        rig->main->LanguageIndex = 0;
        int made = 0;
        rig->main->MakeServiceScreen = [&made](MainWindow& m) -> ::Screen* {
            ++made;
            return new StandInService(m);
        };
        QVERIFY(rig->Open(kNewLamp));
        SettingsScreen* s = Screen();
        uitest::Shown asked;
        uitest::TypeCodeNext(" ", &asked); // a space: the default service code
        QTest::keyPress(s, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(asked.title, MessageDialog::Text(0, MessageDialog::DialogText::EnterPin2));
        QTRY_VERIFY_WITH_TIMEOUT(rig->main->serviceScreen &&
                                     rig->main->CurrentScreen() == rig->main->serviceScreen,
                                 kWait);
        QCOMPARE(made, 1);
        QCOMPARE(rig->Worker().ServiceWindow.load(), rig->main->serviceScreen->Target());
        QTRY_COMPARE_WITH_TIMEOUT(rig->Worker().State.load(), WorkerState::ServicePoll, kWait);
        QVERIFY(rig->LampOf(kNewLamp).ServiceAuthorized());
    }

    // The real service screen: a wrong service code ends in the error and the list, the
    // lamp's default code opens it with the lamp's service values.
    void serviceScreenOpensOnlyWithTheRightCode() {
        Start();
        rig->main->LanguageIndex = 0;
        rig->main->MakeServiceScreen = [](MainWindow& m) -> ::Screen* {
            return new ServiceScreen(m);
        };
        QVERIFY(rig->Open(kNewLamp));
        uitest::TypeCodeNext("nope");
        QTest::keyPress(Screen(), Qt::Key_H, Qt::ControlModifier);
        uitest::Shown error;
        uitest::ConfirmNext(&error);
        QTRY_VERIFY_WITH_TIMEOUT(rig->main->CurrentScreen() == rig->main->lampListScreen, kWait);
        QVERIFY(!error.title.isEmpty());
        QVERIFY(!rig->LampOf(kNewLamp).ServiceAuthorized());

        QVERIFY(rig->Open(kNewLamp));
        uitest::TypeCodeNext(" ");
        QTest::keyPress(Screen(), Qt::Key_H, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(rig->main->CurrentScreen() == rig->main->serviceScreen, kWait);
        auto* service = qobject_cast<ServiceScreen*>(rig->main->serviceScreen);
        QVERIFY(service);
        QTRY_COMPARE_WITH_TIMEOUT(rig->Worker().State.load(), WorkerState::ServicePoll, kWait);
        QVERIFY(rig->LampOf(kNewLamp).ServiceAuthorized());
        QTRY_VERIFY_WITH_TIMEOUT(!service->minPowerText->text().isEmpty(), kWait);
    }

    // A value the lamp keeps refusing goes back to the lamp's on the screen.
    void refusedEditShowsTheLampsValue() {
        sim::Scenario sc;
        sc.Lamps = {Lamp(kOldLamp, false)};
        sc.Lamps[0].RefusedOpcodes = {OpcodeByte(Opcode::MatrixPower)};
        Start(sc);
        QVERIFY(rig->Open(kOldLamp));
        SettingsScreen* s = Screen();
        QTest::mouseClick(s->chainButton, Qt::LeftButton);
        s->power1Slider->setValue(50);
        QTRY_VERIFY_WITH_TIMEOUT(s->power1Slider->value() == 100 && rig->Idle(), kWait);
        QCOMPARE(s->power1Edit->text(), QString("100"));
        QCOMPARE(U16(rig->Block(kOldLamp), 14), uint16_t(8000));
    }
};

QTEST_MAIN(SettingsFaultsTest)
#include "SettingsFaultsTest.moc"
