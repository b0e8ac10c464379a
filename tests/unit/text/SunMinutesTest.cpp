// Sun angles as minutes around the reference sunset: agreement with SunRiseSet, the
// rounding rule, the round trip minutes -> angle -> minutes and the cases that fall back
// to degrees.
#include "core/text/SunMinutes.h"

#include <gtest/gtest.h>

namespace {

// Returns the set time, in seconds after midnight, for a given zenith. Coordinates are read as
// millionths of a degree. The test fails if no set is found.
int SetSecondsOf(double zenith, const SunLocation& w) {
    SunQuery q{};
    q.Longitude = w.LongitudeMicro * 1e-6;
    q.Latitude = w.LatitudeMicro * 1e-6;
    q.Zenith = zenith;
    q.Day = static_cast<uint8_t>(w.Day);
    q.Month = static_cast<uint8_t>(w.Month);
    q.Year = static_cast<uint16_t>(w.Year);
    SunRiseSetResult r{};
    SunRiseSet(q, r);
    EXPECT_EQ(r.SetFound, 1);
    return r.SetHour * 3600 + r.SetMinute * 60 + r.SetSecond;
}

// Coordinates are in millionths of a degree.
const SunLocation kMoscowSpring{37500000, 55012345, 15, 3, 2024};

} // namespace

// Half a minute rounds away from zero: 30 s gives 1, −30 s gives −1, −150 s (−2.5 min) gives −3.
TEST(SunMinutes, RoundToMinutesRoundsHalfAwayFromZero) {
    const int cases[][2] = {{0, 0},  {29, 0},  {30, 1},   {89, 1},
                            {90, 2}, {-29, 0}, {-30, -1}, {-150, -3}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundToMinutes(c[0]), c[1]) << c[0];
}

// The minutes must equal the rounded gap between the set time at the angle and at the reference
// zenith. The reported range must include zero and stay within ±30 minutes.
TEST(SunMinutes, MinutesAgreeWithSunsetTimes) {
    SunMinutes m;
    for (int which : {0, 1}) {
        for (double angle : {90.8333, 93.0, 96.0, 98.0}) {
            const auto minutes = m.SunAngleToMinutes(angle, which, kMoscowSpring);
            ASSERT_TRUE(minutes.has_value());
            const int expected =
                RoundToMinutes(SetSecondsOf(angle, kMoscowSpring) -
                               SetSecondsOf(SunMinutes::ReferenceZenith[which], kMoscowSpring));
            EXPECT_EQ(*minutes, expected) << angle;
            EXPECT_EQ(m.RefSeconds(which),
                      SetSecondsOf(SunMinutes::ReferenceZenith[which], kMoscowSpring));
            EXPECT_LE(m.MinMinutes(which), 0);
            EXPECT_GE(m.MaxMinutes(which), 0);
            EXPECT_GE(m.MinMinutes(which), -30);
            EXPECT_LE(m.MaxMinutes(which), 30);
        }
    }
}

TEST(SunMinutes, TypedMinutesComeBackAsTheSameMinutes) {
    SunMinutes m;
    // `MinutesToSunAngle` works from the reference found by this call, so the call must come
    // first.
    ASSERT_TRUE(m.SunAngleToMinutes(96.0, 0, kMoscowSpring));
    for (int minutes : {-10, -3, 0, 4, 12}) {
        const double angle = m.MinutesToSunAngle(minutes, 0);
        EXPECT_GT(angle, 85.0);
        EXPECT_LT(angle, 110.0);
        SunMinutes again;
        // A fresh object converts back, so nothing cached in `m` helps the round trip.
        const auto back = again.SunAngleToMinutes(angle, 0, kMoscowSpring);
        ASSERT_TRUE(back.has_value());
        EXPECT_NEAR(*back, minutes, 1) << angle;
    }
}

TEST(SunMinutes, FallsBackWithoutAPlaceOrASunset) {
    SunMinutes m;
    // Zero coordinates count as no place.
    EXPECT_FALSE(m.SunAngleToMinutes(96.0, 0, SunLocation{0, 0, 1, 6, 2024}));
    // Far north at midsummer the sun never sinks 6 degrees below the horizon.
    EXPECT_FALSE(m.SunAngleToMinutes(96.0, 0, SunLocation{25000000, 69000000, 21, 6, 2024}));
}
