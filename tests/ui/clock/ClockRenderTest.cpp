// Renders both controls in both views and modes into PNG files in the build tree and
// checks the pictures where a fault would show: zone colours, hatching below the power
// threshold, the band's wrap-around at midnight, the translucent day, and the sun and
// moon of automatic mode.

#include "ClockFixtures.h"

#include "core/schedule/NewSchedule.h"
#include "ui/clock/NewClockWidget.h"
#include "ui/clock/OldClockWidget.h"

#include <QDir>
#include <QtTest>

#include <cmath>

using namespace ClockFixtures;

namespace {

constexpr int kFaceW = 357, kFaceH = 345; // the settings screen's clock panel
constexpr int kBandW = kFaceW + 242;      // the panel in the linear view

template <class Control> void Place(Control& c, int viewMode, int w, int h) {
    c.SetDateSource(&Today);
    c.SetColor(0xEFEFEF);
    c.resize(w, h);
    c.SetViewMode(viewMode);
    c.SetLocation(kLatitude, kLongitude, kTimeZone, kZenith, kZenith);
    c.SetCurrentTime(14 * 60 + 30);
}

QImage Render(OldClock::ClockWidgetBase& c, const QString& name) {
    c.RenderFrame();
    const QImage picture = c.Picture().copy();
    QDir().mkpath(QStringLiteral(DOROZ_CLOCK_PNG_DIR));
    picture.save(QStringLiteral(DOROZ_CLOCK_PNG_DIR "/") + name + QStringLiteral(".png"));
    return picture;
}

bool Near(QColor a, QColor b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// How many pixels of the box around `centre` satisfy `test`.
template <class Test> int Count(const QImage& img, QPointF centre, int half, Test test) {
    int n = 0;
    for (int y = int(centre.y()) - half; y <= int(centre.y()) + half; ++y)
        for (int x = int(centre.x()) - half; x <= int(centre.x()) + half; ++x)
            if (img.rect().contains(x, y) && test(img.pixelColor(x, y))) ++n;
    return n;
}

QPointF OnFace(OldClock::ClockWidgetBase& c, double radius, double minutes) {
    return c.Root().OnClock(radius, minutes);
}

bool SunColoured(QColor c) {
    return c.red() > 200 && c.green() > 110 && c.blue() < 110;
}
bool MoonColoured(QColor c) {
    return c.blue() > 170 && c.blue() > c.red() + 8;
}

const QColor kBackground(0xEF, 0xEF, 0xEF);
const QColor kHatchGround(0xF0, 0xF0, 0xF0);

} // namespace

class ClockRenderTest : public QObject {
    Q_OBJECT
  private slots:
    void fourPointFace();
    void fourPointBand();
    void sunPointFace();
    void sunPointBand();
};

void ClockRenderTest::fourPointFace() {
    // Evening 20:00, night 01:00, morning 05:00, day 08:00 (5 %: below the threshold).
    auto d = FourPoints({1200, 60, 300, 480}, {100, 60, 30, 5});
    OldClock::OldClockWidget c(nullptr, d.get());
    Place(c, 0, kFaceW, kFaceH);
    const QImage manual = Render(c, QStringLiteral("old_face_manual"));

    // Zones in their own colours (0x00BBGGRR turned round).
    QVERIFY(Near(manual.pixelColor(OnFace(c, 60, 1350).toPoint()), QColor(0xFF, 0x08, 0x25)));
    QVERIFY(Near(manual.pixelColor(OnFace(c, 50, 180).toPoint()), QColor(0x29, 0xAB, 0xE2)));
    // The day zone is under the threshold: hatched in its colour on light grey.
    const QPointF hatch = OnFace(c, 16, 600);
    QVERIFY(Count(manual, hatch, 3, [](QColor p) { return Near(p, kHatchGround); }) > 4);
    QVERIFY(Count(manual, hatch, 3, [](QColor p) { return Near(p, QColor(0x0F, 0xC6, 0x0F)); }) >
            4);
    // No sun in manual mode.
    const auto& sun = c.SunTimes();
    const QPointF sunAt = OnFace(c, c.Geometry().OuterRing, sun.TodaySunrise);
    const QPointF moonAt = OnFace(c, c.Geometry().OuterRing, sun.TodaySunset);
    QCOMPARE(Count(manual, sunAt, 10, SunColoured), 0);
    QCOMPARE(Count(manual, moonAt, 10, MoonColoured), 0);

    c.SetAutoMode(true);
    const QImage automatic = Render(c, QStringLiteral("old_face_auto"));
    QVERIFY(Count(automatic, sunAt, 10, SunColoured) > 20);
    QVERIFY(Count(automatic, moonAt, 10, MoonColoured) > 20);
    // The evening zone now starts at today's sunset, not at 20:00.
    QVERIFY(sun.TodaySunset < 1200 - 10);
    QVERIFY(Near(automatic.pixelColor(OnFace(c, 60, sun.TodaySunset + 5).toPoint()),
                 QColor(0xFF, 0x08, 0x25)));
    QVERIFY(Near(manual.pixelColor(OnFace(c, 60, sun.TodaySunset + 5).toPoint()), kBackground, 40));

    // Exactly at the threshold the zone is solid.
    c.SetAutoMode(false);
    d->Item(3)->SetPower(10);
    c.Rebuild();
    const QImage solid = Render(c, QStringLiteral("old_face_threshold"));
    QCOMPARE(Count(solid, hatch, 3, [](QColor p) { return Near(p, kHatchGround); }), 0);

    // Stacked handles: the morning point on the night point.
    auto s = FourPoints({1350, 60, 60, 480}, {80, 60, 30, 20});
    OldClock::OldClockWidget stacked(nullptr, s.get());
    Place(stacked, 0, kFaceW, kFaceH);
    Render(stacked, QStringLiteral("old_face_stacked"));
    QCOMPARE(s->Item(2)->StackLevel, 1);
}

void ClockRenderTest::fourPointBand() {
    auto d = FourPoints({1200, 60, 300, 480}, {100, 60, 30, 5});
    OldClock::OldClockWidget c(nullptr, d.get(), 1);
    Place(c, 1, kBandW, kFaceH);
    Render(c, QStringLiteral("old_band_manual"));
    c.SetAutoMode(true);
    const QImage automatic = Render(c, QStringLiteral("old_band_auto"));
    const float top = c.Root().BaseLine() - c.Geometry().OuterRing;
    QVERIFY(Count(automatic, {c.Root().XOf(c.SunTimes().TodaySunrise), top}, 10, SunColoured) > 20);

    // Evening 22:30 to night 01:00: a bar from 22:30 to 24:00 on the right and from the
    // left end (23:00) to 01:00.
    auto s = FourPoints({1350, 60, 60, 480}, {80, 60, 30, 20});
    OldClock::OldClockWidget band(nullptr, s.get(), 1);
    Place(band, 1, kBandW, kFaceH);
    const QImage wrap = Render(band, QStringLiteral("old_band_stacked"));
    const QColor evening(0xFF, 0x08, 0x25);
    const float y = band.Root().BaseLine() - 20;
    for (int minutes : {1365, 1430, -50, 30, 55})
        QVERIFY2(Near(wrap.pixelColor(QPointF(band.Root().XOf(minutes), y).toPoint()), evening),
                 qPrintable(QString::number(minutes)));
    for (int minutes : {1335, 70})
        QVERIFY2(!Near(wrap.pixelColor(QPointF(band.Root().XOf(minutes), y).toPoint()), evening),
                 qPrintable(QString::number(minutes)));
}

void ClockRenderTest::sunPointFace() {
    auto d = TenPoints();
    d->Item(1)->SetPower(77); // the day's power
    NewClock::NewClockWidget c(nullptr, d.get());
    Place(c, 0, kFaceW, kFaceH);
    c.SetPowerThreshold(20);
    c.SetAutoMode(false);
    const QImage manual = Render(c, QStringLiteral("new_face_manual"));
    // Point "2" (50 %, 09:00 to 17:00) solid in its scale colour.
    const QColor two = OldClock::ColorFromArgb(NewClock::ColorScale(50, 20, false));
    QVERIFY(Near(manual.pixelColor(OnFace(c, 40, 780).toPoint()), two));

    c.SetAutoMode(true);
    const QImage automatic = Render(c, QStringLiteral("new_face_auto"));
    // Point "5" (21:00) ends its zone where set but starts it at sunset.
    const float sunset = c.SunTimes().TodaySunset;
    const QColor five = OldClock::ColorFromArgb(NewClock::ColorScale(70, 20, false));
    QVERIFY(Near(automatic.pixelColor(OnFace(c, 50, (sunset + 1260) / 2).toPoint()), five));
    // The day is translucent: the set zone of point "2" shows through as grey.
    const QColor day = automatic.pixelColor(OnFace(c, 40, 780).toPoint());
    QVERIFY2(day.blue() > 40, "day zone is not translucent over the grey ghost");
    QVERIFY(Count(automatic, OnFace(c, c.Geometry().OuterRing, c.SunTimes().TodaySunrise), 10,
                  SunColoured) > 20);

    // Three night points on one time.
    auto s = TenPoints();
    s->Item(4)->SetTime(1020);
    s->Item(5)->SetTime(1020);
    NewClock::NewClockWidget stacked(nullptr, s.get());
    Place(stacked, 0, kFaceW, kFaceH);
    stacked.SetAutoMode(true);
    Render(stacked, QStringLiteral("new_face_stacked"));
    QCOMPARE(s->Item(5)->StackLevel, 1);
}

void ClockRenderTest::sunPointBand() {
    auto d = TenPoints();
    d->Item(1)->SetPower(77);
    NewClock::NewClockWidget c(nullptr, d.get(), 1);
    Place(c, 1, kBandW, kFaceH);
    c.SetPowerThreshold(20);
    c.SetAutoMode(false);
    const QImage manual = Render(c, QStringLiteral("new_band_manual"));
    // Point "7" (23:00 to 05:00) wraps round the band's ends.
    const QColor seven = OldClock::ColorFromArgb(NewClock::ColorScale(30, 20, false));
    const float y = c.Root().BaseLine() - 20;
    // Point "1" (10 %) is under the threshold of 20: hatched green.
    const QPointF hatch(c.Root().XOf(390), c.Root().BaseLine() - 8);
    QVERIFY(Count(manual, hatch, 3, [](QColor p) { return Near(p, kHatchGround); }) > 4);
    QVERIFY(Count(manual, hatch, 3, [](QColor p) { return Near(p, QColor(0, 255, 0)); }) > 4);
    for (int minutes : {-30, 120, 1410})
        QVERIFY2(Near(manual.pixelColor(QPointF(c.Root().XOf(minutes), y).toPoint()), seven),
                 qPrintable(QString::number(minutes)));

    c.SetAutoMode(true);
    Render(c, QStringLiteral("new_band_auto"));

    auto s = TenPoints();
    s->Item(4)->SetTime(1020);
    s->Item(5)->SetTime(1020);
    NewClock::NewClockWidget stacked(nullptr, s.get(), 1);
    Place(stacked, 1, kBandW, kFaceH);
    stacked.SetAutoMode(true);
    Render(stacked, QStringLiteral("new_band_stacked"));
}

QTEST_MAIN(ClockRenderTest)
#include "ClockRenderTest.moc"
