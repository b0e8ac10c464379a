#pragma once
// Drawn items of the sun/night-point schedule. A zone lies BEFORE its point (negative
// length); colours come from the power scale; the day zone belongs to the sunset point
// and is translucent in automatic mode; in manual mode the sun points are not drawn.

#include "core/schedule/NewSchedule.h"
#include "ui/clock/DrawnItem.h"

#include <functional>

namespace NewClock {

using OldClock::ClockCanvas;
using OldClock::DrawnItem;

class NewClockItems;
class NewZoneItem;
class NewDragPoint;
class NewPowerHandle;
class NewTimeHandle;

// This variant's classes and placements, for the shared item and control templates.
struct ItemKinds {
    using Items = NewClockItems;
    using Item = NewZoneItem;
    using Point = NewSchedulePoint;
    using DragPoint = NewDragPoint;
    using PowerHandle = NewPowerHandle;
    using TimeHandle = NewTimeHandle;
    using Diagram = NewSchedule;
    static constexpr float StackStep = 16; // -1 puts a handle inside the ring, +1 outside
    static int HandleTime(const NewSchedulePoint& p) { return p.Time; }
    static constexpr int LabelFontPx = 12;
    static constexpr int BeforeOverlay =
        OldClock::Layer1 | OldClock::Layer2 | OldClock::Layer4 | OldClock::Layer8;
    static constexpr int AfterOverlay = OldClock::Layer16;
};

class NewClockItems : public OldClock::ItemList<ItemKinds> {
  public:
    using ItemList::ItemList;
    void Layout() override;

    // Raised when laying out manual mode moves a sun point onto the first night point.
    std::function<void(NewSchedulePoint*)> OnSunMoved;
};

class NewDragPoint : public OldClock::DragPointOf<ItemKinds> {
  public:
    using DragPointOf::DragPointOf;
    // Movable, and not a sun point in manual mode.
    bool Shown() const override;

  protected:
    void DrawAt(int layers, float x, float y) override;
};

class NewPowerHandle : public OldClock::PowerHandleOf<NewDragPoint> {
  public:
    using PowerHandleOf::PowerHandleOf;
    void Layout() override;
    DrawnItem* HitTest(float x, float y) override;

  protected:
    // The band shows a zone that crosses its ends in two places; where the second is.
    bool BandCopy(float& copyX) const override;
};

class NewTimeHandle : public OldClock::TimeHandleOf<NewDragPoint> {
  public:
    using TimeHandleOf::TimeHandleOf;

  protected:
    // Only night points are held between their neighbours.
    bool KeepsBetweenNeighbours() const override { return Point()->IsNightPoint(); }
};

class NewZoneItem : public OldClock::ZoneItemOf<ItemKinds> {
  public:
    NewZoneItem(NewClockItems* root, NewSchedulePoint* point);

    void Draw(int layer) override;
    // Manual mode hides the sun points.
    bool Shown() const override;

    // The zone as drawn: its end and (negative) length in minutes.
    int ZoneEnd() const;
    int ZoneLength() const;

  private:
    void DrawStartLine(int layer);
};

} // namespace NewClock
