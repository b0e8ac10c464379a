/*
 * Draws and edits the schedule control's items. NorvaneItems owns one NorvaneDiagramItem per
 * schedule point and paints them layer by layer. Each item paints its zone, as a pie sector in
 * view mode 0 or as band bars otherwise, plus a start line, and owns a power handle and a time
 * handle. Handles place themselves from the point's values in Layout and answer hit tests. In Drag
 * they write power or time back into the TimeDiagramItem before the root lays out again. On the
 * band, time and power handles past 23:00 also appear at the band's left end.
 */
#include "ui/clock/ClockItems.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OldClock {

namespace {

constexpr float kTimeHandleRadius = 9;
constexpr float kStackStep = 6; // a stacked time handle moves this far outwards per level

// Diagonal lines ("\") of `line` on `background`, `spacing` pixels apart.
QBrush DiagonalHatch(const QColor& line, const QColor& background, int spacing) {
    // A pixel is lit where (x - y + 8) % spacing == 0, and the +8 keeps the left side
    // non-negative. Spacing 8 gives only the diagonal x == y in each 8 x 8 tile; spacing 4 adds x
    // - y = ±4, so lines repeat every 4 px across tiles.
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    tile.fill(background);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x - y + 8) % spacing == 0) tile.setPixelColor(x, y, line);
    return QBrush(tile);
}

} // namespace

// ---- NorvaneItems ---------------------------------------------------------------------

NorvaneItems::NorvaneItems(NorvaneBuffer* front, int viewMode)
    : NorvaneItemsBase(front, viewMode) {}

NorvaneItems::~NorvaneItems() {
    Clear();
}

NorvaneDiagramItem* NorvaneItems::Add(std::unique_ptr<NorvaneDiagramItem> item) {
    items_.push_back(std::move(item));
    return items_.back().get();
}

void NorvaneItems::Clear() {
    // The hot handle is dropped first so it never refers to an item being destroyed.
    SetHot(nullptr);
    items_.clear();
}

void NorvaneItems::Draw(int layers) {
    // Each layer is drawn for every item before the next layer starts, so a lower layer of one
    // item never covers a higher layer of another.
    for (int bit = Layer1; bit <= Layer16; bit <<= 1)
        if (layers & bit)
            for (auto& item : items_)
                item->Draw(bit);
}

// Linear search by pointer; gives nullptr when the point has no item.
NorvaneDiagramItem* NorvaneItems::ItemOf(const TimeDiagramItem* point) const {
    for (auto& item : items_)
        if (item->Point() == point) return item.get();
    return nullptr;
}

// ---- NorvaneDiagramItem ---------------------------------------------------------------

NorvaneDiagramItem::NorvaneDiagramItem(NorvaneItems* root, TimeDiagramItem* point)
    : NorvaneBGE(root->Buffer(), root), root_(root), point_(point) {
    // Brushes are built once per item from the point's colour; lightHatch_ is used for zones under
    // the power threshold.
    const QColor c = ColorFromBgr(point->Color);
    solid_ = QBrush(c);
    forwardHatch_ = DiagonalHatch(Qt::white, c, 8);
    lightHatch_ = DiagonalHatch(c, QColor(0xF0, 0xF0, 0xF0), 4);
    pen_ = QPen(c, 1);
    power_ = std::make_unique<NorvanePowerPoint>(root, this);
    time_ = std::make_unique<NorvaneTimePoint>(root, this);
    // Both handles are laid out at once so they have a position before the first paint.
    power_->Layout();
    time_->Layout();
}

NorvaneDiagramItem::~NorvaneDiagramItem() = default;

void NorvaneDiagramItem::SetMovable(bool on) {
    movable_ = on;
    // Only the time handle's dragging is switched; movable_ also chooses the start-line style.
    time_->Movable = on;
}

int NorvaneDiagramItem::ZoneStart() const {
    // In auto mode the zone uses the sun-adjusted start and length instead of the set time.
    return root_->AutoMode ? point_->SunTime : point_->Time;
}

int NorvaneDiagramItem::ZoneLength() const {
    return root_->AutoMode ? point_->SunDuration() : point_->Duration();
}

float NorvaneDiagramItem::ZoneRadius() const {
    return root_->RadiusOf(point_->Power);
}

void NorvaneDiagramItem::Draw(int layer) {
    const int d = ZoneLength();
    switch (layer) {
    case Layer1:
        // Zones under the threshold cast no shadow.
        if (d > 0 && point_->Power >= root_->PowerThreshold)
            DrawZone(buffer_->Brush(BrushShadow), nullptr, buffer_->ShadowOffset);
        DrawStartLine(Layer1);
        power_->Draw(Layer1);
        time_->Draw(Layer1);
        break;
    case Layer2:
        if (d > 0) DrawZone(point_->Power < root_->PowerThreshold ? lightHatch_ : solid_, &pen_, 0);
        break;
    case Layer4:
        DrawStartLine(Layer4);
        break;
    // The handles' fill and outline come after the overlay; their Layer1 part, the shadow or the
    // whole grey handle, went down with the zone shadows.
    case Layer8:
        power_->Draw(Layer2 | Layer4);
        time_->Draw(Layer2 | Layer4);
        break;
    default:
        break;
    }
}

void NorvaneDiagramItem::DrawZone(const QBrush& brush, const QPen* pen, float shift) {
    QPainter& p = buffer_->Painter();
    const double s = ZoneStart();
    const double d = ZoneLength();
    const float r = ZoneRadius();
    const float filled = r == 0 ? 1 : r; // a zone of no power still shows as a hairline
    // At 0.25 degrees per minute, 1440 minutes make 360 degrees; the -90 puts 00:00 at the top, so
    // 06:00 (360 min) lands at 0.
    if (root_->ViewMode == 0) {
        const QPointF o = root_->Origin + QPointF(shift, shift);
        p.fillPath(PiePath(o, filled, s * 0.25 - 90, d * 0.25), brush);
        // The outline uses the true radius, so a zero-power zone is filled as a hairline but
        // outlined at radius 0.
        if (pen) p.strokePath(PiePath(o, r, s * 0.25 - 90, d * 0.25), *pen);
        return;
    }
    const float base = root_->BaseLine();
    for (auto [a, b] : BandPieces(s, s + d)) {
        const double x = root_->XOf(a) + shift;
        const double w = (b - a) * root_->PixelsPerMinute;
        // The shifted shadow keeps its bottom on the base line: with filled 40 and shift 3, the
        // bar runs from base - 37 down to base.
        p.fillRect(QRectF(x, base - filled + shift, w, filled - shift), brush);
        if (pen) {
            p.setPen(*pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(x, base - r, w, r));
        }
    }
}

void NorvaneDiagramItem::DrawStartLine(int layer) {
    // Solid (late, over the zones) for a point the user moves; dashed (early) for one tied
    // to the sun or whose zone starts elsewhere than its set time.
    const bool solid = movable_ && point_->SunTime == point_->Time;
    if (layer != (solid ? Layer4 : Layer1)) return;
    QPainter& p = buffer_->Painter();
    p.setPen(buffer_->Pen(solid ? PenOutline : PenDashed));
    // DrawTime is used rather than Time, so the line sits where the time handle is drawn.
    const int t = point_->DrawTime;
    if (root_->ViewMode == 0) {
        p.drawLine(root_->Origin, root_->OnClock(root_->TimeRing, t));
        return;
    }
    const float base = root_->BaseLine();
    auto line = [&](double minutes) {
        const float x = root_->XOf(minutes);
        p.drawLine(QPointF(x, base), QPointF(x, base - root_->TimeRing));
    };
    line(t);
    if (t > 1380) line(t - 1440); // also at the band's left end
}

// ---- NorvaneDragPoint -----------------------------------------------------------------

NorvaneDragPoint::NorvaneDragPoint(NorvaneItems* root, NorvaneDiagramItem* item)
    : NorvaneHandle(root->Buffer(), root), root_(root), item_(item) {
    Brush = QBrush(ColorFromBgr(item->Point()->Color));
}

TimeDiagramItem* NorvaneDragPoint::Point() const {
    return item_->Point();
}

void NorvaneDragPoint::Draw(int layers) {
    DrawAt(layers, X, Y);
}

NorvaneBGE* NorvaneDragPoint::HitTest(float x, float y) {
    return HitAt(x, y, X, Y) ? this : nullptr;
}

// For a draggable handle, Layer1 is the shadow, Layer2 the fill, and Layer4 the outline and label.
// A fixed handle puts its grey fill, outline and label all into Layer1.
void NorvaneDragPoint::DrawAt(int layers, float x, float y) {
    QPainter& p = buffer_->Painter();
    const QPainterPath path = (Hot ? HoverPath : NormalPath).translated(x, y);
    if ((layers & Layer1) && Movable) {
        const float o = buffer_->ShadowOffset;
        p.fillPath(path.translated(o, o), buffer_->Brush(BrushShadow));
    }
    if ((layers & Layer2) && Movable) p.fillPath(path, Brush);
    if (((layers & Layer4) && Movable) || ((layers & Layer1) && !Movable)) {
        // A handle that cannot be dragged is drawn grey, early, under the zones.
        if (!Movable) p.fillPath(path, buffer_->Brush(BrushDisabled));
        p.strokePath(path, buffer_->Pen(PenOutline));
        DrawLabel(x, y, buffer_->Brush(BrushLabelDark), buffer_->Brush(BrushLabelLight));
    }
}

// ---- NorvanePowerPoint ----------------------------------------------------------------

void NorvanePowerPoint::Layout() {
    const TimeDiagramItem& pt = *Point();
    MeasureLabel(QString::number(pt.Power) + QStringLiteral("%"));
    const double w = LabelBox.width(), h = LabelBox.height();
    NormalPath = RoundedBoxPath(w, h, 1, 6);
    HoverPath = RoundedBoxPath(w, h, 3, 8);
    HitRadius = float(w / 2 + 3);

    const NorvaneItems& root = Root();
    const int s = Item()->ZoneStart();
    const int d = Item()->ZoneLength();
    const float r = Item()->ZoneRadius();
    if (root.ViewMode == 0) {
        const QPointF at = root.OnClock(r, s + d / 2.0); // the middle of the sector
        X = float(at.x());
        Y = float(at.y());
    } else {
        // The middle of the bar, or of its right-hand piece when it runs past 23:00.
        const int c = s + d <= 1380 ? d : std::min(d, 1440 - s);
        // With s 1320 and d 180, s + d = 1500, so c = min(180, 120) = 120 and the handle sits at
        // 1380.
        X = root.XOf(s + c / 2);
        Y = root.BaseLine() - r;
    }
}

bool NorvanePowerPoint::HasBandCopy(float& copyX) const {
    const NorvaneItems& root = Root();
    const int s = Item()->ZoneStart();
    const int d = Item()->ZoneLength();
    if (root.ViewMode != 1 || s + d <= 1380) return false;
    // e is the length shown at the left end. With s 1320 and d 180, e = 120 and the copy sits at
    // 60 - 60 = 0. With s 1400 and d 100, e = 100 and the copy sits at 50 - 40 = 10, the middle of
    // -40..60.
    const int e = s > 1380 ? d : s + d - 1380;
    copyX = root.XOf(e / 2 + std::max(s - 1440, -60));
    return true;
}

void NorvanePowerPoint::Draw(int layers) {
    DrawAt(layers, X, Y);
    float copyX;
    if (HasBandCopy(copyX)) DrawAt(layers, copyX, Y);
}

NorvaneBGE* NorvanePowerPoint::HitTest(float x, float y) {
    if (HitAt(x, y, X, Y)) return this;
    float copyX;
    if (HasBandCopy(copyX) && HitAt(x, y, copyX, Y)) return this;
    return nullptr;
}

bool NorvanePowerPoint::Drag(float x, float y) {
    NorvaneItems& root = Root();
    // A zero or negative span would divide by zero, so the drag is refused.
    if (root.PowerSpan <= 0) return false;
    // Distance from the centre, or height above the base line, maps linearly to percent. With
    // inner radius 40, span 120 and distance 100, the result is (100 - 40) * 100 / 120 = 50.
    const double distance = root.ViewMode == 0
                                ? std::hypot(x - root.Origin.x(), y - root.Origin.y())
                                : root.BaseLine() - y;
    // Far outside the widget the value is only clamped; keep it within int first.
    const double percent =
        std::clamp((distance - root.InnerRadius) * 100.0 / root.PowerSpan, -1000.0, 1000.0);
    TimeDiagramItem& pt = *Point();
    const int before = pt.Power;
    pt.SetPower(static_cast<int>(std::trunc(percent)));
    root.Layout();
    // True only when SetPower actually changed the value.
    return pt.Power != before;
}

// ---- NorvaneTimePoint -----------------------------------------------------------------

void NorvaneTimePoint::Layout() {
    const TimeDiagramItem& pt = *Point();
    MeasureLabel(QString(QChar(pt.Label)));
    HitRadius = kTimeHandleRadius;
    NormalPath = CirclePath(HitRadius);
    HoverPath = CirclePath(HitRadius + 3);
    const NorvaneItems& root = Root();
    // Stacked handles move outwards per level, so level 2 sits 12 px outside the time ring.
    const float ring = root.TimeRing + kStackStep * float(pt.StackLevel);
    if (root.ViewMode == 0) {
        const QPointF at = root.OnClock(ring, pt.DrawTime);
        X = float(at.x());
        Y = float(at.y());
    } else {
        X = root.XOf(pt.DrawTime);
        Y = root.BaseLine() - ring;
    }
}

void NorvaneTimePoint::Draw(int layers) {
    DrawAt(layers, X, Y);
    // On the band, a handle after 23:00 is also drawn at the left end, 1440 minutes earlier.
    if (Root().ViewMode == 1 && Point()->DrawTime > 1380)
        DrawAt(layers, Root().XOf(Point()->DrawTime - 1440), Y);
}

NorvaneBGE* NorvaneTimePoint::HitTest(float x, float y) {
    if (HitAt(x, y, X, Y)) return this;
    if (Root().ViewMode == 1 && Point()->DrawTime > 1380 &&
        HitAt(x, y, Root().XOf(Point()->DrawTime - 1440), Y))
        return this;
    return nullptr;
}

bool NorvaneTimePoint::Drag(float x, float y) {
    if (!Movable) return false;
    NorvaneItems& root = Root();
    TimeDiagramItem& pt = *Point();

    // 1. The minute under the mouse.
    int t;
    if (root.ViewMode == 0) {
        const int dx = static_cast<int>(x - root.Origin.x());
        const int dy = static_cast<int>(y - root.Origin.y());
        if (dx == 0 && dy == 0) return false; // the centre has no angle
        // atan2 works with y pointing down, so adding pi/2 makes straight up 0 and the angle grow
        // clockwise. A point right of the centre gives 360 (06:00), below gives 720, and left
        // gives 1080.
        double a = std::atan2(double(dy), double(dx)) + std::numbers::pi / 2;
        if (a < 0) a += 2 * std::numbers::pi;
        t = static_cast<int>(a * 1440 / (2 * std::numbers::pi));
    } else {
        if (root.PixelsPerMinute <= 0) return false;
        const double m = (x - root.Origin.x()) / root.PixelsPerMinute;
        // Clamped before the cast so that a mouse far off the band stays within int.
        t = static_cast<int>(std::clamp(m, -1440.0, 2880.0));
    }

    // 2., 3. Stay between the neighbours; beyond one, stop on it and perhaps hand the drag
    // over to it.
    TimeDiagramItem* prev = pt.Prev();
    TimeDiagramItem* next = pt.Next();
    if (prev && next && prev != &pt) {
        const int e = prev->DrawTime;
        int f = next->DrawTime;
        // The gap between the neighbours crosses midnight, so it is unwrapped. With prev 1300,
        // next 100 and t 50, f becomes 1540 and t becomes 1490, which lies inside; the extra day
        // is folded back further down.
        if (e >= f) {
            if (f >= t) t += 1440;
            f += 1440;
        }
        if (t < e || t > f) {
            // around is the circular distance in minutes: 1400 and -1400 both give 40.
            auto around = [](int a) {
                a = std::abs(a) % 1440;
                return a > 720 ? 1440 - a : a;
            };
            // The neighbour nearer on the clock wins and t stops on its time; on a tie next is
            // chosen.
            const bool prevNearer = around(f - t) > around(e - t);
            TimeDiagramItem* neighbour = prevNearer ? prev : next;
            t = neighbour->DrawTime;
            // HandoverBalance moves +1 towards prev and -1 towards next, and it is stored only
            // when a handover happens. From 0 the drag may pass to next (-1) and back to prev (0),
            // but never first to prev.
            const int balance = root.HandoverBalance + (prevNearer ? 1 : -1);
            NorvaneDiagramItem* target = root.ItemOf(neighbour);
            if ((balance == -1 || balance == 0) && target && target->Movable()) {
                root.HandoverBalance = balance;
                root.SetHot(target->TimeHandle());
            }
        }
    }

    // 4., 5.
    if (t > 1440) t -= 1440;
    const int before = pt.Time;
    pt.SetTime(t);
    if (!root.AutoMode) {
        // Without auto mode the sun time follows the set time, which keeps SunTime == Time as
        // DrawStartLine checks for the solid line.
        pt.SunTime = pt.Time;
        // The night clamp has to see this point's new start, not the one before the move.
        if (pt.Owner()) pt.Owner()->UpdateItems();
    }
    root.Layout();
    return pt.Time != before;
}

} // namespace OldClock
