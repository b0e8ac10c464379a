// The settings screen on the instant simulator, for both settings layouts: opened from the
// information screen, every kind of control reaching the lamp, schedule drags with undo,
// shortcuts, and settings files through the comparison dialog.
#include "SettingsRig.h"

using namespace settingstest;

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
        QCOMPARE(s->newClock->isVisible(), isNew);
        QCOMPARE(s->oldClock->isVisible(), !isNew);
        // Both matrices at 8000: position 100, the chain on.
        QCOMPARE(s->power1Slider->value(), 100);
        QVERIFY(s->chainButton->isChecked());

        // Chained, one bar moves both.
        s->power1Slider->setValue(90);
        QCOMPARE(s->power2Slider->value(), 90);
        QVERIFY(LampHas(isNew, 14, 7200));
        QCOMPARE(U16(rig->Block(Serial(isNew)), 18), uint16_t(7200));
        // Unchained, each its own.
        QTest::mouseClick(s->chainButton, Qt::LeftButton);
        QVERIFY(!s->chainButton->isChecked());
        QTest::mouseClick(s->power2MinusButton, Qt::LeftButton);
        QVERIFY(LampHas(isNew, 18, 7120));
        QCOMPARE(U16(rig->Block(Serial(isNew)), 14), uint16_t(7200));

        // Options.
        const bool photo = L(isNew).PhotoSensorOn.Get(V(rig->Block(Serial(isNew))));
        QTest::mouseClick(s->photoButton, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor(
            [&] {
                return L(isNew).PhotoSensorOn.Get(V(rig->Block(Serial(isNew)))) != photo &&
                       rig->Idle();
            },
            kWait));
        QTest::mouseClick(s->compensationButton, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor(
            [&] { return L(isNew).DegradationOn.Get(V(rig->Block(Serial(isNew)))) && rig->Idle(); },
            kWait));

        // Time zone, typed; a digit more is out of range and goes back to the zone on its
        // way, before the screen has seen the lamp report anything.
        s->timeZoneEdit->selectAll();
        QTest::keyClicks(s->timeZoneEdit, "5");
        QCOMPARE(s->timeZoneEdit->text(), QString("+5"));
        QTest::keyClicks(s->timeZoneEdit, "0");
        QCOMPARE(s->timeZoneEdit->text(), QString("+5"));
        QVERIFY(QTest::qWaitFor(
            [&] { return L(isNew).TimeZone.Get(V(rig->Block(Serial(isNew)))) == 5 && rig->Idle(); },
            kWait));
        // And once the lamp has it: still that zone, nothing sent.
        QTest::keyClicks(s->timeZoneEdit, "9");
        QCOMPARE(s->timeZoneEdit->text(), QString("+5"));
        QVERIFY(rig->Idle());

        // Description, typed.
        s->descriptionEdit->selectAll();
        QTest::keyClicks(s->descriptionEdit, "Pole 7");
        QVERIFY(QTest::qWaitFor(
            [&] {
                return L(isNew).Description.Get(V(rig->Block(Serial(isNew)))) == "Pole 7" &&
                       rig->Idle();
            },
            kWait));

        // Apply: the lamp keeps the settings.
        QTest::mouseClick(s->saveButton, Qt::LeftButton);
        QVERIFY(!s->saveButton->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return s->saveButton->isEnabled(); }, kWait));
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
        QCOMPARE(Screen()->power1Slider->value(), 100);
        QCOMPARE(Screen()->power2Slider->value(), 100);
        QVERIFY(Screen()->chainButton->isChecked());
        QVERIFY(!Screen()->chainButton->isEnabled());
    }

    void shortcutsActOnKeyPress() {
        Start();
        QVERIFY(rig->Open(kOldLamp));
        SettingsScreen* s = Screen();
        QTest::keyPress(s, Qt::Key_X, Qt::ControlModifier); // chain off
        QVERIFY(!s->chainButton->isChecked());
        QTest::keyPress(s, Qt::Key_Q, Qt::ControlModifier);
        QTest::keyPress(s, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(s->power1Slider->value(), 101);
        QCOMPARE(s->power2Slider->value(), 99);
        QVERIFY(LampHas(false, 14, 8080));
        QTest::keyPress(s, Qt::Key_5, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(rig->main->CurrentScreen() == rig->main->lampInfoScreen, kWait);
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
        if (s->autoButton->isChecked()) QTest::mouseClick(s->autoButton, Qt::LeftButton);
        QVERIFY(!s->autoButton->isChecked());
        const size_t point = isNew ? 4 : 3;
        const int start = isNew ? s->WeekdayNew.Item(item)->Time : s->WeekdayOld.Item(item)->Time;
        const int local =
            isNew ? DragTime(s->newClock, item, -37) : DragTime(s->oldClock, item, -37);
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
        QTest::mouseClick(s->saveFileButton, Qt::LeftButton);
        const std::vector<uint8_t> image = ReadAll(path + ".qsls");
        QCOMPARE(image.size(), isNew ? files::SettingsFileV2Size : files::SettingsFileV1Size);
        QCOMPARE(files::SettingsFileVersion(ByteView(image.data(), image.size())), isNew ? 2 : 1);

        // Change the lamp: a power, an option and the weekday schedule.
        QTest::mouseClick(s->chainButton, Qt::LeftButton);
        s->power1Slider->setValue(50);
        QTest::mouseClick(s->gpsButton, Qt::LeftButton);
        if (isNew)
            DragTime(s->newClock, 4, -37);
        else
            DragTime(s->oldClock, 1, -37);
        QVERIFY(LampHas(isNew, 14, 4000));

        // Cancel writes nothing.
        int rows = 0;
        AnswerNextDiff(false, &rows);
        s->NextLoadPath = path + ".qsls";
        QTest::mouseClick(s->loadFileButton, Qt::LeftButton);
        QVERIFY(rows >= 2);
        QVERIFY(rig->Idle());
        QCOMPARE(U16(rig->Block(Serial(isNew)), 14), uint16_t(4000));

        // Apply brings the lamp back as it was.
        AnswerNextDiff(true);
        s->NextLoadPath = path + ".qsls";
        QTest::mouseClick(s->loadFileButton, Qt::LeftButton);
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
        QCOMPARE(s->power1Slider->value(), settings::PositionOf(U16(original, 14)));
    }

    // A file of the other layout (50), a changed byte, a short file and a foreign magic (49):
    // refused, nothing written.
    void badFilesAreRefused() {
        Start();
        QVERIFY(rig->Open(kOldLamp));
        SettingsScreen* s = Screen();
        const QString v1 = dir.filePath("v1.qsls");
        s->NextSavePath = v1;
        QTest::mouseClick(s->saveFileButton, Qt::LeftButton);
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
            QTest::mouseClick(s->loadFileButton, Qt::LeftButton);
            QCOMPARE(shown.text, S(1, c.message));
            QVERIFY(rig->Idle());
        }
        // A file that cannot be written says so.
        uitest::Shown shown;
        uitest::ConfirmNext(&shown);
        s->NextSavePath = dir.filePath("no/such/folder/x.qsls");
        QTest::mouseClick(s->saveFileButton, Qt::LeftButton);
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
            QTest::mouseClick(d->cancelButton, Qt::LeftButton);
        });
        s->NextSavePath = path;
        QTest::mouseClick(s->saveFileButton, Qt::LeftButton);
        QCOMPARE(asked.text, S(1, settings::Text::FileExists));
        QCOMPARE(ReadAll(path).size(), size_t(3));
        uitest::ConfirmNext(nullptr);
        s->NextSavePath = path;
        QTest::mouseClick(s->saveFileButton, Qt::LeftButton);
        QCOMPARE(ReadAll(path).size(), files::SettingsFileV2Size);
    }
};

QTEST_MAIN(SettingsScreenTest)
#include "SettingsScreenTest.moc"
