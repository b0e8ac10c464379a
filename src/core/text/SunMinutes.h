#pragma once
// The service screen shows a sun zenith angle as the minutes between the sunset at that
// angle and the sunset at a reference angle, on the lamp's date at the lamp's place, and
// turns typed minutes back into an angle. The typed minutes are limited to what the sun
// reaches there over the year (midsummer and midwinter extremes), at most 30 minutes
// either way.

#include "core/text/Sun.h"

#include <array>
#include <cstdint>
#include <optional>

// Where and when: micro-degrees as the lamp's settings hold them, and the lamp's UTC date.
struct SunLocation {
    int32_t LongitudeMicro = 0;
    int32_t LatitudeMicro = 0;
    int Day = 1, Month = 1, Year = 2000;
};

// Seconds to whole minutes, half a minute rounding away from zero.
int RoundToMinutes(int64_t seconds);

class SunMinutes {
  public:
    // Reference zeniths: the first angle counts from 96.5 degrees, the second from 93.33.
    static constexpr double ReferenceZenith[2] = {96.5, 93.33};
    static constexpr int64_t MaxSpanSeconds = 1800;

    // Minutes of `angle` from the reference sunset of angle `which` (0 or 1); nothing when
    // the place is unknown (both coordinates zero) or the sun does not set at one of the
    // zeniths on that date. On success remembers the reference and the limits.
    std::optional<int> SunAngleToMinutes(double angle, int which, const SunLocation& where);
    // The zenith at the reference sunset of `which` plus `minutes`, at the place and date
    // of the last successful SunAngleToMinutes.
    double MinutesToSunAngle(int minutes, int which) const;

    int MinMinutes(int which) const { return minMinutes_[Index(which)]; }
    int MaxMinutes(int which) const { return maxMinutes_[Index(which)]; }
    int64_t RefSeconds(int which) const { return refSeconds_[Index(which)]; }

  private:
    static size_t Index(int which) { return which == 1 ? 1 : 0; }
    SunQuery query_{};
    std::array<int64_t, 2> refSeconds_{};
    std::array<int, 2> minMinutes_{}, maxMinutes_{};
};
