#pragma once
// Day schedule of the older settings layout: four points on a 24-hour clock (evening,
// night, morning, day), each starting a zone that lasts until the next point. The model
// keeps the points in cyclic order, on the time grid and apart by their minimum durations;
// the schedule control draws it and edits it through SetTime and SetPower.
//
// Times are whole minutes after local midnight (0..1439), powers whole percent (0..100).

#include "core/text/Sun.h"

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace OldClock {

constexpr int MinutesPerDay = 1440;

// Brings any minute count into 0..1439.
int WrapMinutes(int minutes);

// Snaps target a onto the step grid, rounding towards the old position so that a drag has
// to cover a whole step before the point moves. Moves of more than half a day count as
// moves the other way across midnight.
int SnapToGrid(int a, int old, int step);

class OldSchedule;

class OldSchedulePoint {
  public:
    explicit OldSchedulePoint(OldSchedule* owner) : owner_(owner) {}

    int Time = 0;  // set time, on the grid unless a minimum duration moved it
    int Power = 0; // power of the zone that starts here
    int MinDuration = 0;
    uint32_t Color = 0; // 0x00BBGGRR
    char16_t Label = u' ';
    bool Fixed = false; // tied to the sun (automatic mode)
    int Index = 0;
    int SunTime = 0;  // effective zone start; equals Time in manual mode
    int DrawTime = 0; // where the handle and start line are drawn
    int StackLevel = 0;

    // Moves the point, keeping it between its neighbours; ends with the owner's UpdateItems.
    void SetTime(int minutes);
    // Clamps to 0..100, stores and returns the stored power.
    int SetPower(int percent);

    OldSchedulePoint* Next() const;
    OldSchedulePoint* Prev() const;
    int Duration() const;    // minutes until the next point's Time; 1440 when alone
    int SunDuration() const; // the same on SunTime

    OldSchedule* Owner() const { return owner_; }

  private:
    OldSchedule* owner_;
};

// Solar times of a place, local minutes 0..1439 (see CalcSunYear).
struct SunYear {
    float EarliestSunrise = 1439;
    float LatestSunrise = 0;
    float EarliestSunset = 1439;
    float LatestSunset = 0;
    float TodaySunrise = 0;
    float TodaySunset = 0;
};

class OldSchedule {
  public:
    // seed: source of the pseudo-random time or power asked for with -1.
    explicit OldSchedule(uint32_t seed = 1);
    OldSchedule(const OldSchedule&) = delete;
    OldSchedule& operator=(const OldSchedule&) = delete;

    // time or power -1 picks a pseudo-random value; returns the new count.
    int AddItem(int time, int power, uint32_t color, char16_t label, int minDuration);
    void SetTimeStep(int step);
    int Count() const { return static_cast<int>(items_.size()); }
    OldSchedulePoint* Item(int index) const;
    int Step() const { return step_; }

    // Stack levels of all points, and the night and morning zones clamped into today's
    // night between the evening (sunset) and the day (sunrise) point.
    void UpdateItems();

    // Ties the evening and day points to the sun or frees them. All times are local
    // minutes: today's sunrise and sunset start the zones, the year's latest sunrise and
    // earliest sunset place the handles.
    void ApplyAutoMode(bool on, int todaySunrise, int todaySunset, int latestSunrise,
                       int earliestSunset);

  private:
    std::vector<std::unique_ptr<OldSchedulePoint>> items_;
    int step_ = 15;
    std::minstd_rand random_;
};

// Input of CalcSunTimes. DayOfYear below 367 is used as it stands; otherwise the day of
// year comes from the date (only Year mod 4 matters).
struct SolarQuery {
    double Longitude = 0; // degrees, east positive
    double Latitude = 0;  // degrees, north positive
    double Zenith = 90.8333;
    int DayOfYear = 367;
    int Day = 1;
    int Month = 1;
    int Year = 2000;
};

// Rise and set in universal time (both found flags are 1 in a result CalcSunTimes wrote).
using SolarTimes = ::SunRiseSetResult;

// Sunrise and sunset of the query's day. Returns false, leaving out untouched, on a day
// on which the sun does not rise or does not set.
bool CalcSunTimes(const SolarQuery& query, SolarTimes& out);

// The year's earliest and latest sunrise and sunset and today's, in local minutes:
// firstZenith gives the earliest sunrise and latest sunset, secondZenith the latest
// sunrise, earliest sunset and today's times. Days without a sunrise or sunset are
// skipped; when today has none, today's fields keep the values passed in previous.
SunYear CalcSunYear(double latitude, double longitude, int timeZoneHours, double firstZenith,
                    double secondZenith, int day, int month, int year,
                    const SunYear& previous = {});

} // namespace OldClock
