#pragma once
// Drawn items of the four-point schedule: for each point a zone (pie sector on the clock
// face, bar on the linear band) with its start line, a power handle (rounded label with
// the power) and a time handle (round, with the point's letter).

#include "core/schedule/OldSchedule.h"
#include "ui/clock/DrawnItem.h"

namespace OldClock {

class OldClockItems;
class OldZoneItem;
class OldDragPoint;
class OldPowerHandle;
class OldTimeHandle;

// Front buffer pool indices used by the items.
enum FrontPen { PenHeavy, PenOutline, PenRange, PenDashed, PenThin, PenHand, PenInlay };
enum FrontBrush {
    BrushLabelDark,
    BrushShadow,
    BrushLabelLight,
    BrushDisabled,
    BrushHatch,
    BrushHand,
    BrushInlay
};

// This variant's classes and placements, for the shared item and control templates.
struct ItemKinds {
    using Items = OldClockItems;
    using Item = OldZoneItem;
    using Point = OldSchedulePoint;
    using DragPoint = OldDragPoint;
    using PowerHandle = OldPowerHandle;
    using TimeHandle = OldTimeHandle;
    using Diagram = OldSchedule;
    static constexpr float StackStep = 6; // a stacked time handle moves this far outwards
    static int HandleTime(const OldSchedulePoint& p) { return p.DrawTime; }
    static constexpr int LabelFontPx = 13;
    static constexpr int BeforeOverlay = Layer1 | Layer2 | Layer4;
    static constexpr int AfterOverlay = Layer8;
};

class OldClockItems : public ItemList<ItemKinds> {
  public:
    using ItemList::ItemList;
};

class OldDragPoint : public DragPointOf<ItemKinds> {
  public:
    OldDragPoint(OldClockItems* root, OldZoneItem* item);

    QBrush Brush; // the zone colour

  protected:
    void DrawAt(int layers, float x, float y) override;
};

class OldPowerHandle : public PowerHandleOf<OldDragPoint> {
  public:
    using PowerHandleOf::PowerHandleOf;
    void Layout() override;

  protected:
    // The band shows a zone that crosses its ends in two places; where the second is.
    bool BandCopy(float& copyX) const override;
};

class OldTimeHandle : public TimeHandleOf<OldDragPoint> {
  public:
    using TimeHandleOf::TimeHandleOf;

  protected:
    void TimeSet() override;
};

class OldZoneItem : public ZoneItemOf<ItemKinds> {
  public:
    OldZoneItem(OldClockItems* root, OldSchedulePoint* point);

    void Draw(int layer) override;

    // Zone geometry: start and length in minutes (the effective ones in automatic mode).
    int ZoneStart() const;
    int ZoneLength() const;

  private:
    void DrawStartLine(int layer);

    QBrush solid_;
    QBrush lightHatch_;
    QPen pen_;
};

} // namespace OldClock
