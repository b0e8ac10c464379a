#pragma once
// Drawn items of the four-point schedule: for each point a zone (pie sector on the clock
// face, bar on the linear band) with its start line, a power handle (rounded label with
// the power) and a time handle (round, with the point's letter).

#include "core/schedule/Clock.h"
#include "ui/clock/NorvaneBGE.h"

namespace OldClock {

class NorvaneItems;
class NorvaneDiagramItem;
class NorvaneDragPoint;
class NorvanePowerPoint;
class NorvaneTimePoint;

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
    using Items = NorvaneItems;
    using Item = NorvaneDiagramItem;
    using Point = TimeDiagramItem;
    using DragPoint = NorvaneDragPoint;
    using PowerHandle = NorvanePowerPoint;
    using TimeHandle = NorvaneTimePoint;
    using Diagram = TimeDiagram;
    static constexpr float StackStep = 6; // a stacked time handle moves this far outwards
    static int HandleTime(const TimeDiagramItem& p) { return p.DrawTime; }
    static constexpr int LabelFontPx = 13;
    static constexpr int BeforeOverlay = Layer1 | Layer2 | Layer4;
    static constexpr int AfterOverlay = Layer8;
};

class NorvaneItems : public NorvaneItemList<ItemKinds> {
  public:
    using NorvaneItemList::NorvaneItemList;
};

class NorvaneDragPoint : public NorvaneDragPointOf<ItemKinds> {
  public:
    NorvaneDragPoint(NorvaneItems* root, NorvaneDiagramItem* item);

    QBrush Brush; // the zone colour

  protected:
    void DrawAt(int layers, float x, float y) override;
};

class NorvanePowerPoint : public NorvanePowerPointOf<NorvaneDragPoint> {
  public:
    using NorvanePowerPointOf::NorvanePowerPointOf;
    void Layout() override;

  protected:
    // The band shows a zone that crosses its ends in two places; where the second is.
    bool BandCopy(float& copyX) const override;
};

class NorvaneTimePoint : public NorvaneTimePointOf<NorvaneDragPoint> {
  public:
    using NorvaneTimePointOf::NorvaneTimePointOf;

  protected:
    void TimeSet() override;
};

class NorvaneDiagramItem : public NorvaneZoneItem<ItemKinds> {
  public:
    NorvaneDiagramItem(NorvaneItems* root, TimeDiagramItem* point);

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
