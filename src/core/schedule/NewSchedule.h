#pragma once
// Day schedule of the newer settings layout: a sunrise point, a sunset point and a cycle
// of numbered night points. Every point marks the END of a zone; the zone's power is the
// point's power. The day (sunrise to sunset) is one zone of its own, owned by the sunset
// point; the zone that wraps from the last night point round to the first is cut by the
// day into a piece before sunrise (on the sunrise point, whose power mirrors the first
// night point's) and a piece after sunset.
//
// Times are whole minutes after local midnight (0..1439), powers whole percent (0..100);
// durations are negative: a zone lies before its point.

#include "core/schedule/OldSchedule.h"

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace NewClock {

using OldClock::MinutesPerDay;

constexpr int SlotCount = 16;
constexpr int SunrisePoint = 0;
constexpr int SunsetPoint = 1;
constexpr int FirstNightPoint = 2;

class NewSchedule;

class NewSchedulePoint {
  public:
    explicit NewSchedulePoint(NewSchedule* owner) : owner_(owner) {}

    int Time = 0;
    int Power = 0;
    char16_t Label = u' ';
    int Index = 0;
    int SunTime = 0;     // effective end of the zone
    int SunDuration = 0; // effective length, zero or negative
    int RelTime = 0;     // Time measured from the sunrise point, 0..1439
    int Order = 0;       // position in the cycle, breaks ties of the time sort
    bool Fixed = false;  // sunrise or sunset point
    bool InDay = false;  // first night point after sunset, set inside the day
    int Link = -1;       // slot whose power always equals this one's
    int StackLevel = 0;  // -1, 0, 1, ... within a run of coinciding night points

    void SetTime(int minutes);
    // Clamps to 0..100; a linked point follows.
    int SetPower(int percent);

    NewSchedulePoint* Next() const;
    NewSchedulePoint* Prev() const;
    int Duration() const;
    bool IsNightPoint() const { return Index >= FirstNightPoint; }

    NewSchedule* Owner() const { return owner_; }

  private:
    NewSchedule* owner_;
};

class NewSchedule {
  public:
    explicit NewSchedule(uint32_t seed = 1);
    NewSchedule(const NewSchedule&) = delete;
    NewSchedule& operator=(const NewSchedule&) = delete;

    // Takes the next free slot; returns the new count (unchanged when all slots are used).
    int AddItem(int time, int power, char16_t label);
    void SetTimeStep(int step);
    int Count() const { return count_; }
    int Step() const { return step_; }
    int CoincidenceCount() const { return coincidences_; }
    // Slots in use only; null outside 0..Count-1.
    NewSchedulePoint* Item(int index) const;

    // Stack levels, relative times, the time order of the zones and their effective ends
    // and lengths, and the power link between the sunrise point and the first night point.
    void UpdateItems();

    // Moves the sun points to today's sunrise and sunset; leaving automatic mode puts every
    // night zone back on its set time.
    void ApplyAutoMode(bool on, int todaySunrise, int todaySunset);

    // Manual mode: both sun points sit on the first night point, so the day has no length.
    // Returns the sun points whose time changed.
    std::vector<NewSchedulePoint*> PinSunToFirstNightPoint();

  private:
    std::array<std::unique_ptr<NewSchedulePoint>, SlotCount> items_;
    int count_ = 2;
    int step_ = 15;
    int coincidences_ = 0;
    std::minstd_rand random_;
};

// Zone colour for a power: green below the threshold, through yellow to red; ARGB with
// alpha 150 when translucent.
uint32_t ColorScale(int power, int threshold, bool translucent);

} // namespace NewClock
