#include "core/schedule/OldSchedule.h"

#include <array>
#include <gtest/gtest.h>

using namespace OldClock;

namespace {

enum { E, N, M, D };

// The four-point day the settings screen builds: evening, night, morning, day.
struct FourPoints : ::testing::Test {
    OldSchedule diagram;

    FourPoints() {
        diagram.AddItem(420, 100, 0x2508FF, u'E', 0);
        diagram.AddItem(0, 100, 0xE2AB29, u'N', 0);
        diagram.AddItem(360, 100, 0x3BB0FB, u'M', 0);
        diagram.AddItem(360, 100, 0x0FC60F, u'D', 15);
        diagram.SetTimeStep(15);
    }

    OldSchedulePoint& P(int i) { return *diagram.Item(i); }

    // Loads times the way the settings screen does: four passes let the limits settle.
    void Load(std::array<int, 4> times) {
        for (int pass = 0; pass < 4; ++pass)
            for (int i = 0; i < 4; ++i)
                P(i).SetTime(times[static_cast<size_t>(i)]);
    }

    std::array<int, 4> Times() { return {P(E).Time, P(N).Time, P(M).Time, P(D).Time}; }
};

TEST(OldClockGrid, SnapsTowardsThePreviousPosition) {
    struct Case {
        int old, target, step, expected;
    } cases[] = {
        {480, 494, 15, 480},  // 08:00 -> 08:14 is not a whole step yet
        {480, 495, 15, 495},  // 08:15 is
        {480, 466, 15, 480},  // back to 07:46 rounds up towards 08:00
        {480, 465, 15, 465},  // back to 07:45
        {10, 1430, 15, 0},    // 20 minutes back across midnight rounds up to 00:00
        {10, 1415, 15, 1425}, // 23:35 rounds up to 23:45
        {1425, 5, 15, 0},     // forward across midnight rounds down to 00:00
        {1425, 20, 15, 15},   {100, -60, 15, 1380}, // a negative time is the previous day's
        {100, 1500, 15, 60},                        // and one past midnight the next day's
        {0, 700, 0, 700},                           // a zero step does not divide by zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(SnapToGrid(c.target, c.old, c.step), c.expected)
            << c.old << " -> " << c.target << " step " << c.step;
}

TEST(OldClockGrid, LonePointAppliesOnlyTheGrid) {
    OldSchedule one;
    one.AddItem(10, 50, 0, u'X', 0);
    one.SetTimeStep(5);
    OldSchedulePoint& p = *one.Item(0);
    EXPECT_EQ(p.Next(), &p);
    EXPECT_EQ(p.Prev(), &p);
    EXPECT_EQ(p.Duration(), 1440);
    p.SetTime(1430);
    EXPECT_EQ(p.Time, 1430);
    EXPECT_EQ(p.DrawTime, 1430);
}

TEST_F(FourPoints, StartsAsTheScreenBuildsIt) {
    EXPECT_EQ(Times(), (std::array<int, 4>{420, 0, 360, 360}));
    EXPECT_EQ(P(D).StackLevel, 1); // M and D share 06:00
    EXPECT_EQ(P(E).Duration(), 1020);
    EXPECT_EQ(P(M).Duration(), 0);
    EXPECT_EQ(P(D).Duration(), 60);
    EXPECT_EQ(P(D).Next(), &P(E));
    EXPECT_EQ(P(E).Prev(), &P(D));
}

TEST_F(FourPoints, PointsStopOnTheirNeighbours) {
    Load({1200, 60, 300, 480}); // 20:00, 01:00, 05:00, 08:00
    ASSERT_EQ(Times(), (std::array<int, 4>{1200, 60, 300, 480}));
    struct Case {
        int point, target, expected;
    } cases[] = {
        {E, 90, 60},     // evening past the night point stops on it
        {E, 1245, 1245}, // inside its arc it just moves
        {N, 1140, 1200}, // night point back past the evening point
        {M, 600, 480},   // morning past the day point
        {D, 240, 300},   // day point back past the morning point
    };
    for (const auto& c : cases) {
        Load({1200, 60, 300, 480});
        P(c.point).SetTime(c.target);
        EXPECT_EQ(P(c.point).Time, c.expected) << "point " << c.point << " -> " << c.target;
        EXPECT_EQ(P(c.point).DrawTime, c.expected);
    }
}

TEST_F(FourPoints, SharedTimeStacksTheLaterHandle) {
    Load({1200, 60, 300, 480});
    P(E).SetTime(90);
    EXPECT_EQ(P(E).Time, 60);
    EXPECT_EQ(P(N).StackLevel, 1);
    P(M).SetTime(0);
    EXPECT_EQ(P(M).Time, 60);
    EXPECT_EQ(P(M).StackLevel, 2);
    EXPECT_EQ(P(E).StackLevel, 0); // point 0 never stacks
    P(M).SetTime(300);
    EXPECT_EQ(P(M).StackLevel, 0);
    EXPECT_EQ(P(N).StackLevel, 1);
}

TEST_F(FourPoints, DayZoneKeepsItsMinimumDuration) {
    diagram.SetTimeStep(5); // so that the grid does not hide the correction
    Load({1200, 60, 300, 480});
    P(D).SetTime(1195); // 5 minutes before the evening point
    EXPECT_EQ(P(D).Time, 1185);
    EXPECT_EQ(P(D).Duration(), 15);

    Load({1200, 60, 300, 480});
    P(E).SetTime(485); // 5 minutes after the day point
    EXPECT_EQ(P(E).Time, 495);
    EXPECT_EQ(P(D).Duration(), 15);
}

TEST_F(FourPoints, LoadSettlesWhateverOrderTheTimesArriveIn) {
    // Times that cross their current neighbours on the first pass.
    Load({120, 240, 600, 1080});
    EXPECT_EQ(Times(), (std::array<int, 4>{120, 240, 600, 1080}));
    Load({1200, 60, 300, 480});
    EXPECT_EQ(Times(), (std::array<int, 4>{1200, 60, 300, 480}));
    // A negative local time (time zone west of UTC) is the previous day's.
    Load({-60, 60, 300, 480});
    EXPECT_EQ(P(E).Time, 1380);
    // Even one that lands between two neighbours on the wrong side keeps the cycle order:
    // -1000 is 07:20, before the day point at 08:00, so the evening point stops on the day
    // point and then keeps the day zone's 15 minutes.
    P(E).SetTime(-1000);
    EXPECT_EQ(P(E).Time, 495);
}

TEST(OldClockPower, ClampsToPercent) {
    OldSchedule d;
    d.AddItem(0, 50, 0, u'X', 0);
    struct Case {
        int in, out;
    } cases[] = {{-5, 0}, {250, 100}, {0, 0}, {100, 100}, {37, 37}};
    for (const auto& c : cases) {
        EXPECT_EQ(d.Item(0)->SetPower(c.in), c.out);
        EXPECT_EQ(d.Item(0)->Power, c.out);
    }
}

TEST(OldClockPower, MinusOnePicksAValueInRange) {
    OldSchedule d(7);
    for (int i = 0; i < 20; ++i)
        d.AddItem(-1, -1, 0, u'X', 0);
    for (int i = 0; i < d.Count(); ++i) {
        EXPECT_GE(d.Item(i)->Power, 10);
        EXPECT_LE(d.Item(i)->Power, 99);
        EXPECT_GE(d.Item(i)->Time, 0);
        EXPECT_LT(d.Item(i)->Time, 1440);
        EXPECT_EQ(d.Item(i)->Index, i);
    }
    EXPECT_EQ(d.Item(-1), nullptr);
    EXPECT_EQ(d.Item(20), nullptr);
}

// Today: sunrise 05:00, sunset 20:00; the year: latest sunrise 07:00, earliest sunset 16:00.
TEST_F(FourPoints, AutomaticModeStartsZonesAtTodaysSun) {
    Load({1080, 1140, 330, 480}); // evening 18:00 and night 19:00 lie inside today's day
    diagram.ApplyAutoMode(true, 300, 1200, 420, 960);

    EXPECT_TRUE(P(E).Fixed);
    EXPECT_TRUE(P(D).Fixed);
    EXPECT_EQ(P(E).SunTime, 1200); // the evening zone still starts at today's sunset
    EXPECT_EQ(P(E).DrawTime, 960); // its handle sits at the year's earliest sunset
    EXPECT_EQ(P(D).SunTime, 300);
    EXPECT_EQ(P(D).DrawTime, 420);
    EXPECT_EQ(P(E).Time, 1080); // the set times are kept
    EXPECT_EQ(P(D).Time, 480);
    EXPECT_EQ(P(N).SunTime, 1200);    // 19:00 is nearer to sunset
    EXPECT_EQ(P(M).SunTime, 300);     // 05:30 is nearer to sunrise
    EXPECT_EQ(P(E).SunDuration(), 0); // the night zone starts at sunset too
    EXPECT_EQ(P(N).SunDuration(), 540);

    diagram.ApplyAutoMode(false, 300, 1200, 420, 960);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(P(i).SunTime, P(i).Time) << i;
        EXPECT_EQ(P(i).DrawTime, P(i).Time) << i;
        EXPECT_FALSE(P(i).Fixed) << i;
    }
    EXPECT_EQ(Times(), (std::array<int, 4>{1080, 1140, 330, 480}));
}

TEST_F(FourPoints, AutomaticModeKeepsNightPointsAtTheirSetTimeInsideTheNight) {
    Load({1200, 60, 240, 480});
    diagram.ApplyAutoMode(true, 300, 1140, 420, 960);
    EXPECT_EQ(P(N).SunTime, 60);
    EXPECT_EQ(P(M).SunTime, 240);
    // The night point is now limited by the evening handle at the earliest sunset.
    P(N).SetTime(900);
    EXPECT_EQ(P(N).Time, 960);
    // The fixed points themselves only snap.
    P(E).SetTime(100);
    EXPECT_EQ(P(E).Time, 90);
    EXPECT_EQ(P(E).DrawTime, 960);
}

TEST_F(FourPoints, LeavingAutomaticModeKeepsZonesOnTheirPoints) {
    Load({1200, 60, 240, 480});
    diagram.ApplyAutoMode(true, 300, 1140, 420, 960);
    P(N).SetTime(900); // stops on the evening handle at 16:00, before the evening's 20:00
    ASSERT_EQ(P(N).Time, 960);
    diagram.ApplyAutoMode(false, 300, 1140, 420, 960);
    // The evening point cannot stay behind the night point; wherever it ends up, its zone
    // starts there.
    EXPECT_EQ(P(E).Time, 960);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(P(i).SunTime, P(i).Time) << i;
        EXPECT_EQ(P(i).DrawTime, P(i).Time) << i;
    }
}

TEST_F(FourPoints, NightClampWhenTheDayRunsAcrossMidnight) {
    // Far east of its time zone: sunset 00:30, sunrise 08:00.
    Load({1200, 60, 240, 480});
    struct Case {
        int time, expected;
    } cases[] = {
        {120, 120}, // inside the night
        {1400, 30}, // 23:20 is 70 minutes before sunset, 15 h after sunrise
        {600, 480}, // 10:00 is nearer to sunrise
        {20, 30},   // just before sunset
    };
    for (const auto& c : cases) {
        diagram.ApplyAutoMode(true, 480, 30, 480, 30);
        P(N).Time = c.time; // placed directly: the clamp is what is under test
        diagram.UpdateItems();
        EXPECT_EQ(P(N).SunTime, c.expected) << c.time;
    }
}

TEST(OldClockSun, AlmanacDay172) {
    SolarQuery q;
    q.Latitude = 54.519886;
    q.Longitude = 36.287155;
    q.Zenith = 90.8333;
    q.DayOfYear = 172;
    SolarTimes t;
    ASSERT_TRUE(CalcSunTimes(q, t));
    EXPECT_EQ(t.RiseHour, 0);
    EXPECT_EQ(t.RiseMinute, 58);
    EXPECT_EQ(t.SetHour, 18);
    EXPECT_EQ(t.SetMinute, 14);

    // The same day from a date: 21 June of a year with year mod 4 = 3.
    SolarQuery byDate = q;
    byDate.DayOfYear = 400;
    byDate.Day = 21;
    byDate.Month = 6;
    byDate.Year = 2023;
    SolarTimes u;
    ASSERT_TRUE(CalcSunTimes(byDate, u));
    EXPECT_EQ(u.RiseMinute, t.RiseMinute);
    EXPECT_EQ(u.SetMinute, t.SetMinute);
}

TEST(OldClockSun, PolarDayOrNightWritesNothing) {
    SolarQuery q;
    q.Latitude = 80;
    q.Zenith = 90.8333;
    for (int day : {172, 355}) { // midnight sun, polar night
        q.DayOfYear = day;
        SolarTimes t{1, 2, 3, 4, 5, 6};
        EXPECT_FALSE(CalcSunTimes(q, t)) << day;
        EXPECT_EQ(t.RiseHour, 1);
        EXPECT_EQ(t.SetSecond, 6);
    }
}

TEST(OldClockSun, YearExtremesInLocalTime) {
    // The settings screen's default place, time zone +4.
    const SunYear y = CalcSunYear(54.519886, 36.287155, 4, 90.8333, 90.8333, 21, 6, 2023);
    // June mornings and evenings, December ones (the almanac's own values are a few
    // minutes off the observed times at this latitude).
    EXPECT_GE(y.EarliestSunrise, 4 * 60 + 50);
    EXPECT_LE(y.EarliestSunrise, 4 * 60 + 58);
    EXPECT_GE(y.LatestSunset, 22 * 60 + 14);
    EXPECT_LE(y.LatestSunset, 22 * 60 + 20);
    EXPECT_GE(y.LatestSunrise, 9 * 60 + 50);
    EXPECT_LE(y.LatestSunrise, 10 * 60 + 5);
    EXPECT_GE(y.EarliestSunset, 16 * 60 + 55);
    EXPECT_LE(y.EarliestSunset, 17 * 60 + 15);
    EXPECT_EQ(y.TodaySunrise, 4 * 60 + 58);
    EXPECT_EQ(y.TodaySunset, 22 * 60 + 14);

    // West of UTC the local times wrap back across midnight.
    const SunYear w = CalcSunYear(54.519886, 36.287155, -3, 90.8333, 90.8333, 21, 6, 2023);
    EXPECT_EQ(w.TodaySunrise, 21 * 60 + 58);
    EXPECT_EQ(w.TodaySunset, 15 * 60 + 14);
}

TEST(OldClockSun, DaysWithoutSunriseAreSkipped) {
    // 75 degrees north: no sunrise in early January, no sunset in June.
    SunYear previous;
    previous.TodaySunrise = 123;
    previous.TodaySunset = 456;
    const SunYear y = CalcSunYear(75, 0, 0, 90.8333, 90.8333, 1, 1, 2023, previous);
    EXPECT_EQ(y.TodaySunrise, 123);
    EXPECT_EQ(y.TodaySunset, 456);
    // A missing day must not count as a sunset or sunrise at 00:00.
    EXPECT_GT(y.EarliestSunset, 9 * 60);
    EXPECT_LT(y.LatestSunrise, 16 * 60);
}

} // namespace
