// The lamp information screen fed as the worker feeds it: the coordinates line and its map
// link, every field of the information block in both languages, the counters and the
// journal messages.
#include "../shell/UiTestKit.h"

#include "core/radio/Records.h"
#include "core/text/Translations.h"
#include "ui/screens/lamp/JournalView.h"
#include "ui/screens/lamp/LampInfoScreen.h"
#include "ui/screens/lamp/LampInfoTexts.h"
#include "ui/screens/lamp/LampListScreen.h"
#include "ui/widgets/DrumCounter.h"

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
            WorkerHold hold(*main->Worker());
            std::memcpy(main->Worker()->EditImage.data(), i.b.data(), i.b.size());
        }
        QCOMPARE(info->SendMessage(MsgInfoChanged), intptr_t(1));
    }
    void Show(int lang) {
        main->LanguageIndex = lang;
        main->ShowScreen(main->lampListScreen);
        main->ShowScreen(info);
    }

  private slots:
    void init() {
        main = uitest::MakeMain(nullptr, nullptr);
        main->startScreen->operateTimer.stop();
        main->lampListScreen = new LampListScreen(*main);
        info = new LampInfoScreen(*main);
        main->lampInfoScreen = info;
    }
    void cleanup() { main.reset(); }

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

        QCOMPARE(info->modelValue->text(), QString("VLM-2256"));
        QCOMPARE(info->versionLabel->text(), "v1.31" + E(lang, 15) + "14.02.2023");
        QCOMPARE(info->firmwareTimeLabel->text(), QString("11:42:05"));
        QCOMPARE(info->madeValue->text(), E(lang, 65));
        QCOMPARE(info->installedValue->text(), QString("31.01.2000"));
        QCOMPARE(info->matrix1PowerValue->text(), QString("54 W (60%)"));
        QCOMPARE(info->matrix2PowerValue->text(), QString("20 W (25%)"));
        QCOMPARE(info->totalPowerValue->text(), QString("74 W"));
        QCOMPARE(info->illuminationValue->text(), QString("13 lux"));
        QCOMPARE(info->matrix1TempValue->text(), E(lang, 50));
        QCOMPARE(info->matrix2TempValue->text(), QString::fromUtf8("-5 °C"));
        QCOMPARE(info->gpsValue->text(), E(lang, 35));
        QCOMPARE(info->stateLabel->text(), E(lang, 43));
        QVERIFY(!info->stateIcon->pixmap().isNull());
        QCOMPARE(info->criticalLink->text(), E(lang, 37));
        QCOMPARE(info->descriptionValue->text(), E(lang, 38));
        QCOMPARE(info->lifetimeValue->text(), "100" + E(lang, 51));
        QCOMPARE(info->usedValue->text(), "101" + E(lang, 51));
        QCOMPARE(info->remainingValue->text(), E(lang, 52));
        QCOMPARE(info->coordinatesValue->text(),
                 lampinfo::CoordinatesText(lang, true, 55012345, 37500000));
        QVERIFY(info->CoordinateLink.endsWith("?mlat=55.012345&mlon=37.500000&zoom=15"));
        QVERIFY(info->CoordinateLink.startsWith(QString::fromStdString(main->Constants().MapHost)));
        QCOMPARE(info->counters[0]->Value(), 1234.5f);
        QCOMPARE(info->counters[1]->Value(), 1.5f);
        QCOMPARE(info->counters[2]->Value(), 0.0f);
        QCOMPARE(info->nextServiceLabel->text(), E(lang, 0));
        QCOMPARE(info->exitButton->text(), E(lang, 3));

        // Equal hours leave "0" hours; an unknown state code keeps the text, drops the image.
        InfoBlock.UsedSeconds.Set(i.v, 3600 * 100);
        InfoBlock.StateCode.Set(i.v, 5);
        InfoBlock.CriticalCount.Set(i.v, 3);
        Deliver(i);
        QCOMPARE(info->remainingValue->text(), "0" + E(lang, 51));
        QCOMPARE(info->stateLabel->text(), E(lang, 43));
        QVERIFY(info->stateIcon->pixmap().isNull());
        QCOMPARE(info->criticalLink->text(), QString("3"));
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
            {info->madeLabel, info->madeValue},
            {info->installedLabel, info->installedValue},
            {info->descriptionLabel, info->descriptionValue},
            {info->versionCaption, info->versionLabel},
            {info->lifetimeLabel, info->lifetimeValue},
            {info->usedLabel, info->usedValue},
            {info->remainingLabel, info->remainingValue},
            {info->totalPowerLabel, info->totalPowerValue},
            {info->gpsLabel, info->gpsValue},
            {info->illuminationLabel, info->illuminationValue},
            {info->matrix1PowerLabel, info->matrix1PowerValue},
            {info->matrix1TempLabel, info->matrix1TempValue},
            {info->matrix2PowerLabel, info->matrix2PowerValue},
            {info->matrix2TempLabel, info->matrix2TempValue},
        };
        for (const auto& [caption, value] : pairs) {
            QVERIFY2(caption->x() + textWidth(caption) < value->x(),
                     qPrintable(caption->text() + " runs into " + value->text()));
            for (QLabel* l : {caption, value})
                QVERIFY2(fits(l), qPrintable(l->text() + " is cut"));
        }
        for (QLabel* l : {info->modelValue, info->nextServiceValue, info->stateLabel,
                          info->criticalLabel, info->criticalLink, info->coordinatesValue})
            QVERIFY2(fits(l), qPrintable(l->text() + " is cut"));
        // Russian puts the count beside the caption's second line.
        if (lang == 0) {
            const QString second = info->criticalLabel->text().section('\n', 1);
            QVERIFY(info->criticalLabel->x() +
                        QFontMetrics(info->criticalLabel->font()).horizontalAdvance(second) <
                    info->criticalLink->x());
        }
        // The sizes the layout asks for are not overridden by the look's defaults.
        QCOMPARE(info->nextServiceValue->font().pixelSize(), 21);
        QCOMPARE(info->totalPowerLabel->font().pixelSize(), 11);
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
        QLabel* l = info->coordinatesValue;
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
        QCOMPARE(info->counters[3]->Value(), 77.7f);
        InfoBlock.EnergyValid.Set(i.v, 0);
        Deliver(i);
        for (auto* c : info->counters)
            QCOMPARE(c->Value(), -1.0f);
    }

    void activeScreenRewritesOnlyChangedFields() {
        Show(1);
        Info i;
        InfoBlock.Led1Temp.Set(i.v, 20);
        Deliver(i);
        QCOMPARE(info->matrix1TempValue->text(), QString::fromUtf8("20 °C"));
        // A label changed behind the screen's back stays as it is while the field does not
        // change, and is rewritten once the screen was deactivated and shown again.
        info->matrix1TempValue->setText("x");
        Deliver(i);
        QCOMPARE(info->matrix1TempValue->text(), QString("x"));
        main->ShowScreen(main->lampListScreen);
        Deliver(i);
        QCOMPARE(info->matrix1TempValue->text(), QString::fromUtf8("20 °C"));
    }

    // Values of a lamp that misses its polls turn grey and say how long it has been silent;
    // the next answer brings them back.
    void valuesShowTheirAgeWhileTheLampIsSilent() {
        Show(1);
        main->StopWorker();
        LampWorker* w = main->Worker();
        w->InfoErrors = 1;
        info->checkSilence();
        QVERIFY(info->silenceLabel->isHidden());
        QVERIFY(info->modelValue->isEnabled());
        w->InfoErrors = 2;
        info->checkSilence();
        QVERIFY(!info->silenceLabel->isHidden());
        QVERIFY(info->silenceLabel->text().startsWith("No answer for"));
        for (QLabel* l : {info->modelValue, info->matrix1TempValue, info->coordinatesValue})
            QVERIFY(!l->isEnabled());
        QVERIFY(info->criticalLabel->isEnabled()); // captions stay as they are
        w->InfoErrors = 0;
        info->checkSilence();
        QVERIFY(info->silenceLabel->isHidden());
        QVERIFY(info->modelValue->isEnabled());
    }

    void serialNumberComesFromTheLampAddress() {
        {
            WorkerHold hold(*main->Worker());
            main->Worker()->LampAddress = {0x21, 0x11, 0x09, 0x0A, 0xFF};
        }
        Show(1);
        QCOMPARE(info->serialValue->text(), QString("2111090AFF"));
    }

    void shortcutsActOnlyThroughEnabledButtons() {
        Show(1);
        main->StopWorker(); // requests are taken but never answered: the test answers them
        info->settingsButton->setEnabled(false);
        QTest::keyPress(info, Qt::Key_1, Qt::ControlModifier);
        QVERIFY(info->waitAnimation->isHidden());
        info->settingsButton->setEnabled(true);
        QTest::keyPress(info, Qt::Key_1, Qt::ControlModifier);
        QVERIFY(!info->waitAnimation->isHidden()); // the settings request went out
        QVERIFY(!info->settingsButton->isEnabled() && !info->exitButton->isEnabled());
        // Its answer re-enables both; without a settings screen nothing else happens.
        QCOMPARE(info->SendMessage(MsgSettingsOpenDone, 0), intptr_t(1));
        QVERIFY(info->settingsButton->isEnabled() && info->exitButton->isEnabled());
        QVERIFY(info->waitAnimation->isHidden());
        QVERIFY(main->CurrentScreen() == info);

        // A second request while the first is pending is refused with the error text, and
        // the buttons stay disabled until an answer comes.
        uitest::Shown shown;
        uitest::ConfirmNext(&shown);
        QTest::keyPress(info, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(shown.text, E(1, 45));
        QVERIFY(!info->exitButton->isEnabled() && !info->waitAnimation->isHidden());
    }

    // Tab goes from button to button with a visible focus, and Enter works the focused one.
    void theKeyboardReachesTheButtons() {
        main->show();
        Show(1);
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        main->StopWorker();
        info->settingsButton->setFocus();
        QTest::keyClick(info->settingsButton, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), info->exitButton);
        QTest::keyClick(info->exitButton, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), info->locateButton);
        QVERIFY(!info->locateButton->toolTip().isEmpty());
        QVERIFY(info->locateButton->toolTip().contains("Ctrl+L"));
        QTest::keyClick(info->locateButton, Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(info->exitButton, Qt::Key_Return);
        QVERIFY(!info->exitButton->isEnabled()); // the way back to the list was asked for
        QVERIFY(!info->waitAnimation->isHidden());
    }

    // Pointing at the journal's scroll bar asks for the next page when the end is near.
    void hoveringTheScrollBarAsksForMoreJournal() {
        main->show();
        Show(1);
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        QVERIFY(info->journal->scrollBar()->isVisible()); // 19 empty rows do not fit the box
        LampWorker* w = main->Worker();
        QVERIFY(w && w->Running());
        QTest::mouseMove(info->journal->scrollBar(), info->journal->scrollBar()->rect().center());
        WorkerHold hold(*w);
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
        QCOMPARE(info->journal->journal().CountEvents(), 2);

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
        QCOMPARE(info->journal->journal().CountEvents(), 2);
        QCOMPARE(info->journal->table()->rowCount(), info->journal->rows().RowCount());
        QCOMPARE(info->journal->table()->columnSpan(0, 0), 7); // day bar across the row
        QCOMPARE(info->journal->table()->columnSpan(1, 0), 1);
        QVERIFY(!info->journal->table()->grab().isNull());
        QCOMPARE(info->SendMessage(MsgJournalRestart, 0, 0), intptr_t(1));
        QCOMPARE(info->journal->journal().CountEvents(), 0);
        QCOMPARE(info->journal->table()->rowCount(), 19);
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
        info->exitButton->setEnabled(false);
        info->settingsButton->setEnabled(false);
        info->waitAnimation->show();
        uitest::Shown shown;
        if (entry >= 0) uitest::ConfirmNext(&shown);
        QCOMPARE(info->SendMessage(msg, uintptr_t(result)), intptr_t(1));
        QVERIFY(info->waitAnimation->isHidden());
        if (entry >= 0) QCOMPARE(shown.text, E(0, entry).replace("\r\n", "\n"));
        if (toList)
            QTRY_VERIFY(main->CurrentScreen() == main->lampListScreen);
        else
            QVERIFY(main->CurrentScreen() == info);
        if (toList) QVERIFY(info->exitButton->isEnabled() && info->settingsButton->isEnabled());
    }

    void radioTestResultIsShown() {
        Show(1);
        info->radioTestButton->setEnabled(false);
        info->waitAnimation->show();
        QCOMPARE(info->SendMessage(MsgRadioTestDone, 7), intptr_t(1));
        QCOMPARE(info->radioTestLabel->text(), QString("ERROR COUNT = 7"));
        QVERIFY(!info->radioTestLabel->isHidden());
        QVERIFY(info->radioTestButton->isEnabled() && info->waitAnimation->isHidden());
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
        const QImage img = info->journal->table()->grab().toImage();
        const auto at = [&](int row, int col) {
            const QRect r = info->journal->table()->visualRect(
                info->journal->table()->model()->index(row, col));
            return QColor(img.pixel(r.topLeft() + QPoint(2, 2)));
        };
        for (int col : {0, 2, 6})
            QCOMPARE(at(0, col), QColor(128, 128, 128));
        QCOMPARE(at(1, 5), QColor(204, 204, 204)); // odd row
        QCOMPARE(at(2, 5), QColor(255, 8, 37));    // critical
        QCOMPARE(at(3, 5), QColor(204, 204, 204));
        QCOMPARE(at(4, 5), QColor(0xEF, 0xEF, 0xEF));
        QCOMPARE(QString::fromStdString(info->journal->journal().DisplayText(5, 2)), QString("?"));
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
        QTRY_VERIFY(main->CurrentScreen() == main->lampListScreen);
    }
};

QTEST_MAIN(LampInfoTest)
#include "LampInfoTest.moc"
