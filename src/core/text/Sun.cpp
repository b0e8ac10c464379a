#include "core/text/Sun.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kRad = std::numbers::pi / 180.0;

double Mod(double x, double m) {
    return x - m * std::floor(x / m);
}

// The sun's place for the almanac's time t (days): right ascension in hours and the
// declination's sine and cosine.
struct SunPlace {
    double RA;
    double SinDec;
    double CosDec;
};

SunPlace PlaceAt(double t) {
    const double M = 0.9856 * t - 3.289;
    const double L =
        Mod(M + 1.916 * std::sin(M * kRad) + 0.020 * std::sin(2 * M * kRad) + 282.634, 360.0);
    double RA = Mod(std::atan(0.91764 * std::tan(L * kRad)) / kRad, 360.0);
    RA += 90.0 * std::floor(L / 90.0) - 90.0 * std::floor(RA / 90.0); // same quadrant as L
    RA /= 15.0;
    const double sinDec = 0.39782 * std::sin(L * kRad);
    return {RA, sinDec, std::cos(std::asin(sinDec))};
}

double RiseT(int dayOfYear, double lngHour) {
    return dayOfYear + (6.0 - lngHour) / 24.0;
}
double SetT(int dayOfYear, double lngHour) {
    return dayOfYear + (18.0 - lngHour) / 24.0;
}

bool InUnitRange(double x) {
    return x >= -1.0 && x <= 1.0;
} // false for NaN too

void SplitHours(double ut, uint8_t& h, uint8_t& m, uint8_t& s) {
    // ut lies in [0, 24) for any sane place; the guards keep absurd input from reaching
    // an out-of-range conversion, and rounding at the very top of a unit from giving 60.
    if (!std::isfinite(ut)) ut = 0;
    const double hour = std::trunc(ut);
    const double minutes = (ut - hour) * 60.0;
    const double minute = std::trunc(minutes);
    const double second = std::trunc((minutes - minute) * 60.0);
    h = static_cast<uint8_t>(std::clamp(hour, 0.0, 23.0));
    m = static_cast<uint8_t>(std::clamp(minute, 0.0, 59.0));
    s = static_cast<uint8_t>(std::clamp(second, 0.0, 59.0));
}

// Zenith at day fraction e (hours) for a place already worked out for the day.
double ZenithFor(double t, const SunPlace& p, double e, double lngHour, double sinLat,
                 double cosLat) {
    const double H = (0.06571 * t + e + lngHour + 6.622 - p.RA) * 15.0;
    const double c = std::cos(H * kRad) * p.CosDec * cosLat + sinLat * p.SinDec;
    // Rounding can push the cosine a hair past 1 at culmination; acos would give NaN there.
    return std::acos(std::clamp(c, -1.0, 1.0)) / kRad;
}

SunQuery DayQuery(const SunQuery& place, int day, int month) {
    SunQuery q;
    q.Longitude = place.Longitude;
    q.Latitude = place.Latitude;
    q.Day = static_cast<uint8_t>(day);
    q.Month = static_cast<uint8_t>(month);
    q.Year = 2015;
    return q;
}

void SetSecondOfDay(SunQuery& q, int s) {
    q.Hour = static_cast<uint8_t>(s / 3600);
    q.Minute = static_cast<uint8_t>(s % 3600 / 60);
    q.Second = static_cast<uint8_t>(s % 60);
}

void FinishLimits(const SunQuery& query, double largest, double smallest,
                  SunZenithLimitsResult& result) {
    const double zMax = largest - 0.1;
    const double zMin = smallest + 0.1;
    result = SunZenithLimitsResult{};
    SunQuery q = query;
    q.Zenith = zMax;
    SunRiseSet(q, result.AtHigh);
    q.Zenith = zMin;
    SunRiseSet(q, result.AtLow);
    result.ZenithLow = static_cast<float>(zMin);
    result.ZenithHigh = static_cast<float>(zMax);
}

constexpr int kFirstDay = 19;
constexpr int kLastDay = 24;
constexpr int kSecondsPerDay = 86400;

} // namespace

int SunDayOfYear(int day, int month, int year) {
    const int n1 = 275 * month / 9;
    const int n2 = (month + 9) / 12;
    const int n3 = 1 + (year - 4 * (year / 4) + 2) / 3;
    return n1 - n2 * n3 + day - 30;
}

void SunRiseSetOnDay(double longitude, double latitude, double zenith, int dayOfYear,
                     SunRiseSetResult& result) {
    const double lngHour = longitude / 15.0;
    const double tRise = RiseT(dayOfYear, lngHour);
    const double tSet = SetT(dayOfYear, lngHour);
    const SunPlace rise = PlaceAt(tRise);
    const SunPlace set = PlaceAt(tSet);

    const double cosZ = std::cos(zenith * kRad);
    const double sinLat = std::sin(latitude * kRad);
    const double cosLat = std::cos(latitude * kRad);
    const double cosHRise = (cosZ - rise.SinDec * sinLat) / (rise.CosDec * cosLat);
    const double cosHSet = (cosZ - set.SinDec * sinLat) / (set.CosDec * cosLat);

    // Either crossing missing (sun always below or above the zenith, or input not a
    // number): no time at all, so that a caller can never read half a result.
    if (!InUnitRange(cosHRise) || !InUnitRange(cosHSet)) {
        result.RiseFound = 0;
        result.SetFound = 0;
        return;
    }

    const double hRise = (360.0 - std::acos(cosHRise) / kRad) / 15.0;
    const double hSet = (std::acos(cosHSet) / kRad) / 15.0;
    const double utRise = Mod(hRise + rise.RA - 0.06571 * tRise - 6.622 - lngHour, 24.0);
    const double utSet = Mod(hSet + set.RA - 0.06571 * tSet - 6.622 - lngHour, 24.0);

    SplitHours(utRise, result.RiseHour, result.RiseMinute, result.RiseSecond);
    SplitHours(utSet, result.SetHour, result.SetMinute, result.SetSecond);
    result.RiseFound = 1;
    result.SetFound = 1;
}

void SunRiseSet(const SunQuery& query, SunRiseSetResult& result) {
    SunRiseSetOnDay(query.Longitude, query.Latitude, query.Zenith,
                    SunDayOfYear(query.Day, query.Month, query.Year), result);
}

double SunZenithAt(const SunQuery& query, int which) {
    const double lngHour = query.Longitude / 15.0;
    const int n = SunDayOfYear(query.Day, query.Month, query.Year);
    const double t = which == 0 ? RiseT(n, lngHour) : SetT(n, lngHour);
    const double e = query.Hour + query.Minute / 60.0 + query.Second / 3600.0;
    return ZenithFor(t, PlaceAt(t), e, lngHour, std::sin(query.Latitude * kRad),
                     std::cos(query.Latitude * kRad));
}

void SunZenithLimitsScan(const SunQuery& query, SunZenithLimitsResult& result) {
    double largest = 0;
    double smallest = 180;
    for (int day = kFirstDay; day <= kLastDay; ++day) {
        SunQuery june = DayQuery(query, day, 6);
        SunQuery december = DayQuery(query, day, 12);
        for (int s = 0; s < kSecondsPerDay; ++s) {
            SetSecondOfDay(june, s);
            SetSecondOfDay(december, s);
            largest = std::max(largest, SunZenithAt(june, 1));
            smallest = std::min(smallest, SunZenithAt(december, 1));
        }
    }
    FinishLimits(query, largest, smallest, result);
}

// Within one day the almanac's t does not depend on the time of day, so the zenith is a
// monotonic function of cos H with H = H0 + s / 240 degrees: over the whole day H sweeps
// 360 degrees once. The extremes of the per-second scan therefore lie on the seconds
// nearest to H = 180 and H = 0 (which one is the maximum depends on the sign of cos of
// the latitude). Evaluating those few seconds with the very same SunZenithAt gives the
// scan's values with a dozen evaluations per day instead of 86400.
void SunZenithLimits(const SunQuery& query, SunZenithLimitsResult& result) {
    const double lngHour = query.Longitude / 15.0;
    double largest = 0;
    double smallest = 180;
    auto extremes = [&](SunQuery q, bool keepLargest) {
        const double t = SetT(SunDayOfYear(q.Day, q.Month, q.Year), lngHour);
        const SunPlace p = PlaceAt(t);
        const double h0 = (0.06571 * t + lngHour + 6.622 - p.RA) * 15.0; // H at second 0
        for (double target : {0.0, 180.0}) {
            double at = Mod((target - h0) * 240.0, kSecondsPerDay);
            if (!(at >= 0 && at < kSecondsPerDay)) at = 0; // not a number, or precision gone
            const int base = static_cast<int>(std::floor(at));
            for (int d = -2; d <= 2; ++d) {
                int s = (base + d) % kSecondsPerDay;
                if (s < 0) s += kSecondsPerDay;
                SetSecondOfDay(q, s);
                const double z = SunZenithAt(q, 1);
                if (keepLargest) {
                    largest = std::max(largest, z);
                } else {
                    smallest = std::min(smallest, z);
                }
            }
        }
    };
    for (int day = kFirstDay; day <= kLastDay; ++day) {
        extremes(DayQuery(query, day, 6), true);
        extremes(DayQuery(query, day, 12), false);
    }
    FinishLimits(query, largest, smallest, result);
}
