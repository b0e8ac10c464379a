// Between schedule blocks (UTC) and the day models (local time), without widgets.
#include "ui/screens/settings/ScheduleMapping.h"

#include "core/radio/Records.h"
#include "ui/screens/settings/SettingsValues.h"

#include <QtTest>

#include <array>
#include <vector>

using namespace settings;
using records::Schedule;

namespace {

// Builds a zero-filled block of kOldScheduleSize bytes and writes the four (time, power) pairs
// into Schedule's point slots 0 to 3, so a test can state a lamp block as UTC minutes and raw
// power settings.
std::vector<uint8_t> OldBlock(std::array<std::pair<int, int>, 4> points) {
    std::vector<uint8_t> b(kOldScheduleSize, 0);
    MutableByteView v(b.data(), b.size());
    for (size_t k = 0; k < 4; ++k) {
        Schedule.Time(k).Set(v, static_cast<uint16_t>(points[k].first));
        Schedule.Power(k).Set(v, static_cast<uint16_t>(points[k].second));
    }
    return b;
}

// Gives the model four items on a 15-minute step. The checks below read only Time and Power after
// LoadOld, so these starting times and powers are replaced by the block's.
void AddOldItems(OldClock::OldSchedule& d) {
    d.SetTimeStep(15);
    d.AddItem(420, 100, 0x2508FF, u'E', 0);
    d.AddItem(0, 100, 0xE2AB29, u'N', 0);
    d.AddItem(360, 100, 0x3BB0FB, u'M', 0);
    d.AddItem(360, 100, 0x0FC60F, u'D', 15);
}

} // namespace

class ScheduleMappingTest : public QObject {
    Q_OBJECT
  private slots:
    void powerPositions() {
        // 8000 and 10000 both come to 80 per bar position (8000/80 = 100, 10000/80 = 125). 8001
        // falls on the same position as 8000, so a lamp value off the scale still shows at
        // position 100.
        QCOMPARE(PositionOf(8000), 100);
        QCOMPARE(PositionOf(8001), 100);
        QCOMPARE(PositionOf(10000), 125);
        QCOMPARE(PositionOf(60000), 125); // out of range is clamped, never past the bar
        // SettingOf turns a position back into a setting, and the two ends of the bar give back
        // 8000 and 10000 exactly.
        QCOMPARE(SettingOf(100), uint16_t(8000));
        QCOMPARE(SettingOf(125), uint16_t(10000));
    }

    void localAndUtcMinutes_data() {
        QTest::addColumn<int>("utc");
        QTest::addColumn<int>("zone");
        QTest::addColumn<int>("local");
        // Local time is UTC plus zone times 60, wrapped into 0..1439. For example, 1380 + 180 =
        // 1560 wraps to 120, and 60 - 180 = -120 wraps to 1320.
        QTest::newRow("+3") << 1200 << 3 << 1380;
        QTest::newRow("+3 past midnight") << 1380 << 3 << 120;
        QTest::newRow("-3 before midnight") << 60 << -3 << 1320;
        QTest::newRow("-12") << 0 << -12 << 720;
        QTest::newRow("+13") << 1439 << 13 << 779;
    }
    void localAndUtcMinutes() {
        QFETCH(int, utc);
        QFETCH(int, zone);
        QFETCH(int, local);
        QCOMPARE(LocalMinutes(utc, zone), local);
        // Each row is checked in both directions, so UtcMinutes must undo LocalMinutes across the
        // midnight wrap.
        QCOMPARE(UtcMinutes(local, zone), utc);
    }

    // The block's points are morning, day, evening, night; each point's power is that of
    // the zone ending there.
    void oldItemsTakeTheirPoints() {
        OldClock::OldSchedule d;
        AddOldItems(d);
        // At zone +3 the four UTC points become local 540, 660, 1380 and 120. Item i takes the
        // time of point (i+2) mod 4 and the power of point (i+3) mod 4, divided by 100. For
        // example, item 0 gets 1380 from point 2 (1200 + 180) and 40 from point 3's 4000.
        const auto block = OldBlock({{{360, 1000}, {480, 2000}, {1200, 3000}, {1380, 4000}}});
        LoadOld(d, ByteView(block.data(), block.size()), 3);
        const std::array<std::pair<int, int>, 4> want{
            {{1380, 40}, {120, 10}, {540, 20}, {660, 30}}};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(d.Item(i)->Time, want[static_cast<size_t>(i)].first);
            QCOMPARE(d.Item(i)->Power, want[static_cast<size_t>(i)].second);
        }
        // And back: the same block.
        std::vector<uint8_t> out(kOldScheduleSize, 0);
        // StoreOld must undo LoadOld exactly: same slots, same UTC times and powers times 100.
        StoreOld(d, MutableByteView(out.data(), out.size()), 3);
        QCOMPARE(out, block);
    }

    // A negative zone must not write times past the day (local 23:00 at -3 is 02:00 UTC).
    void negativeZoneStaysInTheDay() {
        OldClock::OldSchedule d;
        AddOldItems(d);
        // At zone -3 these points are local 420, 540, 1260 and 1380. The last two cross midnight
        // on the way back to UTC 120 and 240.
        const auto block = OldBlock({{{600, 1000}, {720, 2000}, {120, 3000}, {240, 4000}}});
        LoadOld(d, ByteView(block.data(), block.size()), -3);
        std::vector<uint8_t> out(kOldScheduleSize, 0);
        StoreOld(d, MutableByteView(out.data(), out.size()), -3);
        // Both the validity check over four points and a byte-for-byte match are needed to show
        // the wrap went back into 0..1439.
        QVERIFY(ScheduleValid(ByteView(out.data(), out.size()), 4));
        QCOMPARE(out, block);
    }

    void newPointsBeyondNineFollowNine() {
        NewClock::NewSchedule d;
        char16_t label = u'1';
        for (auto [t, p] : {std::pair{540, 10},
                            {1020, 50},
                            {1080, 70},
                            {1140, 80},
                            {1260, 70},
                            {1380, 40},
                            {300, 30},
                            {360, 30}})
            d.AddItem(t, p, label++);
        // The output is filled with 0xAA so that any slot StoreNew leaves unwritten would read
        // 0xAAAA and fail the comparisons.
        std::vector<uint8_t> out(kNewScheduleSize, 0xAA);
        StoreNew(d, MutableByteView(out.data(), out.size()), 4);
        const ByteView v(out.data(), out.size());
        QCOMPARE(Schedule.Time(0).Get(v), uint16_t(0));
        QCOMPARE(Schedule.Power(0).Get(v), uint16_t(0));
        QCOMPARE(Schedule.Time(1).Get(v), uint16_t(0));
        // The last item added, local 360, lands in slot 9 as UTC 120 at zone +4. Slots 0 and 1
        // stay zero.
        QCOMPARE(Schedule.Time(9).Get(v), uint16_t(UtcMinutes(360, 4)));
        // Slots 10 to 14 repeat slot 9's time and power instead of being left empty.
        for (size_t k = 10; k < 15; ++k) {
            QCOMPARE(Schedule.Time(k).Get(v), Schedule.Time(9).Get(v));
            QCOMPARE(Schedule.Power(k).Get(v), Schedule.Power(9).Get(v));
        }
    }

    // Texts the lamp cannot store are refused, not cut or changed.
    void lampTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("storable");
        QTest::newRow("latin") << "Pole 7" << true;
        QTest::newRow("cyrillic") << QString::fromUtf8("Улица Ёлки №5") << true;
        QTest::newRow("placeholder word inside") << "unknown street" << true;
        QTest::newRow("U+0100 would cut the text") << QString::fromUtf8("AĀB") << false;
        QTest::newRow("euro sign is not U+00AC") << QString::fromUtf8("5€") << false;
    }
    void lampTexts() {
        QFETCH(QString, text);
        QFETCH(bool, storable);
        // A text that can be stored comes back as exactly 18 bytes. A refused text gives an empty
        // optional rather than a shortened or altered one.
        const auto bytes = LampTextBytes(text, 18);
        QCOMPARE(bytes.has_value(), storable);
        if (storable) {
            QCOMPARE(bytes->size(), size_t(18));
            // One byte per character is expected, with a zero right after the text. For example,
            // "Pole 7" has 6 characters, so byte 6 must be 0.
            QCOMPARE(int((*bytes)[static_cast<size_t>(text.size())]), 0);
        }
    }

    void zoneTexts() {
        // Zero has no sign and positive zones get a '+'. A bare "-" does not parse.
        QCOMPARE(ZoneText(0), QString("0"));
        QCOMPARE(ZoneText(5), QString("+5"));
        QCOMPARE(ZoneText(-3), QString("-3"));
        QVERIFY(!ParseZone("-").has_value());
        QCOMPARE(*ParseZone("+4"), 4);
    }
};

QTEST_MAIN(ScheduleMappingTest)
#include "ScheduleMappingTest.moc"
