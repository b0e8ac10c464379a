// The service screen against the simulated lamp: opening with the right and a wrong service
// code, every kind of control reaching the lamp and confirmed by it, the sun angle in
// minutes, and the mended faults (showing writes nothing back, an emptied edit sends
// nothing, destructive actions ask first, a failed return leaves for the list, the load
// button is gone).
#include "ServiceRig.h"

#include "core/text/LampTime.h"
#include "core/text/Sun.h"
#include "ui/screens/settings/ServiceNumberEdit.h"
#include "ui/screens/settings/ServiceTexts.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>

#include <cmath>
#include <functional>

using namespace servicetest;
using records::ServiceBlock;

namespace {

void TypeInto(QLineEdit* e, const QString& text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
}

} // namespace

class ServiceScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Rig> rig;

    void OpenDefault() {
        rig = std::make_unique<Rig>();
        QCOMPARE(rig->Open(), uintptr_t(ResultDone));
        QVERIFY(rig->main->CurrentScreen() == rig->screen);
        QTRY_VERIFY_WITH_TIMEOUT(rig->screen->criticalTempBar->value() == 85, kWait);
        QVERIFY(rig->Settled());
    }

  private slots:
    void cleanup() { rig.reset(); }

    void theRightServiceCodeOpensTheLampsValuesAndAWrongOneIsRefused() {
        OpenDefault();
        if (QTest::currentTestFailed()) return;
        ServiceScreen* s = rig->screen;
        QCOMPARE(s->minPowerBar->value(), 10); // 1000 = 10,00 %
        QCOMPARE(s->minPowerText->text(), QString("10 %"));
        QCOMPARE(s->criticalTempText->text(), QString("+85 °C"));
        QCOMPARE(s->offTempText->text(), QString("+95 °C"));
        QCOMPARE(s->intervalText->text(), QString("1 год"));
        QCOMPARE(s->maxPower1Edit->text(), QString("60"));
        QCOMPARE(s->lowBoundaryEdit->text(), QString("10,0"));
        QCOMPARE(s->photoWindowEdit->text(), QString("20"));
        QVERIFY(s->offFlagButton->isChecked());
        QCOMPARE(s->switchButton->text(), QString("Графики"));
        rig.reset();

        rig = std::make_unique<Rig>();
        std::array<uint8_t, 16> wrong{};
        wrong.fill('x');
        QVERIFY(rig->Open(wrong) != uintptr_t(ResultDone));
        QVERIFY(!rig->L().ServiceAuthorized());
    }

    // Each kind of control: the value written, the exact field the lamp then holds, and
    // the flag cleared once the lamp reported it back.
    void everyKindOfControlReachesTheLampAndIsConfirmed() {
        OpenDefault();
        if (QTest::currentTestFailed()) return;
        ServiceScreen* s = rig->screen;
        struct Case {
            const char* what;
            std::function<void()> act;
            std::function<bool(ByteView)> lampHas;
        } cases[] = {
            {"minimum power", [&] { s->minPowerBar->setValue(12); },
             [](ByteView b) { return ServiceBlock.MinPower.Get(b) == 1200; }},
            {"critical temperature", [&] { s->criticalTempBar->setValue(90); },
             [](ByteView b) { return ServiceBlock.CriticalTemp.Get(b) == 90; }},
            {"switch-off temperature", [&] { s->offTempBar->setValue(101); },
             [](ByteView b) { return ServiceBlock.SwitchOffTemp.Get(b) == 101; }},
            {"switch-on ramp", [&] { s->slopeBar->setValue(4); },
             [](ByteView b) { return ServiceBlock.Slope.Get(b) == 2500; }},
            {"maintenance interval", [&] { s->intervalBar->setValue(9); },
             [](ByteView b) { return ServiceBlock.MaintenanceInterval.Get(b) == 548; }},
            {"nominal power", [&] { TypeInto(s->maxPower2Edit, "123"); },
             [](ByteView b) { return ServiceBlock.NominalPower2.Get(b) == 123.0f; }},
            {"minimum illuminance", [&] { TypeInto(s->lowBoundaryEdit, "12,5"); },
             [](ByteView b) { return ServiceBlock.MinIllumination.Get(b) == 12.5f; }},
            {"adjustment window", [&] { TypeInto(s->photoWindowEdit, "15"); },
             [](ByteView b) { return ServiceBlock.AdjustmentWindow.Get(b) == 1500; }},
            {"glass darkening, typed with a full stop",
             [&] { TypeInto(s->photoFactorEdit, "1.25"); },
             [](ByteView b) { return ServiceBlock.GlassDarkening.Get(b) == 1.25f; }},
            {"switching off allowed", [&] { QTest::mouseClick(s->offFlagButton, Qt::LeftButton); },
             [](ByteView b) { return ServiceBlock.SwitchOffAllowed.Get(b) == 0; }},
        };
        for (const auto& c : cases) {
            c.act();
            QTRY_VERIFY2_WITH_TIMEOUT(c.lampHas(rig->LampService()), c.what, kWait);
            QVERIFY2(rig->Settled(), c.what);
        }
        QCOMPARE(s->photoFactorEdit->text(), QString("1,25"));
        QVERIFY(!s->offFlagButton->isChecked());
    }

    void theSunAngleShowsMinutesFromTheReferenceSunset() {
        OpenDefault();
        if (QTest::currentTestFailed()) return;
        ServiceScreen* s = rig->screen;
        // The lamp's place and UTC date, as its settings block says.
        int32_t clock = 0;
        {
            WorkerHold hold(rig->W());
            const ByteView b(rig->W().EditImage.data() + LampWorker::SettingsNewOffset,
                             LampWorker::SettingsNewSize);
            clock = records::SettingsNew.LampClock.Get(b);
        }
        const LampDateTime d = SecondsToDateTime(clock);
        auto setSeconds = [&](double zenith) {
            SunQuery q{};
            q.Latitude = 55.012345;
            q.Longitude = 37.5;
            q.Zenith = zenith;
            q.Day = static_cast<uint8_t>(d.Day);
            q.Month = static_cast<uint8_t>(d.Month);
            q.Year = d.Year;
            SunRiseSetResult r{};
            SunRiseSet(q, r);
            return r.SetHour * 3600 + r.SetMinute * 60 + r.SetSecond;
        };
        const float second = ServiceBlock.SunAngle2.Get(rig->LampService());
        QCOMPARE(s->sunSecondEdit->Tag, ServiceScreen::MinutesTag);
        QCOMPARE(s->sunSecondUnit->text(), QString("мин"));
        QCOMPARE(s->sunSecondEdit->text().toInt(),
                 RoundToMinutes(setSeconds(second) - setSeconds(93.33)));

        // Typed minutes come back from the lamp as the same minutes; a block that
        // changes elsewhere does not run the conversion again.
        const int target = s->Sun().MinMinutes(1) + 2;
        TypeInto(s->sunSecondEdit, QString::number(target));
        QTRY_VERIFY_WITH_TIMEOUT(ServiceBlock.SunAngle2.Get(rig->LampService()) != second, kWait);
        QVERIFY(rig->Settled());
        QTRY_COMPARE_WITH_TIMEOUT(s->sunSecondEdit->text().toInt(), target, kWait);
        const int conversions = s->SunConversions();
        s->criticalTempBar->setValue(70);
        QTRY_COMPARE_WITH_TIMEOUT(ServiceBlock.CriticalTemp.Get(rig->LampService()), int8_t(70),
                                  kWait);
        QVERIFY(rig->Settled());
        QCOMPARE(s->SunConversions(), conversions);
    }

    // Fault 1: the bars show 3 s and the 6-month position for 3000 and 200 days, and
    // showing them writes nothing back; after a restore the factory values stay.
    void showingAValueNeverWritesItBack() {
        OpenDefault();
        if (QTest::currentTestFailed()) return;
        ServiceScreen* s = rig->screen;
        auto edit = [this](uint16_t slope, uint16_t days, bool flag) {
            WorkerHold hold(rig->W());
            MutableByteView b(rig->W().EditImage.data() + LampWorker::ServiceOffset, 83);
            ServiceBlock.Slope.Set(b, slope);
            ServiceBlock.MaintenanceInterval.Set(b, days);
            if (flag) rig->W().PendingFlags[3] |= 0x01 | 0x02;
        };
        // The lamp takes 3000 and 200 days behind the screen's back; then the worker's copy
        // is spoilt so that the next poll brings them to the live screen as a change.
        edit(3000, 200, true);
        QVERIFY(rig->Settled());
        QVERIFY(s->Live());
        edit(0, 0, false);
        QTRY_COMPARE_WITH_TIMEOUT(s->slopeText->text(), QString("3 сек."), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(s->intervalText->text(), QString("6 мес."), kWait);
        QVERIFY(rig->Settled());
        for (int i = 0; i < 20; ++i)
            QTest::qWait(5); // a few more polls
        QCOMPARE(ServiceBlock.Slope.Get(rig->LampService()), uint16_t(3000));
        QCOMPARE(ServiceBlock.MaintenanceInterval.Get(rig->LampService()), uint16_t(200));

        // Restore asks first; the factory ramp (100, beyond the bar) stays as it is.
        uitest::Shown asked;
        uitest::ConfirmNext(&asked);
        QTest::mouseClick(s->restoreButton, Qt::LeftButton);
        QVERIFY(asked.cancel);
        QVERIFY(!s->Live());
        QTRY_VERIFY_WITH_TIMEOUT(s->Live(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(s->slopeText->text(), QString("10 сек."), kWait);
        QVERIFY(rig->Settled());
        for (int i = 0; i < 20; ++i)
            QTest::qWait(5);
        QCOMPARE(ServiceBlock.Slope.Get(rig->LampService()), uint16_t(100));
        QCOMPARE(ServiceBlock.MaintenanceInterval.Get(rig->LampService()), uint16_t(365));
    }

    // Fault 2: an edit left empty shows the lamp's value again and sends nothing.
    void anEmptiedEditSendsNothing() {
        OpenDefault();
        if (QTest::currentTestFailed()) return;
        ServiceScreen* s = rig->screen;
        for (service::ServiceNumberEdit* e : {s->maxPower1Edit, s->sunFirstEdit}) {
            const QString before = e->text();
            const std::vector<uint8_t> lampBefore = rig->L().ServiceBlock();
            TypeInto(e, "");
            QCOMPARE(e->text(), QString());
            s->backButton->setFocus(); // leave the edit
            QCOMPARE(e->text(), before);
            QCOMPARE(rig->Flags(3) & 0x08, 0);
            QCOMPARE(rig->Flags(4) & 0x04, 0);
            QVERIFY(rig->Settled());
            QCOMPARE(rig->L().ServiceBlock(), lampBefore);
        }
    }

    // Fault 3: clearing the journal asks; Cancel keeps it, OK clears it.
    void clearingTheJournalAsksFirst() {
        OpenDefault();
        if (QTest::currentTestFailed()) return;
        const size_t events = rig->L().Events().size();
        QVERIFY(events > 0);
        uitest::Shown asked;
        uitest::OnNextDialog([&asked](MessageDialog* d) {
            asked = uitest::Read(d);
            QTest::mouseClick(d->cancelButton, Qt::LeftButton);
        });
        QTest::mouseClick(rig->screen->journalClearButton, Qt::LeftButton);
        QVERIFY(asked.cancel);
        QCOMPARE(asked.text, service::Question(0, service::ServiceQuestion::ClearJournal));
        QVERIFY(rig->Settled());
        QCOMPARE(rig->L().Events().size(), events);

        uitest::ConfirmNext(nullptr);
        QTest::mouseClick(rig->screen->journalClearButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(rig->L().Events().empty(), kWait);
    }

    // Fault 6: a refused return to the settings says why and leaves for the lamp list.
    void aFailedReturnLeavesForTheList() {
        OpenDefault();
        if (QTest::currentTestFailed()) return;
        rig->W().SettingsWindow.store(nullptr); // the worker cannot answer there
        uitest::Shown shown;
        uitest::ConfirmNext(&shown);
        QTest::keyRelease(rig->screen, Qt::Key_5, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(rig->main->CurrentScreen() == rig->main->lampListScreen, kWait);
        QCOMPARE(shown.text, service::Text(0, service::ServiceText::NoReceiver));
        QTRY_VERIFY_WITH_TIMEOUT(rig->W().State.load() == WorkerState::Search, kWait);
    }

    void aLostLampOrTransceiverSaysSoAndLeavesForTheList() {
        const std::pair<uint32_t, service::ServiceText> cases[] = {
            {MsgLampLost, service::ServiceText::LostLamp},
            {MsgTransceiverLost, service::ServiceText::LostUsb}};
        for (const auto& [msg, text] : cases) {
            OpenDefault();
            if (QTest::currentTestFailed()) return;
            uitest::Shown shown;
            uitest::ConfirmNext(&shown);
            rig->screen->SendMessage(msg);
            QCOMPARE(shown.text, service::Text(0, text));
            QTRY_VERIFY_WITH_TIMEOUT(rig->main->CurrentScreen() == rig->main->lampListScreen,
                                     kWait);
            rig.reset();
        }
    }

    void backReturnsToTheSettingsAndShortcutsWork() {
        OpenDefault();
        if (QTest::currentTestFailed()) return;
        ServiceScreen* s = rig->screen;
        // Fault 8: the load button has no action and is gone; Ctrl+1 does nothing.
        QVERIFY(s->loadButton->isHidden());
        QTest::keyRelease(s, Qt::Key_1, Qt::ControlModifier);
        QTest::keyRelease(s, Qt::Key_4, Qt::ControlModifier);
        QVERIFY(s->CurvesShown());
        QCOMPARE(s->switchButton->text(), QString("Параметры"));
        QTest::keyRelease(s, Qt::Key_4, Qt::ControlModifier);
        QVERIFY(!s->CurvesShown());
        // Save: the lamp stores its values and the controls come back.
        const uint32_t before = rig->L().Counters().PerOpcode[OpcodeByte(Opcode::Save)];
        QTest::keyRelease(s, Qt::Key_2, Qt::ControlModifier);
        QVERIFY(!s->saveButton->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(s->saveButton->isEnabled(), kWait);
        QCOMPARE(rig->L().Counters().PerOpcode[OpcodeByte(Opcode::Save)], before + 1);
        s->maxPower1Edit->setFocus(); // the screen sees the keys first
        QTest::keyRelease(s->maxPower1Edit, Qt::Key_Backspace, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(rig->main->CurrentScreen() == rig->settings, kWait);
        QVERIFY(!s->Live());
    }
};

QTEST_MAIN(ServiceScreenTest)
#include "ServiceScreenTest.moc"
