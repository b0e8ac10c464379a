#include "core/schedule/OldSchedule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace OldClock {

int WrapMinutes(int minutes) {
    minutes %= MinutesPerDay;
    return minutes < 0 ? minutes + MinutesPerDay : minutes;
}

int SnapToGrid(int a, int old, int step) {
    if (step < 1) step = 1;
    a = WrapMinutes(a);
    int d = a - old;
    // Across midnight the short way round is the real direction of the move, both ways.
    if (d > MinutesPerDay / 2) d -= MinutesPerDay;
    if (d < -MinutesPerDay / 2) d += MinutesPerDay;
    const float q = static_cast<float>(a) / static_cast<float>(step);
    const float whole = d < 0 ? std::ceil(q) : std::floor(q);
    int snapped = static_cast<int>(whole * static_cast<float>(step));
    if (snapped >= MinutesPerDay) snapped -= MinutesPerDay;
    return snapped;
}

// ---- OldSchedulePoint ------------------------------------------------------------------

OldSchedulePoint* OldSchedulePoint::Next() const {
    if (!owner_ || owner_->Item(Index) != this) return nullptr;
    return owner_->Item((Index + 1) % owner_->Count());
}

OldSchedulePoint* OldSchedulePoint::Prev() const {
    if (!owner_ || owner_->Item(Index) != this) return nullptr;
    return owner_->Item((Index + owner_->Count() - 1) % owner_->Count());
}

static int Span(int from, int to) {
    const int d = to - from;
    return d < 0 ? d + MinutesPerDay : d;
}

int OldSchedulePoint::Duration() const {
    const OldSchedulePoint* n = Next();
    if (!n || n == this) return MinutesPerDay;
    return Span(Time, n->Time);
}

int OldSchedulePoint::SunDuration() const {
    const OldSchedulePoint* n = Next();
    if (!n || n == this) return MinutesPerDay;
    return Span(SunTime, n->SunTime);
}

void OldSchedulePoint::SetTime(int a) {
    // Callers may hand over local times one day off (a time zone applied to UTC minutes).
    a = WrapMinutes(a);
    const int step = owner_ ? owner_->Step() : 1;
    OldSchedulePoint* p = Prev();
    OldSchedulePoint* n = Next();
    if (p && n && p != n && !Fixed) {
        const int b = p->DrawTime;
        const int c = n->DrawTime;
        // Outside the clockwise arc from b to c: stop on the nearer neighbour.
        if ((b < c && c < a) || (a < b && ((b < c) != (c < a))))
            a = std::abs(b - a) < std::abs(c - a) ? b : c;
        if (b == c) a = b;
        Time = SnapToGrid(a, Time, step);
        if (Duration() < MinDuration) {
            Time -= MinDuration - Duration();
            if (Time < 0) Time += MinutesPerDay;
        }
        if (p->Duration() < p->MinDuration) {
            Time += p->MinDuration - p->Duration();
            if (Time >= MinutesPerDay) Time -= MinutesPerDay;
        }
        DrawTime = Time;
    } else {
        Time = SnapToGrid(a, Time, step);
        if (!Fixed) DrawTime = Time;
    }
    if (owner_) owner_->UpdateItems();
}

int OldSchedulePoint::SetPower(int percent) {
    Power = std::clamp(percent, 0, 100);
    return Power;
}

// ---- OldSchedule ----------------------------------------------------------------------

OldSchedule::OldSchedule(uint32_t seed) : random_(seed) {}

int OldSchedule::AddItem(int time, int power, uint32_t color, char16_t label, int minDuration) {
    auto item = std::make_unique<OldSchedulePoint>(this);
    item->Color = color;
    item->Label = label;
    item->MinDuration = minDuration;
    item->Fixed = false;
    item->StackLevel = 0;
    item->Index = -1; // not part of the cycle yet: only the grid applies
    if (time == -1) time = static_cast<int>(random_() % MinutesPerDay);
    // First placement has no previous position to round towards: round down.
    item->Time = WrapMinutes(time);
    item->SetTime(time);
    item->SunTime = item->Time;
    if (power == -1) power = static_cast<int>(random_() % 90) + 10;
    item->SetPower(power);
    item->Index = Count();
    items_.push_back(std::move(item));
    return Count();
}

void OldSchedule::SetTimeStep(int step) {
    step_ = std::max(1, step);
    for (auto& item : items_)
        item->SetTime(item->Time);
}

OldSchedulePoint* OldSchedule::Item(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<size_t>(index)].get();
}

void OldSchedule::UpdateItems() {
    int run = 0;
    for (int i = 0; i + 1 < Count(); ++i) {
        OldSchedulePoint& next = *items_[static_cast<size_t>(i + 1)];
        if (next.DrawTime == items_[static_cast<size_t>(i)]->DrawTime) {
            next.StackLevel = ++run;
        } else {
            next.StackLevel = 0;
            run = 0;
        }
    }
    if (Count() < 4) return;

    // Night (N) and morning (M) zones start no earlier than sunset (E) and end no later
    // than sunrise (D): a set time inside the day goes to the nearer end of the night.
    const int sunset = items_[0]->SunTime;
    const int sunrise = items_[3]->SunTime;
    for (size_t x : {size_t{1}, size_t{2}}) {
        OldSchedulePoint& p = *items_[x];
        const int t = p.Time;
        if (sunrise < sunset) {
            if (t < sunrise || t > sunset)
                p.SunTime = t;
            else
                p.SunTime = std::abs(sunrise - t) < std::abs(sunset - t) ? sunrise : sunset;
        } else if (sunset < sunrise) {
            if (sunset < t && t < sunrise) {
                p.SunTime = t;
            } else {
                // The day runs across midnight here: measure both distances inside it.
                const int toSunset = sunset + (t > sunset ? MinutesPerDay : 0) - t;
                const int fromSunrise = t + (t < sunrise ? MinutesPerDay : 0) - sunrise;
                p.SunTime = fromSunrise < toSunset ? sunrise : sunset;
            }
        }
    }
}

void OldSchedule::ApplyAutoMode(bool on, int todaySunrise, int todaySunset, int latestSunrise,
                                int earliestSunset) {
    OldSchedulePoint* evening = Item(0);
    OldSchedulePoint* day = Item(3);
    if (evening) {
        evening->Fixed = on;
        evening->SunTime = WrapMinutes(todaySunset);
    }
    if (day) {
        day->Fixed = on;
        day->SunTime = WrapMinutes(todaySunrise);
    }
    if (on) {
        if (day) day->DrawTime = WrapMinutes(latestSunrise);
        if (evening) evening->DrawTime = WrapMinutes(earliestSunset);
    } else {
        for (auto& item : items_)
            item->SunTime = item->DrawTime = item->Time;
    }
    UpdateItems();
    if (evening) evening->SetTime(evening->Time);
    if (day) day->SetTime(day->Time);
    if (!on) {
        // The neighbour limits may just have moved the evening or day point (a night point
        // placed at the year's earliest sunset lies before the evening's set time); manual
        // zones start where their points are.
        for (auto& item : items_)
            item->SunTime = item->Time;
        UpdateItems();
    }
}

// ---- Solar times ----------------------------------------------------------------------

bool CalcSunTimes(const SolarQuery& query, SolarTimes& out) {
    const int n =
        query.DayOfYear < 367 ? query.DayOfYear : SunDayOfYear(query.Day, query.Month, query.Year);
    SolarTimes r;
    SunRiseSetOnDay(query.Longitude, query.Latitude, query.Zenith, n, r);
    if (r.RiseFound != 1 || r.SetFound != 1) return false;
    out = r;
    return true;
}

static float LocalMinutes(float utcMinutes, int timeZoneHours) {
    float m = std::fmod(utcMinutes + 60.0f * static_cast<float>(timeZoneHours),
                        static_cast<float>(MinutesPerDay));
    return m < 0 ? m + MinutesPerDay : m;
}

SunYear CalcSunYear(double latitude, double longitude, int timeZoneHours, double firstZenith,
                    double secondZenith, int day, int month, int year, const SunYear& previous) {
    SunYear y;
    y.TodaySunrise = previous.TodaySunrise;
    y.TodaySunset = previous.TodaySunset;
    // The year's extremes are found in UTC and shifted once at the end.
    y.EarliestSunrise = 1439;
    y.LatestSunset = 0;
    y.LatestSunrise = 0;
    y.EarliestSunset = 1439;

    SolarQuery q;
    q.Latitude = latitude;
    q.Longitude = longitude;
    SolarTimes t;
    auto rise = [&] { return static_cast<float>(t.RiseHour * 60 + t.RiseMinute); };
    auto set = [&] { return static_cast<float>(t.SetHour * 60 + t.SetMinute); };

    // Every day of the year on which the sun crosses zenith.
    auto eachDay = [&](double zenith, auto&& take) {
        q.Zenith = zenith;
        for (int n = 1; n <= 365; ++n) {
            q.DayOfYear = n;
            if (CalcSunTimes(q, t)) take();
        }
    };
    eachDay(firstZenith, [&] {
        y.EarliestSunrise = std::min(y.EarliestSunrise, rise());
        y.LatestSunset = std::max(y.LatestSunset, set());
    });
    eachDay(secondZenith, [&] {
        y.LatestSunrise = std::max(y.LatestSunrise, rise());
        y.EarliestSunset = std::min(y.EarliestSunset, set());
    });
    q.DayOfYear = 367;
    q.Day = day;
    q.Month = month;
    q.Year = year;
    const bool today = CalcSunTimes(q, t);

    y.EarliestSunrise = LocalMinutes(y.EarliestSunrise, timeZoneHours);
    y.LatestSunrise = LocalMinutes(y.LatestSunrise, timeZoneHours);
    y.EarliestSunset = LocalMinutes(y.EarliestSunset, timeZoneHours);
    y.LatestSunset = LocalMinutes(y.LatestSunset, timeZoneHours);
    if (today) {
        y.TodaySunrise = LocalMinutes(rise(), timeZoneHours);
        y.TodaySunset = LocalMinutes(set(), timeZoneHours);
    }
    return y;
}

} // namespace OldClock
