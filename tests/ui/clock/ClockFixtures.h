#pragma once
// Models as the settings screen builds them, a fixed day for the sun, and the mouse.

#include "core/schedule/NewSchedule.h"
#include "core/schedule/OldSchedule.h"

#include <QDate>
#include <QtTest>

#include <array>
#include <memory>

namespace ClockFixtures {

// Kaluga, as the settings screen places a lamp before its record arrives.
constexpr double kLatitude = 54.519886;
constexpr double kLongitude = 36.287155;
constexpr int kTimeZone = 4;
constexpr double kZenith = 90.8333;
inline QDate Today() {
    return QDate(2023, 3, 20);
}

// Evening, night, morning, day.
inline std::unique_ptr<OldClock::OldSchedule> FourPoints(std::array<int, 4> times,
                                                         std::array<int, 4> powers) {
    auto d = std::make_unique<OldClock::OldSchedule>();
    d->AddItem(420, 100, 0x2508FF, u'E', 0);
    d->AddItem(0, 100, 0xE2AB29, u'N', 0);
    d->AddItem(360, 100, 0x3BB0FB, u'M', 0);
    d->AddItem(360, 100, 0x0FC60F, u'D', 15);
    d->SetTimeStep(15);
    for (int pass = 0; pass < 4; ++pass)
        for (int i = 0; i < 4; ++i) {
            d->Item(i)->SetPower(powers[static_cast<size_t>(i)]);
            d->Item(i)->SetTime(times[static_cast<size_t>(i)]);
        }
    return d;
}

// Sunrise, sunset and night points 1..8 with the screen's default times and powers.
inline std::unique_ptr<NewClock::NewSchedule> TenPoints() {
    auto d = std::make_unique<NewClock::NewSchedule>();
    const std::array<std::pair<int, int>, 8> nights{{{540, 10},
                                                     {1020, 50},
                                                     {1080, 70},
                                                     {1140, 80},
                                                     {1260, 70},
                                                     {1380, 40},
                                                     {300, 30},
                                                     {360, 30}}};
    char16_t label = u'1';
    for (auto [time, power] : nights)
        d->AddItem(time, power, label++);
    return d;
}

// ---- Mouse ---------------------------------------------------------------------------

inline QPoint At(QPointF p) {
    return p.toPoint();
}

// Hover, press, and drag through the given positions.
inline void Grab(QWidget& w, QPointF from) {
    QTest::mouseMove(&w, At(from));
    QTest::mousePress(&w, Qt::LeftButton, {}, At(from));
}
inline void DragTo(QWidget& w, QPointF to) {
    QTest::mouseMove(&w, At(to));
}
inline void Let(QWidget& w, QPointF at) {
    QTest::mouseRelease(&w, Qt::LeftButton, {}, At(at));
}

} // namespace ClockFixtures
