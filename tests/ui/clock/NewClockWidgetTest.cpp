// The sun/night-point schedule control driven with real mouse events.

#include "ui/clock/NewClockWidget.h"

#include "ClockFixtures.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace ClockFixtures;
using NewClock::NewClockWidget;
using NewClock::NewSchedulePoint;

namespace {

struct Changes {
    std::vector<NewSchedulePoint*> points;
    NewClockWidget::TimePowerChange Handler() {
        return [this](NewSchedulePoint* p) { points.push_back(p); };
    }
    bool Has(const NewSchedulePoint* p) const {
        return std::find(points.begin(), points.end(), p) != points.end();
    }
};

NewClock::NewZoneItem& ItemOf(NewClockWidget& c, int slot) {
    return *c.Items().Items()[static_cast<size_t>(slot)];
}
QPointF TimeHandle(NewClockWidget& c, int slot) {
    auto* h = ItemOf(c, slot).TimeHandle();
    return {h->X, h->Y};
}
QPointF PowerHandle(NewClockWidget& c, int slot) {
    auto* h = ItemOf(c, slot).PowerHandle();
    return {h->X, h->Y};
}
double FromCentre(NewClockWidget& c, QPointF p) {
    const QPointF d = p - c.Geometry().Origin;
    return std::hypot(d.x(), d.y());
}

// A 400 x 400 face on the fixed test day, in the given mode.
struct Face {
    std::unique_ptr<NewClock::NewSchedule> diagram = TenPoints();
    NewClockWidget control{nullptr, diagram.get()};
    Changes changes;

    explicit Face(bool autoMode) {
        control.SetDateSource(&Today);
        control.resize(400, 400);
        control.show();
        control.SetLocation(kLatitude, kLongitude, kTimeZone, kZenith, kZenith);
        control.SetAutoMode(autoMode);
        control.SetOnTimePowerChange(changes.Handler());
        changes.points.clear();
    }
    NewSchedulePoint& S(int slot) { return *diagram->Item(slot); }
    QPointF OnRing(int minutes) {
        return control.Root().OnClock(control.Geometry().TimeRing, minutes);
    }
};

} // namespace

class NewClockWidgetTest : public QObject {
    Q_OBJECT
  private slots:
    void firstNightPointAndSunriseShareTheirPower();
    void coincidingNightHandlesStack();
    void manualModeHidesTheSunPoints();
    void nightPointInsideTheDay();
    void timeDragStopsAndHandsOver();
    void powerDragReportsOncePerChange();
    void lateHandlesAreHitAtTheBandsLeftEndToo();
};

void NewClockWidgetTest::firstNightPointAndSunriseShareTheirPower() {
    {
        // Manual mode: point 1 is the first night point; its handle sets both powers.
        Face f(false);
        QCOMPARE(f.S(0).Link, 2);
        Grab(f.control, PowerHandle(f.control, 2));
        QVERIFY(f.control.Root().HotHandle() == ItemOf(f.control, 2).PowerHandle());
        DragTo(f.control, f.control.Root().OnClock(20 + 90.9 * 0.75, 450));
        Let(f.control, f.control.Root().OnClock(20 + 90.9 * 0.75, 450));
        QVERIFY(std::abs(f.S(2).Power - 75) <= 1);
        QCOMPARE(f.S(0).Power, f.S(2).Power);
    }
    {
        // Automatic mode: point 1 (09:00) lies inside the day and is the first night point
        // after sunset: its own power handle is hidden, the sunrise piece's edits it.
        Face f(true);
        QVERIFY(f.S(2).InDay);
        QCOMPARE(f.S(0).Link, 2);
        f.S(2).SetPower(80); // out of the crowd near the centre
        f.control.Rebuild();
        QCOMPARE(f.S(0).Power, 80);
        QTest::mouseMove(&f.control, At(PowerHandle(f.control, 2)));
        QVERIFY(f.control.Root().HotHandle() != ItemOf(f.control, 2).PowerHandle());

        const QPointF sunrise = PowerHandle(f.control, 0);
        Grab(f.control, sunrise);
        QVERIFY(f.control.Root().HotHandle() == ItemOf(f.control, 0).PowerHandle());
        DragTo(f.control, f.control.Geometry().Origin + QPointF(1, 0));
        Let(f.control, f.control.Geometry().Origin + QPointF(1, 0));
        QCOMPARE(f.S(0).Power, 0);
        QCOMPARE(f.S(2).Power, 0);
        QVERIFY(f.changes.Has(&f.S(0)));
    }
}

void NewClockWidgetTest::coincidingNightHandlesStack() {
    Face f(false);
    const float ring = f.control.Geometry().TimeRing;
    // Points 2, 3 and 4 all on 17:00: one handle 16 px inside the ring, one on it, one out.
    f.S(4).SetTime(1020);
    f.S(5).SetTime(1020);
    f.control.Rebuild();
    QCOMPARE(f.S(5).Time, 1020);
    QVERIFY(std::abs(FromCentre(f.control, TimeHandle(f.control, 3)) - (ring - 16)) < 0.01);
    QVERIFY(std::abs(FromCentre(f.control, TimeHandle(f.control, 4)) - ring) < 0.01);
    QVERIFY(std::abs(FromCentre(f.control, TimeHandle(f.control, 5)) - (ring + 16)) < 0.01);
    // The outermost one is picked where it is drawn.
    QTest::mouseMove(&f.control, At(TimeHandle(f.control, 5)));
    QVERIFY(f.control.Root().HotHandle() == ItemOf(f.control, 5).TimeHandle());

    // With four on one time the two middle ones share the ring.
    f.S(6).SetTime(1020);
    f.control.Rebuild();
    QVERIFY(std::abs(FromCentre(f.control, TimeHandle(f.control, 4)) - ring) < 0.01);
    QVERIFY(std::abs(FromCentre(f.control, TimeHandle(f.control, 5)) - ring) < 0.01);
    QVERIFY(std::abs(FromCentre(f.control, TimeHandle(f.control, 6)) - (ring + 16)) < 0.01);
}

void NewClockWidgetTest::manualModeHidesTheSunPoints() {
    Face f(false);
    QCOMPARE(f.S(0).Time, 540); // both sun points sit on night point "1"
    QCOMPARE(f.S(1).Time, 540);
    for (int slot : {0, 1}) {
        QVERIFY(!ItemOf(f.control, slot).Shown());
        QVERIFY(!ItemOf(f.control, slot)
                     .TimeHandle()
                     ->HitTest(float(TimeHandle(f.control, slot).x()),
                               float(TimeHandle(f.control, slot).y())));
    }

    // Dragging point 1 takes the sun points along, and the owner hears of all three.
    Grab(f.control, TimeHandle(f.control, 2));
    DragTo(f.control, f.OnRing(607));
    Let(f.control, f.OnRing(607));
    QCOMPARE(f.S(2).Time, 600);
    QCOMPARE(f.S(0).Time, 600);
    QCOMPARE(f.S(1).Time, 600);
    QVERIFY(f.changes.Has(&f.S(0)) && f.changes.Has(&f.S(1)) && f.changes.Has(&f.S(2)));

    // Automatic mode puts them on today's sunrise and sunset.
    f.control.SetAutoMode(true);
    QCOMPARE(f.S(0).Time, int(f.control.SunTimes().TodaySunrise));
    QCOMPARE(f.S(1).Time, int(f.control.SunTimes().TodaySunset));
    QVERIFY(ItemOf(f.control, 1).Shown());
    QVERIFY(!ItemOf(f.control, 1).TimeHandle()->Movable); // the sun is not dragged
}

void NewClockWidgetTest::nightPointInsideTheDay() {
    Face f(true);
    f.S(2).SetTime(720);
    f.control.Rebuild();
    // The handle stays at noon; the zone has no length and ends at sunset.
    const QPointF noon = TimeHandle(f.control, 2) - f.control.Geometry().Origin;
    QVERIFY(std::abs(noon.x()) < 0.01 && noon.y() > 0);
    QCOMPARE(f.S(2).SunTime, int(f.control.SunTimes().TodaySunset));
    QCOMPARE(ItemOf(f.control, 2).ZoneLength(), 0);
    QVERIFY(f.S(2).InDay);
    QVERIFY(
        !ItemOf(f.control, 2)
             .PowerHandle()
             ->HitTest(float(PowerHandle(f.control, 2).x()), float(PowerHandle(f.control, 2).y())));
    // A later point inside the day keeps a handle on its set zone, within reach.
    QVERIFY(!f.S(3).InDay);
    QVERIFY(
        ItemOf(f.control, 3)
            .PowerHandle()
            ->HitTest(float(PowerHandle(f.control, 3).x()), float(PowerHandle(f.control, 3).y())));
}

void NewClockWidgetTest::timeDragStopsAndHandsOver() {
    Face f(true);
    auto* next = ItemOf(f.control, 4).TimeHandle();
    Grab(f.control, TimeHandle(f.control, 3)); // point "2" at 17:00
    DragTo(f.control, f.OnRing(1150));         // past point "3" at 18:00
    QCOMPARE(f.S(3).Time, 1080);
    QVERIFY(f.control.Root().HotHandle() == next);
    QCOMPARE(f.changes.points, (std::vector<NewSchedulePoint*>{&f.S(4), &f.S(3)}));
    DragTo(f.control, f.OnRing(1127));
    QCOMPARE(f.S(4).Time, 1125);
    Let(f.control, f.OnRing(1127));

    // Point "1" back past point "8" at 06:00 stops there. The balance carries over from
    // the hand-over forwards above, so this one may hand back once...
    Grab(f.control, TimeHandle(f.control, 2));
    DragTo(f.control, f.OnRing(300));
    QCOMPARE(f.S(2).Time, 360);
    QVERIFY(f.control.Root().HotHandle() == ItemOf(f.control, 9).TimeHandle());
    // ...and point "8", dragged on backwards past point "7", stops without a second one.
    DragTo(f.control, f.OnRing(200));
    QCOMPARE(f.S(9).Time, 300);
    QVERIFY(f.control.Root().HotHandle() == ItemOf(f.control, 9).TimeHandle());
    Let(f.control, f.OnRing(200));
}

void NewClockWidgetTest::powerDragReportsOncePerChange() {
    Face f(true);
    NewSchedulePoint& p5 = f.S(6); // point "5": 19:00 .. 21:00, cut at sunset
    Grab(f.control, PowerHandle(f.control, 6));
    const QPointF o = f.control.Geometry().Origin;
    DragTo(f.control, o + QPointF(-120, 0)); // beyond 100 %
    DragTo(f.control, o + QPointF(0, -120)); // the same distance elsewhere
    DragTo(f.control, o + QPointF(-40, 0));
    Let(f.control, o + QPointF(-40, 0));
    QCOMPARE(f.changes.points, (std::vector<NewSchedulePoint*>{&p5, &p5}));
    QCOMPARE(p5.Power, 22); // (40 - 20) / 90.9
    QCOMPARE(p5.Time, 1260);
}

void NewClockWidgetTest::lateHandlesAreHitAtTheBandsLeftEndToo() {
    // Night point 6 moved to 23:30: its handle, and its zone from 21:00, run past the
    // band's right end and show again from its left end (23:00 of the day before).
    auto d = TenPoints();
    d->Item(7)->SetTime(1410);
    NewClockWidget c(nullptr, d.get(), 1);
    c.resize(1500, 1000);
    c.show();
    const auto& g = c.Geometry();
    QCOMPARE(g.PixelsPerMinute, 1.0f);
    auto bandX = [&](int minutes) { return float(g.Origin.x() + minutes); };
    auto* time = ItemOf(c, 7).TimeHandle();
    auto* power = ItemOf(c, 7).PowerHandle();
    QCOMPARE(time->X, bandX(1410));
    struct Case {
        const char* what;
        NewClock::DrawnItem* handle;
        float x;
        float y;
    } cases[] = {
        {"time handle at -00:30", time, bandX(-30), time->Y},
        {"power handle in the middle of -01:00..-00:30", power, bandX(-45), power->Y},
    };
    for (const auto& k : cases)
        QVERIFY2(c.Root().HitTest(k.x, k.y) == k.handle, k.what);
    // Nothing at the left end for a handle before 23:00.
    QVERIFY(c.Root().HitTest(bandX(1260 - 1440), ItemOf(c, 6).TimeHandle()->Y) == nullptr);
}

QTEST_MAIN(NewClockWidgetTest)
#include "NewClockWidgetTest.moc"
