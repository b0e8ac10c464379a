#pragma once
// The drawn-element tree shared by both schedule controls: every zone and handle is an
// element under one root, which keeps the geometry of the current view, the hot handle
// (the one under the mouse) and the hand-over balance of time drags.

#include "ui/clock/NorvaneBuffer.h"

#include <QPainterPath>
#include <QPointF>

#include <utility>
#include <vector>

namespace OldClock {

// Layer bits of Draw.
enum Layer { Layer1 = 1, Layer2 = 2, Layer4 = 4, Layer8 = 8, Layer16 = 16 };

class NorvaneBGE {
  public:
    explicit NorvaneBGE(NorvaneBuffer* buffer, NorvaneBGE* parent = nullptr);
    virtual ~NorvaneBGE();
    NorvaneBGE(const NorvaneBGE&) = delete;
    NorvaneBGE& operator=(const NorvaneBGE&) = delete;

    virtual void Draw(int layers) = 0;
    // The handle at (x, y) or null.
    virtual NorvaneBGE* HitTest(float x, float y) = 0;
    // Follows the mouse; true when the model changed.
    virtual bool Drag(float x, float y);
    virtual void Layout();

    // Moves the element to the end of the new parent's children.
    void SetParent(NorvaneBGE* parent);
    NorvaneBGE* Parent() const { return parent_; }
    const std::vector<NorvaneBGE*>& Children() const { return children_; }
    NorvaneBuffer* Buffer() const { return buffer_; }

    bool Hot = false;

  protected:
    NorvaneBuffer* buffer_;

  private:
    NorvaneBGE* parent_ = nullptr;
    std::vector<NorvaneBGE*> children_; // not owned
};

// Root of the drawn items: shared geometry and hit testing. Derived per model.
class NorvaneItemsBase : public NorvaneBGE {
  public:
    NorvaneItemsBase(NorvaneBuffer* buffer, int viewMode);

    // Later children first: time handles win over power handles of the same point,
    // later points over earlier ones.
    NorvaneBGE* HitTest(float x, float y) override;
    NorvaneBGE* HotHandle() const { return hot_; }
    // Makes handle the hot one (null: none).
    void SetHot(NorvaneBGE* handle);
    // Destroys every drawn item and its handles.
    virtual void Clear() = 0;

    // Minutes to positions: clock angle (midnight up, clockwise) or band x.
    static double Angle(double minutes); // radians
    QPointF OnClock(double radius, double minutes) const;
    float XOf(double minutes) const { return float(Origin.x() + minutes * PixelsPerMinute); }
    float BaseLine() const { return float(Origin.y()); }
    float RadiusOf(int power) const { return PowerSpan * float(power) / 100.0f + InnerRadius; }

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
    NorvaneBGE* hot_ = nullptr;
};

// What both variants' handles share: position, label, outlines and the round hit test.
class NorvaneHandle : public NorvaneBGE {
  public:
    using NorvaneBGE::NorvaneBGE;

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

} // namespace OldClock
