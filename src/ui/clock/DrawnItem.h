#pragma once
// The drawn-element tree shared by both schedule controls: every zone and handle is an
// element under one root, which keeps the geometry of the current view, the hot handle
// (the one under the mouse) and the hand-over balance of time drags.

#include "ui/clock/ClockCanvas.h"

#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace OldClock {

// Layer bits of Draw.
enum Layer { Layer1 = 1, Layer2 = 2, Layer4 = 4, Layer8 = 8, Layer16 = 16 };

class DrawnItem {
  public:
    explicit DrawnItem(ClockCanvas* buffer, DrawnItem* parent = nullptr);
    virtual ~DrawnItem();
    DrawnItem(const DrawnItem&) = delete;
    DrawnItem& operator=(const DrawnItem&) = delete;

    virtual void Draw(int layers) = 0;
    // The handle at (x, y) or null.
    virtual DrawnItem* HitTest(float x, float y) = 0;
    // Follows the mouse; true when the model changed.
    virtual bool Drag(float x, float y);
    virtual void Layout();

    // Moves the element to the end of the new parent's children.
    void SetParent(DrawnItem* parent);
    DrawnItem* Parent() const { return parent_; }
    const std::vector<DrawnItem*>& Children() const { return children_; }
    ClockCanvas* Buffer() const { return buffer_; }

    bool Hot = false;

  protected:
    ClockCanvas* buffer_;

  private:
    DrawnItem* parent_ = nullptr;
    std::vector<DrawnItem*> children_; // not owned
};

// Root of the drawn items: shared geometry and hit testing. Derived per model.
class ItemListBase : public DrawnItem {
  public:
    ItemListBase(ClockCanvas* buffer, int viewMode);

    // Later children first: time handles win over power handles of the same point,
    // later points over earlier ones.
    DrawnItem* HitTest(float x, float y) override;
    DrawnItem* HotHandle() const { return hot_; }
    // Makes handle the hot one (null: none).
    void SetHot(DrawnItem* handle);
    // Destroys every drawn item and its handles.
    virtual void Clear() = 0;

    // Minutes to positions: clock angle (midnight up, clockwise) or band x.
    static double Angle(double minutes); // radians
    QPointF OnClock(double radius, double minutes) const;
    float XOf(double minutes) const { return float(Origin.x() + minutes * PixelsPerMinute); }
    float BaseLine() const { return float(Origin.y()); }
    float RadiusOf(int power) const { return PowerSpan * float(power) / 100.0f + InnerRadius; }
    // The minute under (x, y), unwrapped on the band; false where there is none (the
    // clock centre, a band of no width).
    bool MinuteAt(float x, float y, int& minutes) const;

    // A zone of `sweep` minutes from `from` (negative: backwards) out to `radius`: a sector
    // on the face, bars on the band; outlined with pen when given, all moved by shift.
    void FillZone(QPainter& p, int from, int sweep, float radius, const QBrush& brush,
                  const QPen* pen, float shift) const;
    // A start line at `minutes`, in the painter's pen, on the band also at its left end.
    void DrawTimeLine(QPainter& p, int minutes) const;

    int ViewMode = 0; // 0 clock face, 1 linear band
    QPointF Origin;   // clock centre, or x of 00:00 and y of the base line
    int HandoverBalance = 0;
    float PowerSpan = 0;
    float InnerRadius = 0;
    float PixelsPerMinute = 0;
    float TimeRing = 0;
    int PowerThreshold = 10;
    bool AutoMode = false;

  protected:
    void ForgetHot() { hot_ = nullptr; }

  private:
    DrawnItem* hot_ = nullptr;
};

// What both variants' handles share: position, label, outlines and the round hit test.
class DrawnHandle : public DrawnItem {
  public:
    using DrawnItem::DrawnItem;

    float X = 0;
    float Y = 0;
    QString LabelText;
    QSizeF LabelBox; // the label measured in front font 0
    QPainterPath NormalPath;
    QPainterPath HoverPath; // drawn while the handle is hot
    float HitRadius = 9;
    bool Movable = true;

  protected:
    void MeasureLabel(const QString& text);
    bool HitAt(float x, float y, float px, float py) const;
    // The label twice in front font 0: a dark copy one pixel down and right, a light one
    // over it.
    void DrawLabel(float x, float y, const QBrush& dark, const QBrush& light);
};

// ---- Drawing helpers shared by both variants -----------------------------------------

// Pie on the clock face: start and sweep in degrees, 0 at three o'clock, clockwise on
// screen positive (a negative sweep runs anticlockwise).
QPainterPath PiePath(QPointF centre, double radius, double startDeg, double sweepDeg);

// The band shows 23:00 of the previous day to 24:00. The pieces, in minutes, in which the
// interval [from, to] (from <= to, any day offset) appears on it.
std::vector<std::pair<double, double>> BandPieces(double from, double to);

// Rounded label box centred on (0, 0) around a w x h label, grown by `grow` pixels on
// every side, with corner arcs of `corner` x `corner`.
QPainterPath RoundedBoxPath(double w, double h, double grow, double corner);
QPainterPath CirclePath(double radius);

// Diagonal lines ("\") of `line` on `background`, `spacing` pixels apart.
QBrush DiagonalHatch(const QColor& line, const QColor& background, int spacing);
// How a zone under the power threshold is filled.
QBrush LightHatch(const QColor& line);

// ---- Drawn items of both variants ------------------------------------------------------
// K names a variant's classes (Items, Item, Point, DragPoint, PowerHandle, TimeHandle)
// and says where its time handles sit: HandleTime(point), StackStep pixels per level.

// Root owning one drawn item per point of the model.
template <class K> class ItemList : public ItemListBase {
  public:
    using ItemListBase::ItemListBase;
    ~ItemList() override { Clear(); }

    typename K::Item* Add(std::unique_ptr<typename K::Item> item) {
        items_.push_back(std::move(item));
        return items_.back().get();
    }
    void Clear() override {
        SetHot(nullptr);
        items_.clear();
    }
    // Every item draws one layer bit before any item draws the next.
    void Draw(int layers) override {
        for (int bit = Layer1; bit <= Layer16; bit <<= 1)
            if (layers & bit)
                for (auto& item : items_)
                    if (item->Shown()) item->Draw(bit);
    }

    const std::vector<std::unique_ptr<typename K::Item>>& Items() const { return items_; }
    typename K::Item* ItemOf(const typename K::Point* point) const {
        for (auto& item : items_)
            if (item->Point() == point) return item.get();
        return nullptr;
    }

  private:
    std::vector<std::unique_ptr<typename K::Item>> items_;
};

// A point's zone with its start line and its two handles.
template <class K> class ZoneItemOf : public DrawnItem {
  public:
    ZoneItemOf(typename K::Items* root, typename K::Point* point)
        : DrawnItem(root->Buffer(), root), root_(root), point_(point) {}

    void SetMovable(bool on) {
        movable_ = on;
        time_->Movable = on;
    }
    bool Movable() const { return movable_; }
    // Drawn at all.
    virtual bool Shown() const { return true; }
    DrawnItem* HitTest(float, float) override { return nullptr; }

    typename K::Point* Point() const { return point_; }
    typename K::PowerHandle* PowerHandle() const { return power_.get(); }
    typename K::TimeHandle* TimeHandle() const { return time_.get(); }
    float ZoneRadius() const { return root_->RadiusOf(point_->Power); }

  protected:
    // For the derived constructor, once the item is complete: the handles read it.
    void MakeHandles() {
        auto* self = static_cast<typename K::Item*>(this);
        power_ = std::make_unique<typename K::PowerHandle>(root_, self);
        time_ = std::make_unique<typename K::TimeHandle>(root_, self);
        power_->Layout();
        time_->Layout();
    }
    void FillZone(int from, int sweep, const QBrush& brush, const QPen* pen, float shift) {
        root_->FillZone(buffer_->Painter(), from, sweep, ZoneRadius(), brush, pen, shift);
    }

    typename K::Items* root_;
    typename K::Point* point_;

  private:
    bool movable_ = true;
    std::unique_ptr<typename K::PowerHandle> power_;
    std::unique_ptr<typename K::TimeHandle> time_;
};

template <class K> class DragPointOf : public DrawnHandle {
  public:
    using Kinds = K;

    DragPointOf(typename K::Items* root, typename K::Item* item)
        : DrawnHandle(root->Buffer(), root), root_(root), item_(item) {}

    void Draw(int layers) override {
        DrawAt(layers, X, Y);
        float copyX;
        if (BandCopy(copyX)) DrawAt(layers, copyX, Y);
    }
    DrawnItem* HitTest(float x, float y) override {
        if (!Shown()) return nullptr;
        if (HitAt(x, y, X, Y)) return this;
        float copyX;
        return BandCopy(copyX) && HitAt(x, y, copyX, Y) ? this : nullptr;
    }

    typename K::Point* Point() const { return item_->Point(); }
    typename K::Item* Item() const { return item_; }
    // Drawn and hit at all.
    virtual bool Shown() const { return true; }

  protected:
    virtual void DrawAt(int layers, float x, float y) = 0;
    // Where the band shows the handle a second time, across its ends.
    virtual bool BandCopy(float&) const { return false; }
    typename K::Items& Root() const { return *root_; }

  private:
    typename K::Items* root_;
    typename K::Item* item_;
};

// Sets the zone's power: the distance from the centre (or the base line) is the power.
template <class DragPoint> class PowerHandleOf : public DragPoint {
  public:
    using DragPoint::DragPoint;

    bool Drag(float x, float y) override {
        auto& root = this->Root();
        if (root.PowerSpan <= 0) return false;
        const double distance = root.ViewMode == 0
                                    ? std::hypot(x - root.Origin.x(), y - root.Origin.y())
                                    : root.BaseLine() - y;
        // Far outside the widget the value is only clamped; keep it within int first.
        const double percent =
            std::clamp((distance - root.InnerRadius) * 100.0 / root.PowerSpan, -1000.0, 1000.0);
        auto& pt = *this->Point();
        const int before = pt.Power;
        pt.SetPower(static_cast<int>(std::trunc(percent)));
        root.Layout(); // zones and labels of other points may follow
        return pt.Power != before;
    }

  protected:
    // The label with the power, and the box around it.
    void ShapeLabel() {
        this->MeasureLabel(QString::number(this->Point()->Power) + QStringLiteral("%"));
        const double w = this->LabelBox.width(), h = this->LabelBox.height();
        this->NormalPath = RoundedBoxPath(w, h, 1, 6);
        this->HoverPath = RoundedBoxPath(w, h, 3, 8);
        this->HitRadius = float(w / 2 + 3);
    }
};

// Sets the point's time: the angle (or the band x) is the time.
template <class DragPoint> class TimeHandleOf : public DragPoint {
    using K = typename DragPoint::Kinds;

  public:
    using DragPoint::DragPoint;

    void Layout() override {
        const auto& pt = *this->Point();
        const auto& root = this->Root();
        this->MeasureLabel(QString(QChar(pt.Label)));
        this->HitRadius = 9;
        this->NormalPath = CirclePath(this->HitRadius);
        this->HoverPath = CirclePath(this->HitRadius + 3);
        const float ring = root.TimeRing + K::StackStep * float(pt.StackLevel);
        const int t = K::HandleTime(pt);
        if (root.ViewMode == 0) {
            const QPointF at = root.OnClock(ring, t);
            this->X = float(at.x());
            this->Y = float(at.y());
        } else {
            this->X = root.XOf(t);
            this->Y = root.BaseLine() - ring;
        }
    }

    bool Drag(float x, float y) override {
        if (!this->Movable) return false;
        auto& root = this->Root();
        auto& pt = *this->Point();

        // The minute under the mouse.
        int t;
        if (!root.MinuteAt(x, y, t)) return false;

        // Stay between the neighbours; beyond one, stop on it and perhaps hand the drag
        // over to it.
        auto* prev = pt.Prev();
        auto* next = pt.Next();
        if (KeepsBetweenNeighbours() && prev && next && prev != &pt) {
            const int e = K::HandleTime(*prev);
            int f = K::HandleTime(*next);
            if (e >= f) {
                if (f >= t) t += 1440;
                f += 1440;
            }
            if (t < e || t > f) {
                auto around = [](int a) {
                    a = std::abs(a) % 1440;
                    return a > 720 ? 1440 - a : a;
                };
                const bool prevNearer = around(f - t) > around(e - t);
                auto* neighbour = prevNearer ? prev : next;
                t = K::HandleTime(*neighbour);
                const int balance = root.HandoverBalance + (prevNearer ? 1 : -1);
                auto* target = root.ItemOf(neighbour);
                if ((balance == -1 || balance == 0) && target && target->Movable()) {
                    root.HandoverBalance = balance;
                    root.SetHot(target->TimeHandle());
                }
            }
        }

        // Back into the day; the model keeps the grid and the minimum durations.
        if (t > 1440) t -= 1440;
        const int before = pt.Time;
        pt.SetTime(t);
        TimeSet();
        root.Layout();
        return pt.Time != before;
    }

  protected:
    virtual bool KeepsBetweenNeighbours() const { return true; }
    // After the model took the new time, before the handles are placed again.
    virtual void TimeSet() {}

    // A handle after 23:00 shows at the band's left end too.
    bool BandCopy(float& copyX) const override {
        const int t = K::HandleTime(*this->Point());
        if (this->Root().ViewMode != 1 || t <= 1380) return false;
        copyX = this->Root().XOf(t - 1440);
        return true;
    }
};

} // namespace OldClock
