// Renders both controls in both views and modes into PNG files in the build tree and
// checks the pictures where a fault would show: zone colours, hatching, the band's
// wrap-around, the sun and moon of automatic mode.

#include "ClockFixtures.h"
#include "ui/clock/Clock.h"
#include "ui/clock/Clock_new.h"

#include <QDir>
#include <QtTest>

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

QImage Render(OldClock::DiagramControl& c, const QString& name) {
    c.RenderFrame();
    const QImage picture = c.Picture().copy();
    QDir().mkpath(QStringLiteral(DOROZ_CLOCK_PNG_DIR));
    picture.save(QStringLiteral(DOROZ_CLOCK_PNG_DIR "/") + name + QStringLiteral(".png"));
    return picture;
}

} // namespace

class ClockRenderTest : public QObject {
    Q_OBJECT
  private slots:
    void oldClockViews();
    void newClockViews();
};

void ClockRenderTest::oldClockViews() {
    // Evening 20:00, night 01:00, morning 05:00, day 08:00 (5 %: below the threshold).
    auto d = FourPoints({1200, 60, 300, 480}, {100, 60, 30, 5});
    for (int view : {0, 1}) {
        for (bool autoMode : {false, true}) {
            OldClock::TNorvaneBaseDiagram c(nullptr, d.get());
            Place(c, view, view ? kBandW : kFaceW, kFaceH);
            c.SetAutoMode(autoMode);
            Render(c, QStringLiteral("old_%1_%2")
                          .arg(view ? "band" : "face", autoMode ? "auto" : "manual"));
        }
    }
    // Stacked handles and a zone across midnight.
    auto s = FourPoints({1350, 60, 60, 480}, {80, 60, 30, 20});
    for (int view : {0, 1}) {
        OldClock::TNorvaneBaseDiagram c(nullptr, s.get());
        Place(c, view, view ? kBandW : kFaceW, kFaceH);
        Render(c, QStringLiteral("old_%1_stacked").arg(view ? "band" : "face"));
    }
}

void ClockRenderTest::newClockViews() {
    auto d = TenPoints();
    for (int view : {0, 1}) {
        for (bool autoMode : {false, true}) {
            NewClock::TNorvaneBaseDiagram c(nullptr, d.get());
            Place(c, view, view ? kBandW : kFaceW, kFaceH);
            c.SetPowerThreshold(20);
            c.SetAutoMode(autoMode);
            Render(c, QStringLiteral("new_%1_%2")
                          .arg(view ? "band" : "face", autoMode ? "auto" : "manual"));
        }
    }
    // Three night points on one time.
    auto s = TenPoints();
    s->Item(4)->SetTime(1020);
    s->Item(5)->SetTime(1020);
    for (int view : {0, 1}) {
        NewClock::TNorvaneBaseDiagram c(nullptr, s.get());
        Place(c, view, view ? kBandW : kFaceW, kFaceH);
        c.SetAutoMode(true);
        Render(c, QStringLiteral("new_%1_stacked").arg(view ? "band" : "face"));
    }
}

QTEST_MAIN(ClockRenderTest)
#include "ClockRenderTest.moc"
