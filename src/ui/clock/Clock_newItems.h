#pragma once
// Drawn items of the sun/night-point schedule. A zone lies BEFORE its point (negative
// length); colours come from the power scale; the day zone belongs to the sunset point
// and is translucent in automatic mode; in manual mode the sun points are not drawn.

#include "core/schedule/Clock_new.h"
#include "ui/clock/NorvaneBGE.h"

#include <functional>

namespace NewClock {

using OldClock::NorvaneBGE;
using OldClock::NorvaneBuffer;

class NorvaneItems;
class NorvaneDiagramItem;
class NorvaneDragPoint;
class NorvanePowerPoint;
class NorvaneTimePoint;

// This variant's classes and placements, for the shared item and control templates.
struct ItemKinds {
    using Items = NorvaneItems;
    using Item = NorvaneDiagramItem;
    using Point = TimeDiagramItem;
    using DragPoint = NorvaneDragPoint;
    using PowerHandle = NorvanePowerPoint;
    using TimeHandle = NorvaneTimePoint;
    using Diagram = TimeDiagram;
    static constexpr float StackStep = 16; // -1 puts a handle inside the ring, +1 outside
    static int HandleTime(const TimeDiagramItem& p) { return p.Time; }
    static constexpr int LabelFontPx = 12;
    static constexpr int BeforeOverlay =
        OldClock::Layer1 | OldClock::Layer2 | OldClock::Layer4 | OldClock::Layer8;
    static constexpr int AfterOverlay = OldClock::Layer16;
};

class NorvaneItems : public OldClock::NorvaneItemList<ItemKinds> {
  public:
    using NorvaneItemList::NorvaneItemList;
    void Layout() override;

    // Raised when laying out manual mode moves a sun point onto the first night point.
    std::function<void(TimeDiagramItem*)> OnSunMoved;
};

class NorvaneDragPoint : public OldClock::NorvaneDragPointOf<ItemKinds> {
  public:
    using NorvaneDragPointOf::NorvaneDragPointOf;
    // Movable, and not a sun point in manual mode.
    bool Shown() const override;

  protected:
    void DrawAt(int layers, float x, float y) override;
};

class NorvanePowerPoint : public OldClock::NorvanePowerPointOf<NorvaneDragPoint> {
  public:
    using NorvanePowerPointOf::NorvanePowerPointOf;
    void Layout() override;
    NorvaneBGE* HitTest(float x, float y) override;

  protected:
    // The band shows a zone that crosses its ends in two places; where the second is.
    bool BandCopy(float& copyX) const override;
};

class NorvaneTimePoint : public OldClock::NorvaneTimePointOf<NorvaneDragPoint> {
  public:
    using NorvaneTimePointOf::NorvaneTimePointOf;

  protected:
    // Only night points are held between their neighbours.
    bool KeepsBetweenNeighbours() const override { return Point()->IsNightPoint(); }
};

class NorvaneDiagramItem : public OldClock::NorvaneZoneItem<ItemKinds> {
  public:
    NorvaneDiagramItem(NorvaneItems* root, TimeDiagramItem* point);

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
