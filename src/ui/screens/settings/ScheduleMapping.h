#pragma once
// Between a schedule block as the lamp keeps it (UTC minutes, power in hundredths of a
// percent) and the day models the clocks edit (local minutes, whole percent). No widgets,
// so the conversions are tested on their own.
//
// Schedule block: 0 = flags (bit 0 automatic mode, bit 1 weekend enabled), then per point
// k: 1 + 4k = u16 time (UTC minutes), 3 + 4k = u16 power (% x 100). Old layout 4 points
// (17 bytes), new layout 15 points (61 bytes).

#include "core/schedule/NewSchedule.h"
#include "core/schedule/OldSchedule.h"
#include "core/util/Bytes.h"

#include <cstdint>

namespace settings {

inline constexpr size_t kOldScheduleSize = 17;
inline constexpr size_t kNewScheduleSize = 61;
inline constexpr int kMaxMinute = 1439;
inline constexpr int kMaxPower = 10000;
inline constexpr int kMinZone = -12; // hours; what the lamp and the files take
inline constexpr int kMaxZone = 13;

// Track position 0..125 against the power setting (10000 = position 125).
int PositionOf(int setting);
uint16_t SettingOf(int position);

// Minutes after local midnight of a UTC minute in `zone` hours, and back; both in 0..1439.
int LocalMinutes(int utc, int zone);
int UtcMinutes(int local, int zone);

// Old layout: item i (evening, night, morning, day) takes its time from point (i + 2) mod 4
// and its power from point (i + 3) mod 4.
void LoadOld(OldClock::OldSchedule& model, ByteView block, int zone);
// Writes the four points; the flags byte is left as it is.
void StoreOld(const OldClock::OldSchedule& model, MutableByteView block, int zone);

// New layout: item i is point i for i = 0..9. `fromItem` is the first item loaded (1 keeps
// the sunrise point as it is).
void LoadNew(NewClock::NewSchedule& model, ByteView block, int zone, int fromItem = 0);
// Points 0..9 from the items, 10..14 copies of point 9; point 0's time and power and point
// 1's time are zero, as the lamp keeps them.
void StoreNew(const NewClock::NewSchedule& model, MutableByteView block, int zone);

// A block is usable: every time 0..1439 and every power 0..10000.
bool ScheduleValid(ByteView block, size_t points);

} // namespace settings
