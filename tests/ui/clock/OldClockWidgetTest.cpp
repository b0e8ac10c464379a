// The four-point schedule control driven with real mouse events: handles are found where
// they are drawn, dragged, and the model is checked afterwards.

#include "ui/clock/OldClockWidget.h"

#include "ClockFixtures.h"

#include <QtTest>

#include <cmath>
#include <vector>

using namespace ClockFixtures;
using OldClock::OldClockWidget;
using OldClock::OldSchedulePoint;

namespace {

enum { E, N, M, D };

// Collects what the control reports.
struct Changes {
    std::vector<OldSchedulePoint*> points;
    OldClockWidget::TimePowerChange Handler() {
        return [this](OldSchedulePoint* p) { points.push_back(p); };
    }
};

QPointF TimeHandle(OldClockWidget& c, int i) {
    auto* h = c.Items().Items()[static_cast<size_t>(i)]->TimeHandle();
    return {h->X, h->Y};
}

QPointF PowerHandle(OldClockWidget& c, int i) {
    auto* h = c.Items().Items()[static_cast<size_t>(i)]->PowerHandle();
    return {h->X, h->Y};
}

// A band 1500 px wide has exactly one pixel per minute, 00:00 at x = 85.
constexpr int kBandW = 1500, kBandH = 1000;
double BandX(int minutes) {
    return 85 + minutes;
}

} // namespace

class OldClockWidgetTest : public QObject {
    Q_OBJECT
  private slots:
    void faceGeometry400();
    void bandGeometry600x300();
    void resizeRedrawsTheBackground();
    void currentTimeIsClamped();
    void powerFromCentreToBeyondTheRing();
    void timeSnapsTowardsItsOldPosition();
    void dragStopsOnANeighbourAndHandsOver();
    void automaticModeFixesEveningAndDay();
    void hoverEnlargesTheOutline();
    void attachingReportsEveryPoint();
    void lateHandlesAreHitAtTheBandsLeftEndToo();
};

void OldClockWidgetTest::faceGeometry400() {
    auto d = FourPoints({1200, 60, 300, 480}, {100, 60, 30, 5});
    OldClockWidget c(nullptr, d.get());
    c.resize(400, 400);
    c.Rebuild();
    const auto& g = c.Geometry();
    QCOMPARE(g.Origin, QPointF(200, 200));
    QVERIFY(std::abs(g.HourRadius - 148.1f) < 0.1f);
    QVERIFY(std::abs(g.TimeRing - 166.7f) < 0.1f);
    QVERIFY(std::abs(g.OuterRing - 190.5f) < 0.1f);
    QCOMPARE(g.InnerRadius, 20.0f);
    QVERIFY(std::abs(g.PowerSpan - 90.9f) < 0.1f);
    QCOMPARE(g.ShadowOffset, 2.0f);

    // Handles sit where the geometry says: the evening point at 20:00 on the time ring,
    // its 100 % label at 20 + 91 px from the centre.
    const QPointF t = TimeHandle(c, E) - g.Origin;
    QVERIFY(std::abs(std::hypot(t.x(), t.y()) - 166.7) < 0.1);
    QVERIFY(t.x() < 0 && t.y() < 0); // 20:00 is up and to the left
    const QPointF p = PowerHandle(c, E) - g.Origin;
    QVERIFY(std::abs(std::hypot(p.x(), p.y()) - 110.9) < 0.1);

    // The hour numbers are in the background: "0" straight above the centre.
    const QImage& bg = c.Background();
    int dark = 0;
    for (int y = 52 - 8; y <= 52 + 8; ++y)
        for (int x = 200 - 6; x <= 200 + 6; ++x)
            dark += qGray(bg.pixel(x, y)) < 128;
    QVERIFY2(dark > 10, "no hour number at 00:00");
}

void OldClockWidgetTest::bandGeometry600x300() {
    auto d = FourPoints({1200, 60, 300, 480}, {100, 60, 30, 5});
    OldClockWidget c(nullptr, d.get(), 1);
    c.resize(600, 300);
    c.Rebuild();
    QCOMPARE(c.Geometry().Origin, QPointF(47.5, 270));
    QCOMPARE(c.Geometry().PixelsPerMinute, 0.375f);
    // The base line is drawn across the band.
    QVERIFY(qGray(c.Background().pixel(300, 270)) < 100);
    // The day point's handle at 08:00.
    QCOMPARE(TimeHandle(c, D).x(), 47.5 + 480 * 0.375);
}

void OldClockWidgetTest::resizeRedrawsTheBackground() {
    auto d = FourPoints({1200, 60, 300, 480}, {100, 60, 30, 5});
    OldClockWidget c(nullptr, d.get());
    c.show();
    c.resize(300, 300);
    QCoreApplication::processEvents();
    QCOMPARE(c.Background().size(), QSize(300, 300));
    c.resize(420, 400);
    QCoreApplication::processEvents();
    QCOMPARE(c.Background().size(), QSize(420, 400));
    QCOMPARE(c.Geometry().Origin, QPointF(210, 200));
}

void OldClockWidgetTest::currentTimeIsClamped() {
    auto d = FourPoints({1200, 60, 300, 480}, {100, 60, 30, 5});
    OldClockWidget c(nullptr, d.get());
    c.resize(400, 400);
    struct Case {
        int in, out;
    } cases[] = {{1500, 1439}, {-5, 0}, {360, 360}, {1439, 1439}};
    for (const auto& k : cases) {
        c.SetCurrentTime(k.in);
        QCOMPARE(c.CurrentTime(), k.out);
    }
    // At 06:00 the hand points right: black along the three o'clock radius, not up.
    c.SetCurrentTime(360);
    c.RenderFrame();
    const QImage& pic = c.Picture();
    QVERIFY(qGray(pic.pixel(200 + 85, 200)) < 40);
    QVERIFY(qGray(pic.pixel(200, 200 - 90)) > 0);
}

void OldClockWidgetTest::powerFromCentreToBeyondTheRing() {
    auto d = FourPoints({1200, 60, 300, 480}, {100, 60, 30, 5});
    OldClockWidget c(nullptr, d.get());
    c.resize(400, 400);
    c.show();
    Changes changes;
    c.SetOnTimePowerChange(changes.Handler());
    changes.points.clear();

    OldSchedulePoint& night = *d->Item(N);
    Grab(c, PowerHandle(c, N));
    QVERIFY(c.Root().HotHandle() == c.Items().Items()[N]->PowerHandle());
    DragTo(c, {201, 200}); // the centre
    QCOMPARE(night.Power, 0);
    DragTo(c, {200, 3}); // far beyond the outer ring
    QCOMPARE(night.Power, 100);
    DragTo(c, {397, 200}); // as far out at another angle: nothing changes
    QCOMPARE(night.Power, 100);
    DragTo(c, {200 + 20 + 45.45, 200}); // half the span out from the 0 % ring
    QCOMPARE(night.Power, 49);
    Let(c, {265, 200});
    DragTo(c, {300, 300}); // moves after the release edit nothing
    QCOMPARE(night.Power, 49);

    // One report per move that changed the power, all for the night point.
    QCOMPARE(changes.points.size(), size_t(3));
    for (OldSchedulePoint* p : changes.points)
        QCOMPARE(p, &night);
    QCOMPARE(night.Time, 60); // power drags leave the time alone
}

void OldClockWidgetTest::timeSnapsTowardsItsOldPosition() {
    auto d = FourPoints({1200, 60, 300, 480}, {100, 60, 30, 5});
    OldClockWidget c(nullptr, d.get(), 1);
    c.resize(kBandW, kBandH);
    c.show();
    QCOMPARE(c.Geometry().PixelsPerMinute, 1.0f);
    Changes changes;
    c.SetOnTimePowerChange(changes.Handler());
    changes.points.clear();

    OldSchedulePoint& day = *d->Item(D);
    const double y = TimeHandle(c, D).y();
    Grab(c, TimeHandle(c, D));
    struct Case {
        int to, expected;
    } cases[] = {
        {494, 480}, // 08:14: not a whole step yet
        {466, 480}, // 07:46: rounds back up towards 08:00
        {495, 495}, // 08:15
        {481, 495}, // 08:01 from 08:15: still 08:15
        {480, 480}, // 08:00
        {200, 300}, // past the morning point at 05:00: stops on it
    };
    for (const auto& k : cases) {
        DragTo(c, {BandX(k.to), y});
        QCOMPARE(day.Time, k.expected);
    }
    Let(c, {BandX(200), y});
    QCOMPARE(changes.points.size(), size_t(3)); // 08:15, 08:00 and 05:00
    for (OldSchedulePoint* p : changes.points)
        QCOMPARE(p, &day);
}

void OldClockWidgetTest::dragStopsOnANeighbourAndHandsOver() {
    auto d = FourPoints({1200, 60, 300, 480}, {100, 60, 30, 5});
    OldClockWidget c(nullptr, d.get(), 1);
    c.resize(kBandW, kBandH);
    c.show();
    Changes changes;
    c.SetOnTimePowerChange(changes.Handler());
    changes.points.clear();
    OldSchedulePoint& evening = *d->Item(E);
    OldSchedulePoint& night = *d->Item(N);
    auto* nightHandle = c.Items().Items()[N]->TimeHandle();
    auto* eveningHandle = c.Items().Items()[E]->TimeHandle();
    const double y = TimeHandle(c, E).y();

    // Evening forward past the night point at 01:00 (the band shows 02:00 at x of 120).
    Grab(c, TimeHandle(c, E));
    DragTo(c, {BandX(120), y});
    QCOMPARE(evening.Time, 60);
    QCOMPARE(night.Time, 60);
    QVERIFY(c.Root().HotHandle() == nightHandle);
    QCOMPARE(night.StackLevel, 1);
    // Reported twice: the point now dragged and the one that started the move.
    QCOMPARE(changes.points, (std::vector<OldSchedulePoint*>{&night, &evening}));

    // The drag goes on with the night point.
    DragTo(c, {BandX(187), y});
    QCOMPARE(night.Time, 180);
    QCOMPARE(evening.Time, 60);

    // Back past the evening point: handed back once.
    DragTo(c, {BandX(1380 - 1440), y});
    QCOMPARE(night.Time, 60);
    QVERIFY(c.Root().HotHandle() == eveningHandle);
    DragTo(c, {BandX(1387 - 1440), y});
    QCOMPARE(evening.Time, 1395); // backwards: rounded up towards where it was
    QCOMPARE(night.Time, 60);

    // Forward again onto the night point, then on past the morning point: the balance
    // allows no second hand-over in the same direction.
    DragTo(c, {BandX(120), y});
    QVERIFY(c.Root().HotHandle() == nightHandle);
    DragTo(c, {BandX(400), y});
    QCOMPARE(night.Time, 300);
    QVERIFY(c.Root().HotHandle() == nightHandle);
    QCOMPARE(d->Item(M)->Time, 300);
    Let(c, {BandX(400), y});
}

void OldClockWidgetTest::automaticModeFixesEveningAndDay() {
    auto d = FourPoints({1200, 60, 300, 480}, {100, 60, 30, 5});
    OldClockWidget c(nullptr, d.get());
    c.SetDateSource(&Today);
    c.resize(400, 400);
    c.show();
    c.SetLocation(kLatitude, kLongitude, kTimeZone, kZenith, kZenith);
    c.SetAutoMode(true);
    const auto& sun = c.SunTimes();
    OldSchedulePoint& evening = *d->Item(E);
    QCOMPARE(evening.DrawTime, int(sun.EarliestSunset));
    QCOMPARE(evening.SunTime, int(sun.TodaySunset));
    QCOMPARE(d->Item(D)->DrawTime, int(sun.LatestSunrise));

    // The evening handle cannot be picked up or moved.
    const QPointF handle = TimeHandle(c, E);
    Grab(c, handle);
    QVERIFY(c.Root().HotHandle() == nullptr);
    DragTo(c, c.Root().OnClock(c.Geometry().TimeRing, 1300));
    Let(c, c.Root().OnClock(c.Geometry().TimeRing, 1300));
    QCOMPARE(evening.Time, 1200);

    // The night point dragged back past it stops on its handle and keeps the drag.
    auto* nightHandle = c.Items().Items()[N]->TimeHandle();
    Grab(c, TimeHandle(c, N));
    QVERIFY(c.Root().HotHandle() == nightHandle);
    DragTo(c, c.Root().OnClock(c.Geometry().TimeRing, 900));
    QCOMPARE(d->Item(N)->Time, evening.DrawTime / 15 * 15 + (evening.DrawTime % 15 ? 15 : 0));
    QVERIFY(c.Root().HotHandle() == nightHandle);
    Let(c, c.Root().OnClock(c.Geometry().TimeRing, 900));

    // Off again: every zone on its set time, the handles free.
    c.SetAutoMode(false);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(d->Item(i)->SunTime, d->Item(i)->Time);
    QVERIFY(c.Items().Items()[E]->TimeHandle()->Movable);
}

void OldClockWidgetTest::hoverEnlargesTheOutline() {
    auto d = FourPoints({1200, 60, 300, 480}, {100, 60, 30, 5});
    OldClockWidget c(nullptr, d.get());
    c.resize(400, 400);
    c.show();
    const QPointF h = TimeHandle(c, M);            // 05:00, nothing else near
    const QPoint ring = At(h + QPointF(0, -10.5)); // between the 9 px and the 12 px circle
    auto pixelAtRing = [&] {
        c.RenderFrame();
        return c.Picture().pixelColor(ring);
    };
    const QColor before = pixelAtRing();
    QTest::mouseMove(&c, At(h));
    QVERIFY(c.Items().Items()[M]->TimeHandle()->Hot);
    const QColor hover = pixelAtRing();
    QVERIFY2(hover != before, "hover outline not drawn");
    QCOMPARE(hover.red(), 0xFB); // the morning colour 0x3BB0FB is drawn as FB B0 3B
    QTest::mouseMove(&c, {200, 390});
    QVERIFY(!c.Items().Items()[M]->TimeHandle()->Hot);
    QCOMPARE(pixelAtRing(), before);
}

void OldClockWidgetTest::attachingReportsEveryPoint() {
    auto weekdays = FourPoints({1200, 60, 300, 480}, {100, 60, 30, 5});
    auto weekend = FourPoints({1260, 120, 360, 540}, {90, 50, 20, 10});
    OldClockWidget c(nullptr, weekdays.get());
    Changes changes;
    c.SetOnTimePowerChange(changes.Handler());
    QCOMPARE(changes.points.size(), size_t(4));
    changes.points.clear();
    c.SetDiagram(weekend.get());
    QCOMPARE(changes.points.size(), size_t(4));
    QCOMPARE(changes.points[3], weekend->Item(3));
    QCOMPARE(c.Items().Items().size(), size_t(4));
    QVERIFY(c.Items().Items()[0]->Point() == weekend->Item(0));
    c.SetDiagram(nullptr);
    QVERIFY(c.Items().Items().empty());
    QVERIFY(c.Root().Children().empty());
}

void OldClockWidgetTest::lateHandlesAreHitAtTheBandsLeftEndToo() {
    // The evening at 23:30: its handle, and its zone up to 01:00, run past the band's
    // right end and show again from its left end (23:00 of the day before).
    auto d = FourPoints({1410, 60, 300, 480}, {100, 60, 30, 5});
    OldClockWidget c(nullptr, d.get(), 1);
    c.resize(kBandW, kBandH);
    c.show();
    QCOMPARE(c.Geometry().PixelsPerMinute, 1.0f);
    auto* time = c.Items().Items()[E]->TimeHandle();
    auto* power = c.Items().Items()[E]->PowerHandle();
    QCOMPARE(double(time->X), BandX(1410));
    struct Case {
        const char* what;
        OldClock::DrawnItem* handle;
        double x;
        float y;
    } cases[] = {
        {"time handle at -00:30", time, BandX(-30), time->Y},
        {"power handle in the middle of -00:30..01:00", power, BandX(15), power->Y},
    };
    for (const auto& k : cases)
        QVERIFY2(c.Root().HitTest(float(k.x), k.y) == k.handle, k.what);
    // Nothing at the left end for a handle before 23:00.
    QVERIFY(c.Root().HitTest(float(BandX(480 - 1440)), time->Y) == nullptr);
}

QTEST_MAIN(OldClockWidgetTest)
#include "OldClockWidgetTest.moc"
