/*
 * Keeps a day schedule on a cycle of MinutesPerDay minutes: two fixed sun points, sunrise and
 * sunset, and the night points from FirstNightPoint up to count_, which Next and Prev join into a
 * ring. Every SetTime, and so every AddItem and SetTimeStep, ends in UpdateItems. That call
 * recomputes the derived fields (Order, StackLevel, RelTime, SunDuration, SunTime, Link, InDay),
 * so they are current only after it. Link ties sunrise to the first night point in
 * sunrise-relative order, and SetPower keeps the pair at one power. ColorScale maps a power
 * percentage to an ARGB colour.
 */
#include "core/schedule/NewSchedule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace NewClock {

using OldClock::SnapToGrid;
using OldClock::WrapMinutes;

// ---- NewSchedulePoint ------------------------------------------------------------------

NewSchedulePoint* NewSchedulePoint::Next() const {
    // Steps forward through the night points only, wrapping from the last slot to FirstNightPoint.
    // With a single night point it returns the point itself; with none it returns null.
    const int count = owner_->Count();
    if (count <= FirstNightPoint) return nullptr;
    return owner_->Item(Index + 1 < count ? Index + 1 : FirstNightPoint);
}

NewSchedulePoint* NewSchedulePoint::Prev() const {
    const int count = owner_->Count();
    if (count <= FirstNightPoint) return nullptr;
    return owner_->Item(Index <= FirstNightPoint ? count - 1 : Index - 1);
}

// Night points return the non-positive span back to their previous night point, wrapped into one
// day. Previous at 480 and this at 600 gives -120. Previous at 1320 and this at 60 gives 1260
// minus a 1440-minute day, -180. A lone or coinciding night point gives 0, except in the case
// below.
int NewSchedulePoint::Duration() const {
    if (!IsNightPoint()) return SunDuration;
    const NewSchedulePoint* p = Prev();
    const int a = p && p != this ? p->Time - Time : MinutesPerDay;
    // All night points on one time: the first one covers the whole day.
    if (a == 0 && owner_->Count() == owner_->CoincidenceCount() + 2 && Index == FirstNightPoint)
        return -MinutesPerDay;
    return a <= 0 ? a : a - MinutesPerDay;
}

void NewSchedulePoint::SetTime(int a) {
    a = WrapMinutes(a);
    if (!IsNightPoint()) {
        Time = SnapToGrid(a, Time, 1);
        owner_->UpdateItems();
        return;
    }
    const NewSchedulePoint* p = Prev();
    const NewSchedulePoint* n = Next();
    if (p && n && p != n) {
        const int b = p->Time;
        const int c = n->Time;
        // The new time must stay on the arc from Prev to Next; outside it, the time moves to the
        // nearer neighbour. With b 600, c 700 and a 800, b < c < a holds, and 700 is 100 away
        // against 200, so a becomes 700.
        if ((b < c && c < a) || (a < b && ((b < c) != (c < a))))
            a = std::abs(b - a) < std::abs(c - a) ? b : c;
        if (b == c) {
            // Both neighbours on one time: either the others span the whole day and this
            // point is squeezed onto them, or they all coincide and it may move freely
            // (only the ends of a fully coinciding run may leave it).
            const int count = owner_->Count();
            const int coincidences = owner_->CoincidenceCount();
            // The unsigned cast also makes this test true whenever count is below 4, since the
            // negative difference wraps to a large value.
            if (static_cast<unsigned>(count - 4) > static_cast<unsigned>(coincidences) ||
                (coincidences == count - 4 && Time == b) ||
                (coincidences == count - 2 && Index != FirstNightPoint && Index != count - 1))
                a = b;
        }
    }
    // Night points snap to the schedule's Step, sun points above to 1, both relative to the old
    // Time; UpdateItems then rebuilds the derived fields.
    Time = SnapToGrid(a, Time, owner_->Step());
    owner_->UpdateItems();
}

// UpdateItems links sunrise and its night point both ways, so the Power inequality check ends the
// recursion after one hop.
int NewSchedulePoint::SetPower(int percent) {
    Power = std::clamp(percent, 0, 100);
    if (Link != -1) {
        NewSchedulePoint* linked = owner_->Item(Link);
        if (linked && linked != this && linked->Power != Power) linked->SetPower(Power);
    }
    return Power;
}

// ---- NewSchedule ----------------------------------------------------------------------

NewSchedule::NewSchedule(uint32_t seed) : random_(seed) {
    // Every slot is built up front with a time and a 10 to 99 power drawn from random_, so one
    // seed gives the same contents each time; AddItem later takes the slots in order.
    for (int slot = 0; slot < SlotCount; ++slot) {
        auto item = std::make_unique<NewSchedulePoint>(this);
        item->Label = u' ';
        item->Time = static_cast<int>(random_() % MinutesPerDay);
        item->Power = static_cast<int>(random_() % 90) + 10;
        item->Index = slot;
        item->Order = slot;
        item->SunTime = item->Time;
        items_[static_cast<size_t>(slot)] = std::move(item);
    }
    items_[SunrisePoint]->Label = u'B';
    items_[SunsetPoint]->Label = u'3';
    items_[SunrisePoint]->Fixed = true;
    items_[SunsetPoint]->Fixed = true;
}

NewSchedulePoint* NewSchedule::Item(int index) const {
    // Bounded by count_, not SlotCount: slots beyond count_ exist but are not yet part of the
    // schedule.
    if (index < 0 || index >= count_) return nullptr;
    return items_[static_cast<size_t>(index)].get();
}

int NewSchedule::AddItem(int time, int power, char16_t label) {
    // When every slot is in use nothing changes, and the current count is returned.
    if (count_ >= SlotCount) return count_;
    NewSchedulePoint& item = *items_[static_cast<size_t>(count_++)];
    item.Label = label;
    // A fresh point has no earlier position to round towards: start it on the target.
    item.Time = item.SunTime = WrapMinutes(time);
    // UpdateItems runs before SetPower so that Link already accounts for the new point; SetTime
    // then keeps it between its neighbours and snaps it.
    UpdateItems();
    item.SetPower(power);
    item.SetTime(time);
    return count_;
}

void NewSchedule::SetTimeStep(int step) {
    // A step below 1 becomes 1. Every night point is snapped again, and each SetTime reruns
    // UpdateItems.
    step_ = std::max(1, step);
    for (int slot = FirstNightPoint; slot < count_; ++slot) {
        NewSchedulePoint& item = *items_[static_cast<size_t>(slot)];
        item.SetTime(item.Time);
    }
}

void NewSchedule::UpdateItems() {
    if (count_ <= FirstNightPoint) return;
    const int nights = count_ - FirstNightPoint;

    // 1. Stack levels along the cycle, starting at the first point of the run that holds
    //    slot 2 (a run that covers the whole cycle starts at slot 2 itself).
    coincidences_ = 0;
    NewSchedulePoint* start = items_[FirstNightPoint].get();
    for (int steps = 0; steps < nights; ++steps) {
        NewSchedulePoint* p = start->Prev();
        if (p->Time != start->Time) break;
        start = p;
    }
    start->StackLevel = -2; // not set yet
    NewSchedulePoint* current = start;
    // A run of three equal times gets levels -1, 0 and 1, and a pair gets -1 and 0; lone points
    // become 0 in step 2. The count_ - 1 guard leaves the run start alone when the ring closes,
    // and the coincidences_ < nights guard skips the closing pair when every night point
    // coincides.
    for (int j = FirstNightPoint; j < count_; ++j) {
        current->Order = j;
        NewSchedulePoint* n = current->Next();
        if (j != count_ - 1) n->StackLevel = -2;
        if (n != current && n->Time == current->Time) {
            ++coincidences_;
            if (coincidences_ < nights) {
                if (current->StackLevel == -2)
                    current->StackLevel = -1;
                else if (current->StackLevel > 0)
                    current->StackLevel = 0;
                n->StackLevel = current->StackLevel + 1;
            }
        }
        current = n;
    }

    // 2. Times measured from sunrise; a point set inside the day ends its zone at sunset.
    NewSchedulePoint& sunrise = *items_[SunrisePoint];
    NewSchedulePoint& sunset = *items_[SunsetPoint];
    std::array<int, SlotCount> value{};
    for (int slot = 0; slot < count_; ++slot) {
        NewSchedulePoint& p = *items_[static_cast<size_t>(slot)];
        if (p.StackLevel == -2) p.StackLevel = 0;
        p.RelTime = WrapMinutes(p.Time - sunrise.Time);
        value[static_cast<size_t>(slot)] = p.RelTime;
        p.Link = -1;
        p.InDay = false;
        // With sunrise at 360 and sunset at 1080, a point at 600 has RelTime 240, which is below
        // sunset's 720, so it takes the value 720.
        if (slot != SunrisePoint && value[static_cast<size_t>(slot)] < value[SunsetPoint])
            value[static_cast<size_t>(slot)] = value[SunsetPoint];
    }

    // 3. Zones in time order from sunrise (sunrise first, sunset second).
    std::array<NewSchedulePoint*, SlotCount> sorted{};
    for (int slot = 0; slot < count_; ++slot)
        sorted[static_cast<size_t>(slot)] = Item(slot);
    auto valueOf = [&](const NewSchedulePoint* p) { return value[static_cast<size_t>(p->Index)]; };
    std::sort(sorted.begin(), sorted.begin() + count_,
              [&](const NewSchedulePoint* a, const NewSchedulePoint* b) {
                  if (valueOf(a) != valueOf(b)) return valueOf(a) < valueOf(b);
                  // Equal values fall back to ring Order, so coinciding and raised points keep
                  // their ring sequence.
                  return a->Order < b->Order;
              });

    // 4. Each zone runs back to the previous point in that order.
    const int sunsetValue = value[SunsetPoint];
    bool linked = false;
    for (int i = 1; i < count_; ++i) {
        NewSchedulePoint& p = *sorted[static_cast<size_t>(i)];
        const int before = valueOf(sorted[static_cast<size_t>(i - 1)]);
        p.SunDuration = before - valueOf(&p);
        // The first night point in this order is linked both ways with sunrise, and sunrise takes
        // its power.
        if (!linked && p.IsNightPoint()) {
            linked = true;
            sunrise.SetPower(p.Power);
            sunrise.Link = p.Index;
            p.Link = SunrisePoint;
            p.InDay = p.RelTime < sunset.RelTime;
        }
        // A zone that both starts and ends at or before sunset lies inside the day and gets no
        // duration.
        if (valueOf(&p) <= sunsetValue && before <= sunsetValue) p.SunDuration = 0;
    }

    // 5. The day belongs to the sunset point; the piece before sunrise to the sunrise point.
    sunset.SunDuration = -sunsetValue;
    // Sunrise covers the piece from the last point in order round to the next sunrise, as a
    // negative span.
    sunrise.SunDuration = valueOf(sorted[static_cast<size_t>(count_ - 1)]) - MinutesPerDay;

    // 6. Back to clock time.
    for (int slot = 0; slot < count_; ++slot) {
        NewSchedulePoint& p = *items_[static_cast<size_t>(slot)];
        // SunTime is the possibly raised value turned back into clock time, so a point inside the
        // day gets sunset's time.
        p.SunTime = WrapMinutes(value[static_cast<size_t>(slot)] + sunrise.Time);
    }
}

// Moves both sun points to today's times. When auto mode is off, each night point's SunTime is
// reset to its Time and snapped again.
void NewSchedule::ApplyAutoMode(bool on, int todaySunrise, int todaySunset) {
    NewSchedulePoint& sunrise = *items_[SunrisePoint];
    NewSchedulePoint& sunset = *items_[SunsetPoint];
    sunrise.SetTime(todaySunrise);
    sunrise.SunTime = WrapMinutes(todaySunrise);
    sunset.SetTime(todaySunset);
    sunset.SunTime = WrapMinutes(todaySunset);
    if (!on) {
        for (int slot = FirstNightPoint; slot < count_; ++slot) {
            NewSchedulePoint& p = *items_[static_cast<size_t>(slot)];
            p.SunTime = p.Time;
            p.SetTime(p.Time);
        }
    }
    UpdateItems();
}

// Moves each sun point not already on the first night point's time onto it. It returns only the
// points that moved, sunrise before sunset, and returns an empty list when there are no night
// points.
std::vector<NewSchedulePoint*> NewSchedule::PinSunToFirstNightPoint() {
    std::vector<NewSchedulePoint*> moved;
    if (count_ <= FirstNightPoint) return moved;
    const int target = items_[FirstNightPoint]->Time;
    for (int slot : {SunrisePoint, SunsetPoint}) {
        NewSchedulePoint& p = *items_[static_cast<size_t>(slot)];
        if (p.Time == target) continue;
        p.SetTime(target);
        moved.push_back(&p);
    }
    return moved;
}

// ---- Colours --------------------------------------------------------------------------

uint32_t ColorScale(int power, int threshold, bool translucent) {
    const uint32_t alpha = translucent ? 150u : 255u;
    int red = 0;
    int green = 255;
    if (power >= threshold) {
        const double e = (90 - threshold) * 0.5;
        const double d = power - threshold;
        if (d < e - 5) {
            red = static_cast<int>(std::trunc(d / (e - 5) * 255));
        } else if (d < e + 5) {
            red = 255;
        } else if (power < 90) {
            red = 255;
            green = static_cast<int>(std::trunc((1 - (d - e - 5) / (e - 5)) * 255));
        } else {
            red = (795 - 6 * power) & 0xFF; // 255 at 90 down to 195 at 100
            green = 0;
        }
    }
    red = std::clamp(red, 0, 255);
    green = std::clamp(green, 0, 255);
    return alpha << 24 | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8;
}

} // namespace NewClock
