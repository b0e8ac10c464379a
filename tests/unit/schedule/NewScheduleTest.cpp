#include "core/schedule/NewSchedule.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>
#include <vector>

using namespace NewClock;

namespace {

// The ten-point day the settings screen builds: sunrise, sunset and night points 1..8.
struct TenPoints : ::testing::Test {
    NewSchedule diagram;

    TenPoints() {
        const std::pair<int, int> nights[] = {{540, 10},  {1020, 50}, {1080, 70}, {1140, 80},
                                              {1260, 70}, {1380, 40}, {300, 30},  {360, 30}};
        char16_t label = u'1';
        for (auto [time, power] : nights)
            diagram.AddItem(time, power, label++);
    }

    NewSchedulePoint& S(int slot) { return *diagram.Item(slot); }
};

// A diagram with only the given night times (power 50).
void Nights(NewSchedule& d, std::initializer_list<int> times) {
    char16_t label = u'1';
    for (int t : times)
        d.AddItem(t, 50, label++);
}

TEST(NewClockModel, StartsWithTheTwoSunPoints) {
    NewSchedule d;
    EXPECT_EQ(d.Count(), 2);
    EXPECT_EQ(d.Item(SunrisePoint)->Label, u'B');
    EXPECT_EQ(d.Item(SunsetPoint)->Label, u'3');
    EXPECT_TRUE(d.Item(SunrisePoint)->Fixed);
    EXPECT_TRUE(d.Item(SunsetPoint)->Fixed);
    EXPECT_EQ(d.Item(2), nullptr);
    EXPECT_EQ(d.Item(SunrisePoint)->Next(), nullptr); // no night point yet
    EXPECT_EQ(d.Step(), 15);
}

TEST(NewClockModel, SlotsRunOut) {
    NewSchedule d;
    for (int i = 0; i < 20; ++i)
        d.AddItem(60 * i, 50, u'x');
    EXPECT_EQ(d.Count(), SlotCount);
    EXPECT_EQ(d.Item(SlotCount), nullptr);
}

TEST_F(TenPoints, CycleNeighboursAndDurations) {
    ASSERT_EQ(diagram.Count(), 10);
    EXPECT_EQ(S(2).Prev(), &S(9)); // the first night point follows the last
    EXPECT_EQ(S(9).Next(), &S(2));
    EXPECT_EQ(S(0).Prev(), &S(9));
    EXPECT_EQ(S(1).Prev(), &S(9));
    struct Case {
        int slot, duration;
    } cases[] = {
        {2, -180}, // 06:00 .. 09:00
        {3, -480}, // 09:00 .. 17:00
        {7, -120}, // 21:00 .. 23:00
        {8, -360}, // 23:00 .. 05:00, across midnight
        {9, -60},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S(c.slot).Duration(), c.duration) << c.slot;
}

TEST(NewClockModel, DurationOfDegenerateCycles) {
    NewSchedule one;
    Nights(one, {600});
    EXPECT_EQ(one.Item(2)->Duration(), 0); // a lone night point has no zone of its own

    NewSchedule same;
    Nights(same, {600, 600, 600});
    EXPECT_EQ(same.CoincidenceCount(), 3);
    EXPECT_EQ(same.Item(2)->Duration(), -1440); // all on one time: the first covers the day
    EXPECT_EQ(same.Item(3)->Duration(), 0);
    EXPECT_EQ(same.Item(4)->Duration(), 0);
}

TEST_F(TenPoints, AutomaticModeCutsTheZonesAtTheSun) {
    // Sunrise 07:00, sunset 19:30: points 1..4 lie inside the day.
    diagram.ApplyAutoMode(true, 420, 1170);
    struct Case {
        int slot, sunTime, sunDuration;
    } cases[] = {
        {0, 420, -60},   // 06:00 .. 07:00, the piece of point 1's zone before sunrise
        {1, 1170, -750}, // the day
        {2, 1170, 0},    {3, 1170, 0},   {4, 1170, 0},
        {5, 1170, 0},    {6, 1260, -90}, // 19:30 .. 21:00: cut at sunset
        {7, 1380, -120}, {8, 300, -360}, {9, 360, -60},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S(c.slot).SunTime, c.sunTime) << c.slot;
        EXPECT_EQ(S(c.slot).SunDuration, c.sunDuration) << c.slot;
    }
    // Point 1 is the first after sunset: the sunrise piece carries its power.
    EXPECT_TRUE(S(2).InDay);
    EXPECT_FALSE(S(3).InDay);
    EXPECT_EQ(S(0).Link, 2);
    EXPECT_EQ(S(2).Link, 0);
    EXPECT_EQ(S(0).Power, 10);
    // Set times are untouched.
    EXPECT_EQ(S(2).Time, 540);
    EXPECT_EQ(S(2).Duration(), -180);
}

TEST_F(TenPoints, FirstNightPointAndSunriseShareTheirPower) {
    diagram.ApplyAutoMode(true, 420, 1170);
    S(2).SetPower(65);
    EXPECT_EQ(S(0).Power, 65);
    S(0).SetPower(-20);
    EXPECT_EQ(S(2).Power, 0);
    EXPECT_EQ(S(3).Power, 50); // nobody else follows

    // With sunrise at 10:00 and sunset at 18:30 point 2 is the first after sunset.
    diagram.ApplyAutoMode(true, 600, 1110);
    EXPECT_EQ(S(0).Link, 3);
    EXPECT_EQ(S(2).Link, -1);
    EXPECT_TRUE(S(3).InDay);
    S(3).SetPower(77);
    EXPECT_EQ(S(0).Power, 77);
    S(2).SetPower(5);
    EXPECT_EQ(S(0).Power, 77);
}

TEST_F(TenPoints, NightPointsStopOnTheirNeighbours) {
    struct Case {
        int slot, target, expected;
    } cases[] = {
        {3, 1200, 1080}, // past point 3 at 18:00
        {3, 300, 540},   // back past point 1 at 09:00
        {3, 700, 705},   // inside: snapped towards its old position at 17:00
        {9, 200, 300},   // back past point 7 at 05:00
    };
    for (const auto& c : cases) {
        NewSchedule fresh;
        char16_t label = u'1';
        for (int t : {540, 1020, 1080, 1140, 1260, 1380, 300, 360})
            fresh.AddItem(t, 50, label++);
        fresh.Item(c.slot)->SetTime(c.target);
        EXPECT_EQ(fresh.Item(c.slot)->Time, c.expected) << c.slot << " -> " << c.target;
    }
}

TEST(NewClockModel, CoincidingNightPointsStack) {
    struct Case {
        std::vector<int> times;
        std::vector<int> levels;
        int coincidences;
    } cases[] = {
        {{600, 900, 1200}, {0, 0, 0}, 0},
        {{600, 600, 900, 1200}, {-1, 0, 0, 0}, 1},
        {{600, 600, 600, 900, 1200}, {-1, 0, 1, 0, 0}, 2},
        {{600, 600, 600, 600, 900}, {-1, 0, 0, 1, 0}, 3},
        // A run that wraps from the last slot to the first starts at the last slot.
        {{600, 900, 1200, 600}, {0, 0, 0, -1}, 1},
    };
    for (const auto& c : cases) {
        NewSchedule d;
        char16_t label = u'1';
        for (int t : c.times)
            d.AddItem(t, 50, label++);
        ASSERT_EQ(d.Count(), static_cast<int>(c.times.size()) + 2);
        for (size_t i = 0; i < c.levels.size(); ++i)
            EXPECT_EQ(d.Item(static_cast<int>(i) + 2)->StackLevel, c.levels[i])
                << "case of " << c.times.size() << ", slot " << i + 2;
        EXPECT_EQ(d.CoincidenceCount(), c.coincidences);
    }
}

TEST(NewClockModel, PointBetweenCoincidingNeighbours) {
    // Points 1..3 on 10:00, others at 15:00 and 20:00: point 2 is squeezed between 1 and 3.
    NewSchedule d;
    Nights(d, {600, 600, 600, 900, 1200});
    d.Item(3)->SetTime(700);
    EXPECT_EQ(d.Item(3)->Time, 600);
    d.Item(4)->SetTime(700); // the end of the run may leave it
    EXPECT_EQ(d.Item(4)->Time, 690);

    // All on one time: only the ends of the run (first and last slot) may leave.
    NewSchedule all;
    Nights(all, {600, 600, 600, 600});
    all.Item(3)->SetTime(700);
    EXPECT_EQ(all.Item(3)->Time, 600);
    all.Item(2)->SetTime(700);
    EXPECT_EQ(all.Item(2)->Time, 690);

    // All but this one on one time: the point may go anywhere but not onto them.
    NewSchedule lone;
    Nights(lone, {600, 600, 600, 900});
    lone.Item(5)->SetTime(300);
    EXPECT_EQ(lone.Item(5)->Time, 300);
}

TEST_F(TenPoints, ManualModePinsTheSunToTheFirstNightPoint) {
    diagram.ApplyAutoMode(false, 420, 1170);
    EXPECT_EQ(S(0).Time, 420);
    EXPECT_EQ(S(1).Time, 1170);
    const auto moved = diagram.PinSunToFirstNightPoint();
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_EQ(S(0).Time, 540);
    EXPECT_EQ(S(1).Time, 540);
    EXPECT_TRUE(diagram.PinSunToFirstNightPoint().empty());
    // With no day every night zone is its set zone.
    for (int slot = 2; slot < diagram.Count(); ++slot) {
        EXPECT_EQ(S(slot).SunTime, S(slot).Time) << slot;
        EXPECT_FALSE(S(slot).InDay) << slot;
    }
    EXPECT_EQ(S(3).SunDuration, S(3).Duration());

    // Switching back on moves the sun points to today's sunrise and sunset.
    diagram.ApplyAutoMode(true, 400, 1200);
    EXPECT_EQ(S(0).Time, 400);
    EXPECT_EQ(S(1).Time, 1200);
}

TEST_F(TenPoints, TimeStepResnapsOnlyNightPoints) {
    diagram.ApplyAutoMode(true, 421, 1173);
    diagram.SetTimeStep(60);
    EXPECT_EQ(S(0).Time, 421);
    EXPECT_EQ(S(1).Time, 1173);
    EXPECT_EQ(S(2).Time, 540);
    diagram.SetTimeStep(0); // never divides by zero
    EXPECT_EQ(diagram.Step(), 1);
}

TEST(NewClockColors, ColorScale) {
    struct Case {
        int power, threshold;
        bool translucent;
        uint32_t argb;
    } cases[] = {
        {5, 10, false, 0xFF00FF00},   // below the threshold: pure green
        {10, 10, false, 0xFF00FF00},  // the threshold itself starts the ramp
        {30, 10, false, 0xFF91FF00},  // red rising: 20 / 35 of the way
        {50, 10, false, 0xFFFFFF00},  // yellow
        {70, 10, false, 0xFFFF9100},  // green falling
        {90, 10, false, 0xFFFF0000},  // red
        {100, 10, false, 0xFFC30000}, // dark red 195
        {100, 10, true, 0x96C30000},  // translucent
        {85, 80, false, 0xFFFFFF00},  // high thresholds do not divide by zero
        {100, 100, false, 0xFFC30000}, {0, 0, false, 0xFF00FF00},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorScale(c.power, c.threshold, c.translucent), c.argb)
            << c.power << " / " << c.threshold;
}

} // namespace
