#pragma once
// Drawn items of the four-point schedule: for each point a zone (pie sector on the clock
// face, bar on the linear band) with its start line, a power handle (rounded label with
// the power) and a time handle (round, with the point's letter).

#include "core/schedule/Clock.h"
#include "ui/clock/NorvaneBGE.h"

#include <memory>
#include <vector>

namespace OldClock {

class NorvaneDiagramItem;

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

class NorvaneItems : public NorvaneItemsBase {
  public:
    NorvaneItems(NorvaneBuffer* front, int viewMode);
    ~NorvaneItems() override;

    NorvaneDiagramItem* Add(std::unique_ptr<NorvaneDiagramItem> item);
    void Clear() override;
    // Every item draws one layer bit before any item draws the next.
    void Draw(int layers) override;

    const std::vector<std::unique_ptr<NorvaneDiagramItem>>& Items() const { return items_; }
    NorvaneDiagramItem* ItemOf(const TimeDiagramItem* point) const;

  private:
    std::vector<std::unique_ptr<NorvaneDiagramItem>> items_;
};

class NorvaneDragPoint : public NorvaneHandle {
  public:
    NorvaneDragPoint(NorvaneItems* root, NorvaneDiagramItem* item);

    void Draw(int layers) override;
    NorvaneBGE* HitTest(float x, float y) override;

    TimeDiagramItem* Point() const;
    NorvaneDiagramItem* Item() const { return item_; }

    QBrush Brush; // the zone colour

  protected:
    void DrawAt(int layers, float x, float y);
    NorvaneItems& Root() const { return *root_; }

  private:
    NorvaneItems* root_;
    NorvaneDiagramItem* item_;
};

// Sets the zone's power: the distance from the centre (or the base line) is the power.
class NorvanePowerPoint : public NorvaneDragPoint {
  public:
    using NorvaneDragPoint::NorvaneDragPoint;
    void Layout() override;
    bool Drag(float x, float y) override;
    void Draw(int layers) override;
    NorvaneBGE* HitTest(float x, float y) override;

  private:
    bool HasBandCopy(float& copyX) const;
};

// Sets the point's time: the angle (or the band x) is the time.
class NorvaneTimePoint : public NorvaneDragPoint {
  public:
    using NorvaneDragPoint::NorvaneDragPoint;
    void Layout() override;
    bool Drag(float x, float y) override;
    void Draw(int layers) override;
    NorvaneBGE* HitTest(float x, float y) override;
};

class NorvaneDiagramItem : public NorvaneBGE {
  public:
    NorvaneDiagramItem(NorvaneItems* root, TimeDiagramItem* point);
    ~NorvaneDiagramItem() override;

    void SetMovable(bool on);
    bool Movable() const { return movable_; }
    void Draw(int layer) override;
    NorvaneBGE* HitTest(float, float) override { return nullptr; }

    TimeDiagramItem* Point() const { return point_; }
    NorvanePowerPoint* PowerHandle() const { return power_.get(); }
    NorvaneTimePoint* TimeHandle() const { return time_.get(); }

    // Zone geometry: start and length in minutes (the effective ones in automatic mode)
    // and radius (height) of its power.
    int ZoneStart() const;
    int ZoneLength() const;
    float ZoneRadius() const;

  private:
    void DrawZone(const QBrush& brush, const QPen* pen, float shift);
    void DrawStartLine(int layer);

    NorvaneItems* root_;
    TimeDiagramItem* point_;
    bool movable_ = true;
    QBrush solid_;
    QBrush forwardHatch_; // kept with the others; this variant does not draw with it
    QBrush lightHatch_;
    QPen pen_;
    std::unique_ptr<NorvanePowerPoint> power_;
    std::unique_ptr<NorvaneTimePoint> time_;
};

} // namespace OldClock
