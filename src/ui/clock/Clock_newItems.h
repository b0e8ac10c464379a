#pragma once
// Drawn items of the sun/night-point schedule. A zone lies BEFORE its point (negative
// length); colours come from the power scale; the day zone belongs to the sunset point
// and is translucent in automatic mode; in manual mode the sun points are not drawn.

#include "core/schedule/Clock_new.h"
#include "ui/clock/NorvaneBGE.h"

#include <functional>
#include <memory>
#include <vector>

namespace NewClock {

using OldClock::NorvaneBGE;
using OldClock::NorvaneBuffer;

class NorvaneDiagramItem;

class NorvaneItems : public OldClock::NorvaneItemsBase {
  public:
    NorvaneItems(NorvaneBuffer* front, int viewMode);
    ~NorvaneItems() override;

    NorvaneDiagramItem* Add(std::unique_ptr<NorvaneDiagramItem> item);
    void Clear() override;
    void Draw(int layers) override;
    void Layout() override;

    const std::vector<std::unique_ptr<NorvaneDiagramItem>>& Items() const { return items_; }
    NorvaneDiagramItem* ItemOf(const TimeDiagramItem* point) const;

    // Raised when laying out manual mode moves a sun point onto the first night point.
    std::function<void(TimeDiagramItem*)> OnSunMoved;

  private:
    std::vector<std::unique_ptr<NorvaneDiagramItem>> items_;
};

class NorvaneDragPoint : public OldClock::NorvaneHandle {
  public:
    NorvaneDragPoint(NorvaneItems* root, NorvaneDiagramItem* item);

    void Draw(int layers) override;
    NorvaneBGE* HitTest(float x, float y) override;

    TimeDiagramItem* Point() const;
    NorvaneDiagramItem* Item() const { return item_; }
    // Drawn and hit at all: movable, and not a sun point in manual mode.
    bool Shown() const;

  protected:
    void DrawAt(int layers, float x, float y);
    NorvaneItems& Root() const { return *root_; }

  private:
    NorvaneItems* root_;
    NorvaneDiagramItem* item_;
};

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
    // Drawn at all (manual mode hides the sun points).
    bool Shown() const;

    // The zone as drawn: its end and (negative) length in minutes, and its radius.
    int ZoneEnd() const;
    int ZoneLength() const;
    float ZoneRadius() const;

  private:
    void FillZone(int end, int length, const QBrush& brush, const QPen* pen, float shift);
    void DrawStartLine(int layer);

    NorvaneItems* root_;
    TimeDiagramItem* point_;
    bool movable_ = true;
    std::unique_ptr<NorvanePowerPoint> power_;
    std::unique_ptr<NorvaneTimePoint> time_;
};

} // namespace NewClock
