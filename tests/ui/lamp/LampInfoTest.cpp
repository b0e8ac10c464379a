// The lamp information screen fed as the worker feeds it: the coordinates line and its map
// link, every field of the information block in both languages, the counters and the
// journal messages.
#include "../shell/UiTestKit.h"

#include "core/radio/Records.h"
#include "core/text/Translations.h"
#include "ui/widgets/DrumCounter.h"
#include "ui/screens/lamp/LampInfoScreen.h"
#include "ui/screens/lamp/LampListScreen.h"

#include <QScrollBar>
#include <QTableWidget>
#include <QtTest>

#include <cstring>

using records::InfoBlock;

namespace {

QString E(int lang, int entry) {
    return QString::fromUtf8(TranslationText(lang, entry));
}

struct Info {
    std::array<uint8_t, 149> b{};
    MutableByteView v{b.data(), b.size()};
};

} // namespace

class LampInfoTest : public QObject {
    Q_OBJECT
    std::unique_ptr<MainWindow> main;
    LampInfoScreen* info = nullptr;

    void Deliver(const Info& i) {
        {
            auto hold = main->Worker()->Hold();
            std::memcpy(main->Worker()->EditImage.data(), i.b.data(), i.b.size());
        }
        QCOMPARE(info->SendMessage(MsgInfoChanged), intptr_t(1));
    }
    void Show(int lang) {
        main->LanguageIndex = lang;
        main->ShowScreen(main->fLampList);
        main->ShowScreen(info);
    }

  private slots:
    void init() {
        main = uitest::MakeMain(nullptr, nullptr);
        main->fStart->tmrOperate.stop();
        main->fLampList = new LampListScreen(*main);
        info = new LampInfoScreen(*main);
        main->fLampInfo = info;
    }
    void cleanup() { main.reset(); }

    void coordinatesLine_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("lat");
        QTest::addColumn<int>("lon");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("query");
        QTest::newRow("north east")
            << 1 << true << 55012345 << 37500000 << "55,012345 N   37,500000 E"
            << "?mlat=55.012345&mlon=37.500000&zoom=15";
        QTest::newRow("south west ru") << 0 << true << -500000 << -73000001
                                       << QString::fromUtf8("0,500000 ю.ш.   73,000001 з.д.")
                                       << "?mlat=-0.500000&mlon=-73.000001&zoom=15";
        QTest::newRow("extreme field")
            << 1 << true << int(INT32_MIN) << 1 << "2147,483648 S   0,000001 E"
            << "?mlat=-2147.483648&mlon=0.000001&zoom=15";
        QTest::newRow("not valid") << 1 << false << 55012345 << 37500000 << "Not determined"
                                   << "";
        QTest::newRow("both zero")
            << 0 << true << 0 << 0 << QString::fromUtf8("Не определены") << "";
    }
    void coordinatesLine() {
        QFETCH(int, lang);
        QFETCH(bool, valid);
        QFETCH(int, lat);
        QFETCH(int, lon);
        QFETCH(QString, line);
        QFETCH(QString, query);
        QCOMPARE(LampInfoScreen::CoordinatesText(lang, valid, lat, lon), line);
        const QString host = "https://map.example/";
        QCOMPARE(LampInfoScreen::MapLink(host, valid, lat, lon), query.isEmpty() ? "" : host + query);
    }

    void fieldsShowTheInformationBlock_data() {
        QTest::addColumn<int>("lang");
        QTest::newRow("English") << 1;
        QTest::newRow("Russian") << 0;
    }
    void fieldsShowTheInformationBlock() {
        QFETCH(int, lang);
        Show(lang);
        Info i;
        InfoBlock.Model.Set(i.v, "VLM-2256");
        InfoBlock.FirmwareVersion.Set(i.v, "v1.31");
        InfoBlock.FirmwareDate.Set(i.v, "14.02.2023");
        InfoBlock.FirmwareTime.Set(i.v, "11:42:05");
        InfoBlock.ManufactureDate.Set(i.v, 2591999); // unset
        InfoBlock.InstallDate.Set(i.v, 2592000);
        InfoBlock.Led1Power.Set(i.v, 54.4f);
        InfoBlock.Led1Percent.Set(i.v, 6099);
        InfoBlock.Led2Power.Set(i.v, 20.0f);
        InfoBlock.Led2Percent.Set(i.v, 2500);
        InfoBlock.Illumination.Set(i.v, 12.6f);
        InfoBlock.Led1Temp.Set(i.v, -128);
        InfoBlock.Led2Temp.Set(i.v, -5);
        InfoBlock.GpsOn.Set(i.v, true);
        InfoBlock.StateCode.Set(i.v, 60);
        InfoBlock.CriticalCount.Set(i.v, 0);
        InfoBlock.LifetimeSeconds.Set(i.v, 3600 * 100 + 5);
        InfoBlock.UsedSeconds.Set(i.v, 3600 * 101);
        InfoBlock.CoordinatesValid.Set(i.v, true);
        InfoBlock.Latitude.Set(i.v, 55012345);
        InfoBlock.Longitude.Set(i.v, 37500000);
        InfoBlock.EnergyValid.Set(i.v, 1);
        InfoBlock.EnergyTotal.Set(i.v, 1234.5f);
        InfoBlock.EnergyDay.Set(i.v, 1.5f);
        Deliver(i);

        QCOMPARE(info->labModelValue->text(), QString("VLM-2256"));
        QCOMPARE(info->labversionValue->text(), "v1.31" + E(lang, 15) + "14.02.2023");
        QCOMPARE(info->labversionTime->text(), QString("11:42:05"));
        QCOMPARE(info->labManDTValue->text(), E(lang, 65));
        QCOMPARE(info->labMonValue->text(), QString("31.01.2000"));
        QCOMPARE(info->labMatrix1PowerValue->text(), QString("54 W (60%)"));
        QCOMPARE(info->labMatrix2PowerValue->text(), QString("20 W (25%)"));
        QCOMPARE(info->labSumPowerValue->text(), QString("74 W"));
        QCOMPARE(info->labLUXSensorValue->text(), QString("13 lux"));
        QCOMPARE(info->labMatrix1TempValue->text(), E(lang, 50));
        QCOMPARE(info->labMatrix2TempValue->text(), QString::fromUtf8("-5 °C"));
        QCOMPARE(info->labGPSStateValue->text(), E(lang, 35));
        QCOMPARE(info->labStateStatus->text(), E(lang, 43));
        QVERIFY(!info->imState->pixmap().isNull());
        QCOMPARE(info->labCriticalValue->text(), E(lang, 37));
        QCOMPARE(info->labAboutValue->text(), E(lang, 38));
        QCOMPARE(info->labResFullValue->text(), "100" + E(lang, 51));
        QCOMPARE(info->labResNowValue->text(), "101" + E(lang, 51));
        QCOMPARE(info->labResRemainValue->text(), E(lang, 52));
        QCOMPARE(info->labCoordinateValue->text(),
                 LampInfoScreen::CoordinatesText(lang, true, 55012345, 37500000));
        QVERIFY(info->CoordinateLink.endsWith("?mlat=55.012345&mlon=37.500000&zoom=15"));
        QVERIFY(info->CoordinateLink.startsWith(QString::fromStdString(main->Constants().MapHost)));
        QCOMPARE(info->Counters[0]->Value(), 1234.5f);
        QCOMPARE(info->Counters[1]->Value(), 1.5f);
        QCOMPARE(info->Counters[2]->Value(), 0.0f);
        QCOMPARE(info->labNextTO->text(), E(lang, 0));
        QCOMPARE(info->bExit->text(), E(lang, 3));

        // Equal hours leave "0" hours; an unknown state code keeps the text, drops the image.
        InfoBlock.UsedSeconds.Set(i.v, 3600 * 100);
        InfoBlock.StateCode.Set(i.v, 5);
        InfoBlock.CriticalCount.Set(i.v, 3);
        Deliver(i);
        QCOMPARE(info->labResRemainValue->text(), "0" + E(lang, 51));
        QCOMPARE(info->labStateStatus->text(), E(lang, 43));
        QVERIFY(info->imState->pixmap().isNull());
        QCOMPARE(info->labCriticalValue->text(), QString("3"));
    }

    // With the longest texts a lamp can produce, no caption runs into the value beside it
    // and no text is cut at the edge of its own box, in either language.
    void textsFitTheirPlaces_data() {
        QTest::addColumn<int>("lang");
        QTest::newRow("English") << 1;
        QTest::newRow("Russian") << 0;
    }
    void textsFitTheirPlaces() {
        QFETCH(int, lang);
        Show(lang);
        Info i;
        InfoBlock.Model.Set(i.v, "WWWWWWWW");
        InfoBlock.ManufactureDate.Set(i.v, 999999999); // 2031: a date with wide digits
        InfoBlock.InstallDate.Set(i.v, 999999999);
        InfoBlock.Led1Power.Set(i.v, 888.0f);
        InfoBlock.Led1Percent.Set(i.v, 10000);
        InfoBlock.Led2Power.Set(i.v, 888.0f);
        InfoBlock.Led2Percent.Set(i.v, 10000);
        InfoBlock.Illumination.Set(i.v, 88888.0f);
        InfoBlock.Led1Temp.Set(i.v, -128);
        InfoBlock.Led2Temp.Set(i.v, -128);
        InfoBlock.LifetimeSeconds.Set(i.v, 3600 * 99999);
        InfoBlock.UsedSeconds.Set(i.v, 3600 * 88888);
        InfoBlock.CriticalCount.Set(i.v, 65535);
        Deliver(i);

        const auto textWidth = [](QLabel* l) {
            l->ensurePolished();
            int w = 0;
            for (const QString& line : l->text().split('\n'))
                w = std::max(w, QFontMetrics(l->font()).horizontalAdvance(line));
            return w;
        };
        const auto fits = [](QLabel* l) {
            l->ensurePolished();
            const int flags = l->wordWrap() ? Qt::TextWordWrap : 0;
            const QRect r = QFontMetrics(l->font()).boundingRect(QRect(0, 0, l->width(), 10000),
                                                                 flags, l->text());
            return r.width() <= l->width() && r.height() <= l->height();
        };
        const std::pair<QLabel*, QLabel*> pairs[] = {
            {info->labManDT, info->labManDTValue},
            {info->labMonDT, info->labMonValue},
            {info->labAbout, info->labAboutValue},
            {info->labVersion, info->labversionValue},
            {info->labResFull, info->labResFullValue},
            {info->labResNow, info->labResNowValue},
            {info->labResRemain, info->labResRemainValue},
            {info->labSumPower, info->labSumPowerValue},
            {info->labGPSState, info->labGPSStateValue},
            {info->labLUXSensor, info->labLUXSensorValue},
            {info->labMatrix1Power, info->labMatrix1PowerValue},
            {info->labMatrix1Temp, info->labMatrix1TempValue},
            {info->labMatrix2Power, info->labMatrix2PowerValue},
            {info->labMatrix2Temp, info->labMatrix2TempValue},
        };
        for (const auto& [caption, value] : pairs) {
            QVERIFY2(caption->x() + textWidth(caption) < value->x(),
                     qPrintable(caption->text() + " runs into " + value->text()));
            for (QLabel* l : {caption, value})
                QVERIFY2(fits(l), qPrintable(l->text() + " is cut"));
        }
        for (QLabel* l : {info->labModelValue, info->labNextTOValue, info->labStateStatus,
                          info->labCritical, info->labCriticalValue, info->labCoordinateValue})
            QVERIFY2(fits(l), qPrintable(l->text() + " is cut"));
        // Russian puts the count beside the caption's second line.
        if (lang == 0) {
            const QString second = info->labCritical->text().section('\n', 1);
            QVERIFY(info->labCritical->x() +
                        QFontMetrics(info->labCritical->font()).horizontalAdvance(second) <
                    info->labCriticalValue->x());
        }
        // The sizes the layout asks for are not overridden by the look's defaults.
        QCOMPARE(info->labNextTOValue->font().pixelSize(), 21);
        QCOMPARE(info->labSumPower->font().pixelSize(), 11);
    }

    // Valid coordinates are drawn as a blue link with the hand cursor; without them the
    // line is plain again.
    void coordinatesLinkShowsOnlyWithCoordinates() {
        Show(1);
        Info i;
        InfoBlock.CoordinatesValid.Set(i.v, true);
        InfoBlock.Latitude.Set(i.v, 55012345);
        InfoBlock.Longitude.Set(i.v, 37500000);
        Deliver(i);
        QLabel* l = info->labCoordinateValue;
        const auto colour = [l] {
            l->ensurePolished();
            return l->palette().color(QPalette::WindowText);
        };
        QCOMPARE(colour(), QColor(0, 0, 255));
        QCOMPARE(l->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!l->font().underline()); // it would hide the decimal commas
        QCOMPARE(l->font().pixelSize(), 13);
        InfoBlock.CoordinatesValid.Set(i.v, false);
        Deliver(i);
        QVERIFY(colour() != QColor(0, 0, 255));
        QCOMPARE(l->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(info->CoordinateLink.isEmpty());
    }

    void countersGoEmptyWhenTheLampSaysTheyAreInvalid() {
        Show(1);
        Info i;
        InfoBlock.EnergyValid.Set(i.v, 1);
        InfoBlock.EnergyYear.Set(i.v, 77.7f);
        Deliver(i);
        QCOMPARE(info->Counters[3]->Value(), 77.7f);
        InfoBlock.EnergyValid.Set(i.v, 0);
        Deliver(i);
        for (auto* c : info->Counters)
            QCOMPARE(c->Value(), -1.0f);
    }

    void activeScreenRewritesOnlyChangedFields() {
        Show(1);
        Info i;
        InfoBlock.Led1Temp.Set(i.v, 20);
        Deliver(i);
        QCOMPARE(info->labMatrix1TempValue->text(), QString::fromUtf8("20 °C"));
        // A label changed behind the screen's back stays as it is while the field does not
        // change, and is rewritten once the screen was deactivated and shown again.
        info->labMatrix1TempValue->setText("x");
        Deliver(i);
        QCOMPARE(info->labMatrix1TempValue->text(), QString("x"));
        main->ShowScreen(main->fLampList);
        Deliver(i);
        QCOMPARE(info->labMatrix1TempValue->text(), QString::fromUtf8("20 °C"));
    }

    void serialNumberComesFromTheLampAddress() {
        {
            auto hold = main->Worker()->Hold();
            main->Worker()->LampAddress = {0x21, 0x11, 0x09, 0x0A, 0xFF};
        }
        Show(1);
        QCOMPARE(info->labSNValue->text(), QString("2111090AFF"));
    }

    void shortcutsActOnlyThroughEnabledButtons() {
        Show(1);
        main->StopWorker(); // requests are taken but never answered: the test answers them
        info->bSet->setEnabled(false);
        QTest::keyRelease(info, Qt::Key_1, Qt::ControlModifier);
        QVERIFY(info->imWait->isHidden());
        info->bSet->setEnabled(true);
        QTest::keyRelease(info, Qt::Key_1, Qt::ControlModifier);
        QVERIFY(!info->imWait->isHidden()); // the settings request went out
        QVERIFY(!info->bSet->isEnabled() && !info->bExit->isEnabled());
        // Its answer re-enables both; without a settings screen nothing else happens.
        QCOMPARE(info->SendMessage(MsgSettingsOpenDone, 0), intptr_t(1));
        QVERIFY(info->bSet->isEnabled() && info->bExit->isEnabled());
        QVERIFY(info->imWait->isHidden());
        QVERIFY(main->CurrentScreen() == info);

        // A second request while the first is pending is refused with the error text, and
        // the buttons stay disabled until an answer comes.
        uitest::Shown shown;
        uitest::ConfirmNext(&shown);
        QTest::keyRelease(info, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(shown.text, E(1, 45));
        QVERIFY(!info->bExit->isEnabled() && !info->imWait->isHidden());
    }

    // Pointing at the journal's scroll bar asks for the next page when the end is near.
    void hoveringTheScrollBarAsksForMoreJournal() {
        main->show();
        Show(1);
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QVERIFY(info->sbsg->isVisible()); // 19 empty rows do not fit the box
        LampWorker* w = main->Worker();
        QVERIFY(w && w->Running());
        QTest::mouseMove(info->sbsg, info->sbsg->rect().center());
        auto hold = w->Hold();
        QVERIFY(w->PendingFlags[0] & 0x04);
        QCOMPARE(w->JournalStart, int16_t(0));
        QCOMPARE(w->JournalCount, uint16_t(LampInfoScreen::JournalPage));
    }

    void journalPagesOfBadLengthAreRefused() {
        std::array<uint8_t, 24> page{};
        QCOMPARE(info->SendMessage(MsgJournalRecords, reinterpret_cast<uintptr_t>(page.data()), 13),
                 intptr_t(0));
        QCOMPARE(info->SendMessage(MsgJournalRecords, 0, 12), intptr_t(0));
        QCOMPARE(info->SendMessage(MsgJournalRestart, 1, 0), intptr_t(0));

        // Two records of different days: a day row above each event.
        records::JournalEntry a{86400 * 400, 0, 10, 25, 26, 40.0f};
        records::JournalEntry b{86400 * 300, 0, 4, -128, 26, 0.0f};
        records::EncodeJournalRecord({page.data(), page.size()}, 0, a);
        records::EncodeJournalRecord({page.data(), page.size()}, 12, b);
        QCOMPARE(info->SendMessage(MsgJournalRecords, reinterpret_cast<uintptr_t>(page.data()), 24),
                 intptr_t(1));
        QCOMPARE(info->History.CountEvents(), 2);

        // A page of the critical journal that arrives after the user is back on the event
        // journal is not mixed into it.
        LampWorker* w = main->Worker();
        QVERIFY(w);
        std::array<uint8_t, 12> other{};
        records::EncodeJournalRecord({other.data(), other.size()}, 0,
                                     records::JournalEntry{86400 * 200, 0, 7, 20, 20, 1.0f});
        w->LastOpcode = Opcode::ReadCriticalJournal;
        QCOMPARE(
            info->SendMessage(MsgJournalRecords, reinterpret_cast<uintptr_t>(other.data()), 12),
            intptr_t(1));
        w->LastOpcode = Opcode{};
        QCOMPARE(info->History.CountEvents(), 2);
        QCOMPARE(info->sg->rowCount(), info->HistoryGrid.RowCount());
        QCOMPARE(info->sg->columnSpan(0, 0), 7); // day bar across the row
        QCOMPARE(info->sg->columnSpan(1, 0), 1);
        QCOMPARE(info->sg->height(), info->sg->rowCount() * (LampInfoScreen::JournalRowHeight + 1));
        QVERIFY(!info->sg->grab().isNull());
        QCOMPARE(info->SendMessage(MsgJournalRestart, 0, 0), intptr_t(1));
        QCOMPARE(info->History.CountEvents(), 0);
        QCOMPARE(info->sg->rowCount(), 19);
    }

    // Results of leaving for the list or the settings: failures show their text and go
    // back to the list; a disconnect that worked shows the list without a word.
    void leaveResultsShowTheirTexts_data() {
        QTest::addColumn<uint>("msg");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("entry"); // -1: no dialog
        QTest::addColumn<bool>("toList");
        QTest::newRow("disconnected") << uint(MsgLeaveDone) << 0 << -1 << true;
        QTest::newRow("disconnect: error limit") << uint(MsgLeaveDone) << 1 << 46 << true;
        QTest::newRow("disconnect: no screen") << uint(MsgLeaveDone) << 2 << 47 << true;
        QTest::newRow("settings: error limit") << uint(MsgSettingsOpenDone) << 1 << 46 << true;
        QTest::newRow("settings: no screen") << uint(MsgSettingsOpenDone) << 2 << 47 << true;
        QTest::newRow("disconnect: other code") << uint(MsgLeaveDone) << 9 << -1 << false;
    }
    void leaveResultsShowTheirTexts() {
        QFETCH(uint, msg);
        QFETCH(int, result);
        QFETCH(int, entry);
        QFETCH(bool, toList);
        Show(0);
        main->StopWorker(); // the return to the list needs no request then
        info->bExit->setEnabled(false);
        info->bSet->setEnabled(false);
        info->imWait->show();
        uitest::Shown shown;
        if (entry >= 0) uitest::ConfirmNext(&shown);
        QCOMPARE(info->SendMessage(msg, uintptr_t(result)), intptr_t(1));
        QVERIFY(info->imWait->isHidden());
        if (entry >= 0) QCOMPARE(shown.text, E(0, entry).replace("\r\n", "\n"));
        if (toList)
            QTRY_VERIFY(main->CurrentScreen() == main->fLampList);
        else
            QVERIFY(main->CurrentScreen() == info);
        if (toList) QVERIFY(info->bExit->isEnabled() && info->bSet->isEnabled());
    }

    void radioTestResultIsShown() {
        Show(1);
        info->bRFTest->setEnabled(false);
        info->imWait->show();
        QCOMPARE(info->SendMessage(MsgRadioTestDone, 7), intptr_t(1));
        QCOMPARE(info->labTest->text(), QString("ERROR COUNT = 7"));
        QVERIFY(!info->labTest->isHidden());
        QVERIFY(info->bRFTest->isEnabled() && info->imWait->isHidden());
    }

    // The journal's own drawing: a grey day bar across every visible column, critical
    // events on red, other rows alternating grey and the screen's background.
    void journalRowsAreDrawnByKind() {
        std::array<uint8_t, 24> page{};
        records::EncodeJournalRecord({page.data(), page.size()}, 0,
                                     records::JournalEntry{86400 * 400 + 100, 0, 10, 25, 26, 4});
        records::EncodeJournalRecord({page.data(), page.size()}, 12,
                                     records::JournalEntry{86400 * 400 + 50, 0, 4, -128, 26, 0});
        QCOMPARE(info->SendMessage(MsgJournalRecords, reinterpret_cast<uintptr_t>(page.data()), 24),
                 intptr_t(1));
        const QImage img = info->sg->grab().toImage();
        const auto at = [&](int row, int col) {
            const QRect r = info->sg->visualRect(info->sg->model()->index(row, col));
            return QColor(img.pixel(r.topLeft() + QPoint(2, 2)));
        };
        for (int col : {0, 2, 6})
            QCOMPARE(at(0, col), QColor(128, 128, 128));
        QCOMPARE(at(1, 5), QColor(204, 204, 204)); // odd row
        QCOMPARE(at(2, 5), QColor(255, 8, 37));    // critical
        QCOMPARE(at(3, 5), QColor(204, 204, 204));
        QCOMPARE(at(4, 5), QColor(0xEF, 0xEF, 0xEF));
        QCOMPARE(QString::fromStdString(info->History.DisplayText(5, 2)), QString("?"));
    }

    void lostTransceiverAndLampReturnToTheList_data() {
        QTest::addColumn<uint>("msg");
        QTest::addColumn<int>("entry");
        QTest::newRow("transceiver") << uint(MsgTransceiverLost) << 48;
        QTest::newRow("lamp") << uint(MsgLampLost) << 49;
    }
    void lostTransceiverAndLampReturnToTheList() {
        QFETCH(uint, msg);
        QFETCH(int, entry);
        Show(1);
        main->StopWorker(); // nothing to ask: the list is shown at once
        uitest::Shown shown;
        uitest::ConfirmNext(&shown);
        QCOMPARE(info->SendMessage(msg), intptr_t(1));
        QCOMPARE(shown.text, E(1, entry).replace("\r\n", "\n"));
        QTRY_VERIFY(main->CurrentScreen() == main->fLampList);
    }
};

QTEST_MAIN(LampInfoTest)
#include "LampInfoTest.moc"
