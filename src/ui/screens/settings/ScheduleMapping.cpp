/*
 * Converts schedule points between the lamp's block and the clock models. Times move between UTC
 * and local minutes by whole-hour zones, and power moves between hundredths of a percent and whole
 * percent. The load functions set each item through its setters, several passes over. The store
 * functions write each point through the Schedule field accessors and never touch the flags byte.
 */
#include "ui/screens/settings/ScheduleMapping.h"

#include "core/radio/Records.h"

#include <algorithm>

namespace settings {

using records::Schedule;

int PositionOf(int setting) {
    // The setting is clamped to 0..10000 and the result truncated: 5000 gives 625000 / 10000 = 62.
    return std::clamp(setting, 0, kMaxPower) * 125 / 10000;
}

uint16_t SettingOf(int position) {
    // This truncates as well, so a round trip can drift: position 62 gives 620000 / 125 = 4960,
    // not 5000, while 125 gives exactly 10000.
    return static_cast<uint16_t>(std::clamp(position, 0, 125) * 10000 / 125);
}

int LocalMinutes(int utc, int zone) {
    // A zone of +3 hours turns UTC 1380 into 1560 before it is wrapped back into the day.
    return OldClock::WrapMinutes(utc + zone * 60);
}

int UtcMinutes(int local, int zone) {
    return OldClock::WrapMinutes(local - zone * 60);
}

void LoadOld(OldClock::OldSchedule& model, ByteView block, int zone) {
    // Later passes let the neighbour constraints settle.
    for (int pass = 0; pass < 4; ++pass)
        for (int i = 0; i < 4 && i < model.Count(); ++i) {
            // Item 0 takes its time from point 2 and its power from point 3; item 3 takes its time
            // from point 1 and its power from point 2.
            const size_t timePoint = static_cast<size_t>((i + 2) % 4);
            const size_t powerPoint = static_cast<size_t>((i + 3) % 4);
            OldClock::OldSchedulePoint* item = model.Item(i);
            // The fraction of a percent is dropped: 2550 becomes 25.
            item->SetPower(Schedule.Power(powerPoint).Get(block) / 100);
            item->SetTime(LocalMinutes(Schedule.Time(timePoint).Get(block), zone));
        }
}

void StoreOld(const OldClock::OldSchedule& model, MutableByteView block, int zone) {
    for (int i = 0; i < 4 && i < model.Count(); ++i) {
        const OldClock::OldSchedulePoint* item = model.Item(i);
        // This is the same rotation as LoadOld, so each value goes back to the point it was loaded
        // from, less the dropped hundredths.
        Schedule.Power(static_cast<size_t>((i + 3) % 4))
            .Set(block, static_cast<uint16_t>(item->Power * 100));
        Schedule.Time(static_cast<size_t>((i + 2) % 4))
            .Set(block, static_cast<uint16_t>(UtcMinutes(item->Time, zone)));
    }
}

void LoadNew(NewClock::NewSchedule& model, ByteView block, int zone, int fromItem) {
    // At most 10 items map to points; a model with more leaves the rest untouched.
    const int n = std::min(model.Count(), 10);
    // Each of the ten passes runs from the last item down to `fromItem`; items below `fromItem`
    // are never set.
    for (int pass = 0; pass < 10; ++pass)
        for (int i = n - 1; i >= fromItem; --i) {
            NewClock::NewSchedulePoint* item = model.Item(i);
            const size_t k = static_cast<size_t>(i);
            item->SetPower(Schedule.Power(k).Get(block) / 100);
            item->SetTime(LocalMinutes(Schedule.Time(k).Get(block), zone));
        }
}

void StoreNew(const NewClock::NewSchedule& model, MutableByteView block, int zone) {
    const int n = std::min(model.Count(), 10);
    for (int i = 0; i < n; ++i) {
        const NewClock::NewSchedulePoint* item = model.Item(i);
        const size_t k = static_cast<size_t>(i);
        Schedule.Power(k).Set(block, static_cast<uint16_t>(item->Power * 100));
        Schedule.Time(k).Set(block, static_cast<uint16_t>(UtcMinutes(item->Time, zone)));
    }
    // This runs after the loop, so the copies take point 9 as the loop just wrote it.
    for (size_t k = 10; k < records::ScheduleLayout::NewPoints; ++k) {
        Schedule.Time(k).Set(block, Schedule.Time(9).Get(block));
        Schedule.Power(k).Set(block, Schedule.Power(9).Get(block));
    }
    // These zeroes come last and so overwrite what items 0 and 1 wrote.
    Schedule.Time(0).Set(block, 0);
    Schedule.Power(0).Set(block, 0);
    Schedule.Time(1).Set(block, 0);
}

bool ScheduleValid(ByteView block, size_t points) {
    // The size is checked first so no field is read past the block; the fields are u16 and cannot
    // be negative, so only the upper limits are tested.
    if (!block.Has(0, records::ScheduleLayout::SizeFor(points))) return false;
    for (size_t k = 0; k < points; ++k)
        if (Schedule.Time(k).Get(block) > kMaxMinute || Schedule.Power(k).Get(block) > kMaxPower)
            return false;
    return true;
}

} // namespace settings
