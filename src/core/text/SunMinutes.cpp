/*
 * Turns a sun zenith into minutes relative to a reference sunset and back. SunAngleToMinutes
 * computes three sunsets and the yearly limits, then stores the query, the reference time and the
 * minute limits for that `which`. MinutesToSunAngle and the getters only read that stored state,
 * so they give meaningful values only after a successful SunAngleToMinutes for the same `which`.
 */
#include "core/text/SunMinutes.h"

#include <algorithm>
#include <cstdlib>

namespace {

int64_t SetSeconds(const SunRiseSetResult& r) {
    return int64_t(r.SetHour) * 3600 + int64_t(r.SetMinute) * 60 + r.SetSecond;
}

} // namespace

// Examples: 89 s gives 1, 90 s gives 2 and -90 s gives -2, because the magnitude is rounded before
// the sign is restored.
int RoundToMinutes(int64_t seconds) {
    const int64_t a = std::llabs(seconds);
    const int64_t m = a / 60 + (a % 60 >= 30 ? 1 : 0);
    return static_cast<int>(seconds < 0 ? -m : m);
}

std::optional<int> SunMinutes::SunAngleToMinutes(double angle, int which,
                                                 const SunLocation& where) {
    if (where.LongitudeMicro == 0 && where.LatitudeMicro == 0) return std::nullopt;
    SunQuery q{};
    q.Longitude = where.LongitudeMicro * 1e-6;
    q.Latitude = where.LatitudeMicro * 1e-6;
    q.Day = static_cast<uint8_t>(where.Day);
    q.Month = static_cast<uint8_t>(where.Month);
    q.Year = static_cast<uint16_t>(where.Year);

    SunRiseSetResult r{};
    q.Zenith = ReferenceZenith[Index(which)];
    SunRiseSet(q, r);
    // A failure here returns before any member is written, so the state from the last success
    // stays intact.
    if (!r.SetFound) return std::nullopt;
    const int64_t tRef = SetSeconds(r);

    r = {};
    q.Zenith = angle;
    SunRiseSet(q, r);
    if (!r.SetFound) return std::nullopt;
    const int64_t tAngle = SetSeconds(r);

    SunZenithLimitsResult lim{};
    SunZenithLimits(q, lim);
    // Without a sunset at an extreme the limits would be taken from unset times.
    if (lim.ZenithLow > lim.ZenithHigh || !lim.AtHigh.SetFound || !lim.AtLow.SetFound)
        return std::nullopt;
    const int64_t tHigh = SetSeconds(lim.AtHigh), tLow = SetSeconds(lim.AtLow);

    const size_t i = Index(which);
    query_ = q;
    refSeconds_[i] = tRef;
    // Each span is capped at MaxSpanSeconds before rounding. Example: if tRef - tLow is 2400 s,
    // the minimum becomes -30; if tHigh - tRef is 1000 s, the maximum becomes 17.
    minMinutes_[i] = RoundToMinutes(-std::min<int64_t>(tRef - tLow, MaxSpanSeconds));
    maxMinutes_[i] = RoundToMinutes(std::min<int64_t>(tHigh - tRef, MaxSpanSeconds));
    return RoundToMinutes(tAngle - tRef);
}

double SunMinutes::MinutesToSunAngle(int minutes, int which) const {
    // A time past midnight either way is taken on the same day's clock.
    const int64_t t = ((refSeconds_[Index(which)] + int64_t(minutes) * 60) % 86400 + 86400) % 86400;
    SunQuery q = query_;
    q.Hour = static_cast<uint8_t>(t / 3600);
    q.Minute = static_cast<uint8_t>((t % 3600) / 60);
    q.Second = static_cast<uint8_t>(t % 60);
    return SunZenithAt(q, 1);
}
