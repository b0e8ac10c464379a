// The settings screen on the instant simulator, for both settings layouts: opened from the
// information screen, every kind of control reaching the lamp, schedule drags, settings
// files through the comparison dialog, the code change, and the screen's own faults.
#include "SettingsRig.h"

#include "core/files/SettingsFile.h"
#include "core/firmware/Pack.h"
#include "sim/firmware/UpdateMode.h"
#include "ui/clock/NewClockWidget.h"
#include "ui/clock/OldClockWidget.h"
#include "ui/screens/settings/ScheduleMapping.h"
#include "ui/screens/settings/SettingsDiffDialog.h"
#include "ui/screens/settings/SettingsTexts.h"

#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QUndoStack>

using namespace settingstest;
using records::Schedule;

namespace {

QString S(int lang, settings::Text id) {
    return settings::Entry(lang, id);
}

const records::SettingsLayout& L(bool isNew) {
    return records::SettingsFor(isNew);
}

ByteView V(const std::vector<uint8_t>& b) {
    return ByteView(b.data(), b.size());
}

uint16_t U16(const std::vector<uint8_t>& b, size_t offset) {
    return ByteView(b.data(), b.size()).U16(offset);
}

std::vector<uint8_t> ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray a = f.readAll();
    return {a.begin(), a.end()};
}

void WriteAll(const QString& path, const std::vector<uint8_t>& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// Answers the next comparison dialog with Apply or Cancel; tells what it listed.
void AnswerNextDiff(bool apply, int* rows = nullptr) {
    auto* timer = new QTimer;
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, [timer, apply, rows] {
        auto* d = qobject_cast<SettingsDiffDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        timer->stop();
        timer->deleteLater();
        if (rows) *rows = d->table->rowCount();
        QTest::mouseClick(apply ? d->applyButton : d->cancelButton, Qt::LeftButton);
    });
    timer->start();
}

// Drags the time handle of item `item` of the visible clock by `by` minutes; returns the
// item's time afterwards (the model snaps it and keeps it between its neighbours).
template <class C> int DragTime(C* clock, int item, int by) {
    clock->RenderFrame();
    auto* h = clock->Items().Items()[static_cast<size_t>(item)]->TimeHandle();
    const QPointF from(h->X, h->Y);
    const int start = clock->Diagram()->Item(item)->Time;
    QTest::mouseMove(clock, from.toPoint());
    QTest::mousePress(clock, Qt::LeftButton, {}, from.toPoint());
    const QPointF at = clock->Root().OnClock(clock->Geometry().TimeRing, start + by);
    QTest::mouseMove(clock, at.toPoint());
    QTest::mouseRelease(clock, Qt::LeftButton, {}, at.toPoint());
    return clock->Diagram()->Item(item)->Time;
}

} // namespace

class SettingsScreenTest : public QObject {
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

    void controlsReachTheLamp_data() {
        QTest::addColumn<bool>("isNew");
        QTest::newRow("230-byte layout") << true;
        QTest::newRow("142-byte layout") << false;
    }
    void controlsReachTheLamp() {
        QFETCH(bool, isNew);
        Start();
        QVERIFY(rig->Open(Serial(isNew)));
        SettingsScreen* s = Screen();
        QCOMPARE(s->NewLayoutShown(), isNew);
        QCOMPARE(s->ClockNew->isVisible(), isNew);
        QCOMPARE(s->ClockOld->isVisible(), !isNew);
        // Both matrices at 8000: position 100, the chain on.
        QCOMPARE(s->tbPM1->value(), 100);
        QVERIFY(s->bChain->isChecked());

        // Chained, one bar moves both.
        s->tbPM1->setValue(90);
        QCOMPARE(s->tbPM2->value(), 90);
        QVERIFY(LampHas(isNew, 14, 7200));
        QCOMPARE(U16(rig->Block(Serial(isNew)), 18), uint16_t(7200));
        // Unchained, each its own.
        QTest::mouseClick(s->bChain, Qt::LeftButton);
        QVERIFY(!s->bChain->isChecked());
        QTest::mouseClick(s->bMinusM2, Qt::LeftButton);
        QVERIFY(LampHas(isNew, 18, 7120));
        QCOMPARE(U16(rig->Block(Serial(isNew)), 14), uint16_t(7200));

        // Options.
        const bool photo = L(isNew).PhotoSensorOn.Get(V(rig->Block(Serial(isNew))));
        QTest::mouseClick(s->bPhoto, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return L(isNew).PhotoSensorOn.Get(V(rig->Block(Serial(isNew)))) != photo &&
                       rig->Idle();
            },
            kWait));
        QTest::mouseClick(s->bDegradation, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor(
            [&] { return L(isNew).DegradationOn.Get(V(rig->Block(Serial(isNew)))) && rig->Idle(); },
            kWait));

        // Time zone, typed.
        s->eTimeZone->selectAll();
        QTest::keyClicks(s->eTimeZone, "5");
        QCOMPARE(s->eTimeZone->text(), QString("+5"));
        QVERIFY(QTest::qWaitFor(
            [&] { return L(isNew).TimeZone.Get(V(rig->Block(Serial(isNew)))) == 5 && rig->Idle(); },
            kWait));
        // Out of range: back to the lamp's zone, nothing sent.
        s->eTimeZone->selectAll();
        QTest::keyClicks(s->eTimeZone, "14");
        QCOMPARE(s->eTimeZone->text(), QString("+5"));

        // Description, typed.
        s->eDescription->selectAll();
        QTest::keyClicks(s->eDescription, "Pole 7");
        QVERIFY(QTest::qWaitFor(
            [&] {
                return L(isNew).Description.Get(V(rig->Block(Serial(isNew)))) == "Pole 7" &&
                       rig->Idle();
            },
            kWait));

        // Apply: the lamp keeps the settings.
        QTest::mouseClick(s->bSave, Qt::LeftButton);
        QVERIFY(!s->bSave->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return s->bSave->isEnabled(); }, kWait));
        QCOMPARE(U16(rig->LampOf(Serial(isNew)).SavedSettingsBlock(), 18), uint16_t(7120));
    }

    // A 320 model drives both matrices with one value: the higher bar, the chain locked.
    void chainedModelsTakeTheHigherPower() {
        sim::Scenario sc;
        sc.Lamps = {Lamp(kNewLamp, true)};
        sc.Lamps[0].Model = "VLM-320";
        sc.Lamps[0].Led1Setting = 6400;
        Start(sc);
        QVERIFY(rig->Open(kNewLamp));
        QCOMPARE(Screen()->tbPM1->value(), 100);
        QCOMPARE(Screen()->tbPM2->value(), 100);
        QVERIFY(Screen()->bChain->isChecked());
        QVERIFY(!Screen()->bChain->isEnabled());
    }

    void shortcutsActOnKeyPress() {
        Start();
        QVERIFY(rig->Open(kOldLamp));
        SettingsScreen* s = Screen();
        QTest::keyPress(s, Qt::Key_X, Qt::ControlModifier); // chain off
        QVERIFY(!s->bChain->isChecked());
        QTest::keyPress(s, Qt::Key_Q, Qt::ControlModifier);
        QTest::keyPress(s, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(s->tbPM1->value(), 101);
        QCOMPARE(s->tbPM2->value(), 99);
        QVERIFY(LampHas(false, 14, 8080));
        QTest::keyPress(s, Qt::Key_5, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(rig->main->CurrentScreen() == rig->main->fLampInfo, kWait);
    }

    void dragAPointWritesTheSchedule_data() { controlsReachTheLamp_data(); }
    void dragAPointWritesTheSchedule() {
        QFETCH(bool, isNew);
        Start();
        QVERIFY(rig->Open(Serial(isNew)));
        SettingsScreen* s = Screen();
        const int zone = L(isNew).TimeZone.Get(V(rig->Block(Serial(isNew))));
        // Old: the night item (1) starts at point 3; new: night point 3 (item 4) is point 4.
        const int item = isNew ? 4 : 1;
        if (s->bAuto->isChecked()) QTest::mouseClick(s->bAuto, Qt::LeftButton);
        QVERIFY(!s->bAuto->isChecked());
        const size_t point = isNew ? 4 : 3;
        const int start = isNew ? s->WeekdayNew.Item(item)->Time : s->WeekdayOld.Item(item)->Time;
        const int local =
            isNew ? DragTime(s->ClockNew, item, -37) : DragTime(s->ClockOld, item, -37);
        QVERIFY(local != start);
        const uint16_t utc = static_cast<uint16_t>(settings::UtcMinutes(local, zone));
        const size_t at = L(isNew).Weekday.Offset + 1 + 4 * point;
        QVERIFY2(LampHas(isNew, at, utc),
                 qPrintable(QString::number(U16(rig->Block(Serial(isNew)), at))));
        // One drag, one undo step; undo puts the lamp back.
        QCOMPARE(s->Undo()->count(), 2); // auto mode off, then the drag
        QTest::keyPress(s, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(QTest::qWaitFor(
            [&] { return U16(rig->Block(Serial(isNew)), at) != utc && rig->Idle(); }, kWait));
        QTest::keyPress(s, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(LampHas(isNew, at, utc));
    }

    void fileSavedChangedAndLoadedBack_data() { controlsReachTheLamp_data(); }
    void fileSavedChangedAndLoadedBack() {
        QFETCH(bool, isNew);
        Start();
        QVERIFY(rig->Open(Serial(isNew)));
        SettingsScreen* s = Screen();
        const std::vector<uint8_t> original = rig->Block(Serial(isNew));
        const QString path = dir.filePath(isNew ? "new" : "old");
        s->NextSavePath = path;
        QTest::mouseClick(s->bSetSave, Qt::LeftButton);
        const std::vector<uint8_t> image = ReadAll(path + ".qsls");
        QCOMPARE(image.size(), isNew ? files::SettingsFileV2Size : files::SettingsFileV1Size);
        QCOMPARE(files::SettingsFileVersion(ByteView(image.data(), image.size())), isNew ? 2 : 1);

        // Change the lamp: a power, an option and the weekday schedule.
        QTest::mouseClick(s->bChain, Qt::LeftButton);
        s->tbPM1->setValue(50);
        QTest::mouseClick(s->bGPS, Qt::LeftButton);
        if (isNew)
            DragTime(s->ClockNew, 4, -37);
        else
            DragTime(s->ClockOld, 1, -37);
        QVERIFY(LampHas(isNew, 14, 4000));

        // Cancel writes nothing.
        int rows = 0;
        AnswerNextDiff(false, &rows);
        s->NextLoadPath = path + ".qsls";
        QTest::mouseClick(s->bSetLoad, Qt::LeftButton);
        QVERIFY(rows >= 2);
        QVERIFY(rig->Idle());
        QCOMPARE(U16(rig->Block(Serial(isNew)), 14), uint16_t(4000));

        // Apply brings the lamp back as it was.
        AnswerNextDiff(true);
        s->NextLoadPath = path + ".qsls";
        QTest::mouseClick(s->bSetLoad, Qt::LeftButton);
        QVERIFY(LampHas(isNew, 14, U16(original, 14)));
        const auto& lay = L(isNew);
        QVERIFY(QTest::qWaitFor(
            [&] {
                const std::vector<uint8_t> now = rig->Block(Serial(isNew));
                return rig->Idle() && lay.GpsOn.Get(V(now)) == lay.GpsOn.Get(V(original)) &&
                       std::equal(now.begin() + lay.Weekday.Offset,
                                  now.begin() + lay.Weekday.Offset + lay.Weekday.Size,
                                  original.begin() + lay.Weekday.Offset);
            },
            kWait));
        QCOMPARE(s->tbPM1->value(), settings::PositionOf(U16(original, 14)));
    }

    // A file of the other layout (50), a changed byte, a short file and a foreign magic (49):
    // refused, nothing written.
    void badFilesAreRefused() {
        Start();
        QVERIFY(rig->Open(kOldLamp));
        SettingsScreen* s = Screen();
        const QString v1 = dir.filePath("v1.qsls");
        s->NextSavePath = v1;
        QTest::mouseClick(s->bSetSave, Qt::LeftButton);
        std::vector<uint8_t> good = ReadAll(v1);
        QCOMPARE(good.size(), files::SettingsFileV1Size);
        // A version 2 file from the other lamp.
        std::vector<uint8_t> texts(360, 0);
        std::vector<uint8_t> block(230, 0);
        const std::vector<uint8_t> v2 = files::EncodeSettingsFile(
            true, ByteView(block.data(), block.size()), ByteView(texts.data(), texts.size()));
        std::vector<uint8_t> changed = good;
        changed[20] ^= 0x01;
        std::vector<uint8_t> shortFile(good.begin(), good.begin() + 40);
        std::vector<uint8_t> magic = good;
        magic[0] = 'X';
        const struct {
            const char* name;
            std::vector<uint8_t> bytes;
            settings::Text message;
        } cases[] = {{"v2", v2, settings::Text::FileWrongDevice},
                     {"changed", changed, settings::Text::FileDamaged},
                     {"short", shortFile, settings::Text::FileDamaged},
                     {"magic", magic, settings::Text::FileDamaged}};
        for (const auto& c : cases) {
            const QString path = dir.filePath(QString::fromLatin1(c.name) + ".qsls");
            WriteAll(path, c.bytes);
            uitest::Shown shown;
            uitest::ConfirmNext(&shown);
            s->NextLoadPath = path;
            QTest::mouseClick(s->bSetLoad, Qt::LeftButton);
            QCOMPARE(shown.text, S(1, c.message));
            QVERIFY(rig->Idle());
        }
        // A file that cannot be written says so.
        uitest::Shown shown;
        uitest::ConfirmNext(&shown);
        s->NextSavePath = dir.filePath("no/such/folder/x.qsls");
        QTest::mouseClick(s->bSetSave, Qt::LeftButton);
        QVERIFY(shown.text.startsWith(S(1, settings::Text::FileWriteFailed)));
    }

    // Overwriting asks first; declined leaves the old file.
    void overwriteIsAsked() {
        Start();
        QVERIFY(rig->Open(kNewLamp));
        SettingsScreen* s = Screen();
        const QString path = dir.filePath("kept.qsls");
        WriteAll(path, {1, 2, 3});
        uitest::Shown asked;
        uitest::OnNextDialog([&asked](MessageDialog* d) {
            asked = uitest::Read(d);
            QTest::mouseClick(d->bCancel, Qt::LeftButton);
        });
        s->NextSavePath = path;
        QTest::mouseClick(s->bSetSave, Qt::LeftButton);
        QCOMPARE(asked.text, S(1, settings::Text::FileExists));
        QCOMPARE(ReadAll(path).size(), size_t(3));
        uitest::ConfirmNext(nullptr);
        s->NextSavePath = path;
        QTest::mouseClick(s->bSetSave, Qt::LeftButton);
        QCOMPARE(ReadAll(path).size(), files::SettingsFileV2Size);
    }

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
                percentAtEnd = s->labPercent->text();
                fullBar = s->pb->value() == s->pb->maximum() && s->pb->maximum() > 0;
                QTest::mouseClick(d->bOK, Qt::LeftButton);
            },
            kWait);
        s->NextFirmwarePath = path;
        QTest::mouseClick(s->bProg, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!done.text.isEmpty(), kWait);
        QCOMPARE(done.text, S(1, settings::Text::FirmwareDone));
        QCOMPARE(percentAtEnd, QString("100%"));
        QVERIFY(fullBar);
        QVERIFY(s->pb->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(rig->main->CurrentScreen() == rig->main->fLampList, kWait);

        // The lamp's settings were saved first, and the screen said where.
        const QFileInfo backup(s->LastBackup());
        QVERIFY(backup.fileName().startsWith(QString(kNewLamp) + "-"));
        QCOMPARE(backup.size(), qint64(files::SettingsFileV2Size));
        QVERIFY(s->labBackup->text().contains(backup.fileName()));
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
            QTest::mouseClick(d->bCancel, Qt::LeftButton);
        });
        QTest::mouseClick(s->bRestore, Qt::LeftButton);
        QVERIFY(asked.text.startsWith(S(1, settings::Text::BackupFailedAsk)));
        QVERIFY(s->bRestore->isEnabled());
        QCOMPARE(rig->Flags(1) & 0x40, 0);

        // With a place for it, the restore goes ahead after the copy.
        s->BackupFolder = dir.filePath("restore");
        QTest::mouseClick(s->bRestore, Qt::LeftButton);
        QCOMPARE(QFileInfo(s->LastBackup()).size(), qint64(files::SettingsFileV1Size));
        QTRY_VERIFY_WITH_TIMEOUT(s->bRestore->isEnabled() && s->Live(), kWait);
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
        QCOMPARE(s->tbPM1->value(), 50);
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
        QTRY_COMPARE_WITH_TIMEOUT(s->tbPM1->value(), 100, kWait);
        // Looking at the other day and back.
        QTest::mouseClick(s->bWeekend, Qt::LeftButton);
        QTest::mouseClick(s->bWeekday, Qt::LeftButton);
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
        if (s->bAuto->isChecked()) QTest::mouseClick(s->bAuto, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return rig->Idle(); }, kWait));
        const std::vector<uint8_t> before = rig->Block(kOldLamp);
        s->eTimeZone->selectAll();
        QTest::keyClicks(s->eTimeZone, "5");
        QVERIFY(QTest::qWaitFor(
            [&] { return L(false).TimeZone.Get(V(rig->Block(kOldLamp))) == 5 && rig->Idle(); },
            kWait));
        QTest::qWait(50);                            // the confirming block reaches the screen
        QVERIFY(DragTime(s->ClockOld, 1, -37) != 0); // night: point 3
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
        s->tbPM1->setValue(50);
        s->NextSavePath = dir.filePath("wanted.qsls");
        QTest::mouseClick(s->bSetSave, Qt::LeftButton);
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
                        QTest::mouseClick(d->bOK, Qt::LeftButton);
                    },
                    kWait);
            });
        });
        QTest::mouseClick(s->llabPIN1, Qt::LeftButton);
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
        s->eDescription->selectAll();
        QTest::keyClicks(s->eDescription, "unknown street");
        QVERIFY(QTest::qWaitFor(
            [&] {
                return L(true).Description.Get(V(rig->Block(kNewLamp))) == "unknown street" &&
                       rig->Idle();
            },
            kWait));
        uitest::Shown shown;
        uitest::ConfirmNext(&shown);
        s->eDescription->selectAll();
        QTest::keyClicks(s->eDescription, "A");
        QTest::sendKeyEvent(QTest::Press, s->eDescription, Qt::Key_A, QString::fromUtf8("Ā"),
                            Qt::NoModifier);
        QCOMPARE(shown.text, S(1, settings::Text::BadCharacter));
        QCOMPARE(s->eDescription->text(), QString("A"));
        QVERIFY(QTest::qWaitFor(
            [&] { return L(true).Description.Get(V(rig->Block(kNewLamp))) == "A" && rig->Idle(); },
            kWait));
    }

    // Apply disables every editing control, the newer clock and the zone names included.
    void applyDisablesEveryEditor() {
        Start();
        QVERIFY(rig->Open(kNewLamp));
        SettingsScreen* s = Screen();
        QTest::mouseClick(s->bSave, Qt::LeftButton);
        QVERIFY(!s->ClockNew->isEnabled());
        QVERIFY(!s->eZone[0]->isEnabled());
        QVERIFY(!s->eTimeZone->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(s->ClockNew->isEnabled(), kWait);
    }

    // A save finishing while another screen is shown leaves this one a full refresh.
    void hiddenScreenStaysNotLive() {
        Start();
        QVERIFY(rig->Open(kNewLamp));
        SettingsScreen* s = Screen();
        QTest::keyPress(s, Qt::Key_Backspace, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(rig->main->CurrentScreen() == rig->main->fLampInfo, kWait);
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
        QTRY_VERIFY_WITH_TIMEOUT(rig->main->CurrentScreen() == rig->main->fLampList, kWait);
    }

    // Edits go to the lamp when made, not when some changed block happens to arrive.
    void editsGoWithoutAChangedBlock() {
        sim::Scenario sc;
        sc.Lamps = {Lamp(kNewLamp, true)};
        sc.Lamps[0].LiveValues = false;
        Start(sc);
        QVERIFY(rig->Open(kNewLamp));
        SettingsScreen* s = Screen();
        s->eZone[2]->selectAll();
        QTest::keyClicks(s->eZone[2], "Night");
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
                           .arg(s->eZone[2]->text())
                           .arg(QString::fromLatin1(reinterpret_cast<const char*>(
                                                        rig->LampOf(kNewLamp).TextBlock().data()) +
                                                    96))));
        s->eDescription->selectAll();
        QTest::keyClicks(s->eDescription, "Quiet");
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
        QVERIFY(s->bSmartSet->isVisible());
        QTest::keyPress(s, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(rig->main->CurrentScreen(), static_cast<::Screen*>(s));
        QVERIFY(s->bSave->isEnabled());
        QCOMPARE(rig->Worker().State.load(), WorkerState::SettingsPoll);
    }
};

QTEST_MAIN(SettingsScreenTest)
#include "SettingsScreenTest.moc"
