/*
 * Draws and edits the sun/night-point diagram. A list owns one zone item per point, and each zone
 * owns a power handle and a time handle. Layout first pins the sun points in manual mode and then
 * lets the base layout place the handles. Drawing goes layer by layer across all items: ghosts,
 * shadows and dashed start lines, coloured zones, solid start lines, then handle bodies and
 * labels. Dragging a handle changes a point's power or time and lays out the whole list again. A
 * time drag can pass the hot state to a neighbouring point.
 */
#include "ui/clock/Clock_newItems.h"

#include "ui/clock/ClockItems.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace NewClock {

using OldClock::BandPieces;
using OldClock::ColorFromArgb;
using OldClock::Layer1;
using OldClock::Layer16;
using OldClock::Layer2;
using OldClock::Layer4;
using OldClock::Layer8;
using OldClock::PiePath;

namespace {

constexpr float kTimeHandleRadius = 9;
// A point's StackLevel multiplies this step to move its time handle off the ring.
constexpr float kStackStep = 16; // -1 puts a handle inside the ring, +1 outside
const QColor kGhost(0xBE, 0xBE, 0xBE);
const QColor kHandleBody(0x50, 0x50, 0x50);
const QColor kHandleRim(0xF0, 0xF0, 0xF0);

QBrush LightHatch(const QColor& line) {
    // The tile is a light field with diagonal pixels wherever x − y is a multiple of 4. Because 8
    // is a multiple of 4, the lines join seamlessly across tiles.
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    tile.fill(QColor(0xF0, 0xF0, 0xF0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x - y + 8) % 4 == 0) tile.setPixelColor(x, y, line);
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
    // The hot handle is cleared before the items that own the handles are destroyed.
    SetHot(nullptr);
    items_.clear();
}

void NorvaneItems::Draw(int layers) {
    // Each bit is drawn for all items before the next bit starts, so a lower layer of one zone
    // never covers a higher layer of another.
    for (int bit = Layer1; bit <= Layer16; bit <<= 1)
        if (layers & bit)
            for (auto& item : items_)
                if (item->Shown()) item->Draw(bit);
}

void NorvaneItems::Layout() {
    // Manual mode: the day has no length, both sun points sit on the first night point.
    // Done before any handle is placed, so that every handle sees the final zones.
    if (!AutoMode && !items_.empty()) {
        // Points without an owning diagram are left as they are.
        if (TimeDiagram* diagram = items_.front()->Point()->Owner())
            for (TimeDiagramItem* moved : diagram->PinSunToFirstNightPoint())
                if (OnSunMoved) OnSunMoved(moved);
    }
    NorvaneItemsBase::Layout();
}

NorvaneDiagramItem* NorvaneItems::ItemOf(const TimeDiagramItem* point) const {
    for (auto& item : items_)
        if (item->Point() == point) return item.get();
    return nullptr;
}

// ---- NorvaneDiagramItem ---------------------------------------------------------------

NorvaneDiagramItem::NorvaneDiagramItem(NorvaneItems* root, TimeDiagramItem* point)
    : NorvaneBGE(root->Buffer(), root), root_(root), point_(point) {
    // Both handles must exist before SetMovable, because it writes time_->Movable. Layout then
    // places them.
    power_ = std::make_unique<NorvanePowerPoint>(root, this);
    time_ = std::make_unique<NorvaneTimePoint>(root, this);
    // Only night points are moved by hand; the sun points follow the sun or slot 2.
    SetMovable(point->IsNightPoint());
    power_->Layout();
    time_->Layout();
}

NorvaneDiagramItem::~NorvaneDiagramItem() = default;

void NorvaneDiagramItem::SetMovable(bool on) {
    movable_ = on;
    time_->Movable = on;
}

bool NorvaneDiagramItem::Shown() const {
    // Sun points are shown only in automatic mode.
    return root_->AutoMode || point_->IsNightPoint();
}

// In automatic mode a zone shows its effective extent: a night point set inside the day
// has none (its set zone stays visible as a ghost under the translucent day).
int NorvaneDiagramItem::ZoneEnd() const {
    // A zone runs backwards from its end: only a negative length is filled, covering end + length
    // up to end. Time 1320 with Duration −120 is filled from 1200 to 1320.
    return root_->AutoMode ? point_->SunTime : point_->Time;
}

int NorvaneDiagramItem::ZoneLength() const {
    return root_->AutoMode ? point_->SunDuration : point_->Duration();
}

float NorvaneDiagramItem::ZoneRadius() const {
    return root_->RadiusOf(point_->Power);
}

void NorvaneDiagramItem::Draw(int layer) {
    const TimeDiagramItem& p = *point_;
    const int s = ZoneEnd();
    const int d = ZoneLength();
    const bool sunset = p.Index == SunsetPoint;
    switch (layer) {
    case Layer1:
        // The set zone is drawn in grey only when the effective zone differs from it.
        if ((s != p.Time || d != p.Duration()) && p.Duration() < 0) {
            QPen ghost(kGhost, 1);
            FillZone(p.Time, p.Duration(), QBrush(kGhost), &ghost, 0);
        }
        break;
    case Layer2:
        // The translucent day casts no shadow: it would show through.
        if (!sunset && d < 0)
            FillZone(s, d, buffer_->Brush(OldClock::BrushShadow), nullptr, buffer_->ShadowOffset);
        // The Layer2 pass draws the dashed start line and the handles' shadows.
        DrawStartLine(Layer2);
        power_->Draw(Layer2);
        time_->Draw(Layer2);
        break;
    case Layer4:
        if (d < 0) {
            const QColor c = ColorFromArgb(
                ColorScale(p.Power, root_->PowerThreshold, sunset && root_->AutoMode));
            const QPen pen(c, 1);
            // Power below the threshold gets the hatched fill and keeps the solid outline.
            if (p.Power < root_->PowerThreshold)
                FillZone(s, d, LightHatch(c), &pen, 0);
            else
                FillZone(s, d, QBrush(c), &pen, 0);
        }
        break;
    case Layer8:
        DrawStartLine(Layer8);
        break;
    case Layer16:
        // Handle bodies and labels come last, above every zone and start line.
        power_->Draw(Layer4 | Layer8);
        time_->Draw(Layer4 | Layer8);
        break;
    default:
        break;
    }
}

void NorvaneDiagramItem::FillZone(int end, int length, const QBrush& brush, const QPen* pen,
                                  float shift) {
    QPainter& p = buffer_->Painter();
    const float r = ZoneRadius();
    // A zero radius is still filled 1 px wide so the zone stays visible. The outline keeps the
    // true radius.
    const float filled = r == 0 ? 1 : r;
    if (root_->ViewMode == 0) {
        const QPointF o = root_->Origin + QPointF(shift, shift);
        p.fillPath(PiePath(o, filled, end * 0.25 - 90, length * 0.25), brush);
        if (pen) p.strokePath(PiePath(o, r, end * 0.25 - 90, length * 0.25), *pen);
        return;
    }
    const float base = root_->BaseLine();
    for (auto [a, b] : BandPieces(end + length, end)) {
        const double x = root_->XOf(a) + shift;
        const double w = (b - a) * root_->PixelsPerMinute;
        // The shadow shifts right and down, but its height shrinks by the same shift so that it
        // never reaches below the baseline.
        p.fillRect(QRectF(x, base - filled + shift, w, filled - shift), brush);
        if (pen) {
            p.setPen(*pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(x, base - r, w, r));
        }
    }
}

void NorvaneDiagramItem::DrawStartLine(int layer) {
    if (!point_->IsNightPoint()) return;
    // Dashed under the zones when the zone does not end at the set time.
    const bool dashed = root_->AutoMode && point_->SunTime != point_->Time;
    // A dashed line goes under the zones (Layer2), a solid one over them (Layer8). Each line is
    // drawn in exactly one pass.
    if (layer != (dashed ? Layer2 : Layer8)) return;
    QPainter& p = buffer_->Painter();
    p.setPen(buffer_->Pen(dashed ? OldClock::PenDashed : OldClock::PenOutline));
    const int t = point_->Time;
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
    // Times after 23:00 are also shown in the band's hour before midnight.
    if (t > 1380) line(t - 1440);
}

// ---- NorvaneDragPoint -----------------------------------------------------------------

NorvaneDragPoint::NorvaneDragPoint(NorvaneItems* root, NorvaneDiagramItem* item)
    : NorvaneHandle(root->Buffer(), root), root_(root), item_(item) {}

TimeDiagramItem* NorvaneDragPoint::Point() const {
    return item_->Point();
}

bool NorvaneDragPoint::Shown() const {
    // A handle that is not movable is neither drawn nor hit.
    return Movable && item_->Shown();
}

void NorvaneDragPoint::Draw(int layers) {
    DrawAt(layers, X, Y);
}

NorvaneBGE* NorvaneDragPoint::HitTest(float x, float y) {
    return Shown() && HitAt(x, y, X, Y) ? this : nullptr;
}

void NorvaneDragPoint::DrawAt(int layers, float x, float y) {
    if (!Shown()) return;
    QPainter& p = buffer_->Painter();
    const QPainterPath path = (Hot ? HoverPath : NormalPath).translated(x, y);
    // Layer2 draws the offset shadow, Layer4 the body and rim, and Layer8 the label.
    if (layers & Layer2) {
        const float o = buffer_->ShadowOffset;
        p.fillPath(path.translated(o, o), buffer_->Brush(OldClock::BrushShadow));
    }
    if (layers & Layer4) {
        p.fillPath(path, kHandleBody);
        p.strokePath(path, QPen(kHandleRim, 1));
    }
    if (layers & Layer8)
        DrawLabel(x, y, buffer_->Brush(OldClock::BrushLabelDark),
                  buffer_->Brush(OldClock::BrushLabelLight));
}

// ---- NorvanePowerPoint ----------------------------------------------------------------

namespace {

// Where the power handle sits: the effective zone, or the set one when the effective zone
// has no length (so that the handle stays within reach).
void HandleZone(const OldClock::NorvaneItemsBase& root, const TimeDiagramItem& p, int& s, int& d) {
    // In manual mode, or when the effective zone has no length, the set zone is used.
    const bool effective = root.AutoMode && p.SunDuration != 0;
    s = effective ? p.SunTime : p.Time;
    d = effective ? p.SunDuration : p.Duration();
}

} // namespace

void NorvanePowerPoint::Layout() {
    const TimeDiagramItem& pt = *Point();
    MeasureLabel(QString::number(pt.Power) + QStringLiteral("%"));
    const double w = LabelBox.width(), h = LabelBox.height();
    NormalPath = OldClock::RoundedBoxPath(w, h, 1, 6);
    HoverPath = OldClock::RoundedBoxPath(w, h, 3, 8);
    // The hit radius follows the label width, so a longer power text is easier to grab.
    HitRadius = float(w / 2 + 3);
    // The first night point after sunset shares its power with the sunrise piece, whose
    // handle edits it.
    Movable = !pt.InDay;

    const NorvaneItems& root = Root();
    int s, d;
    HandleZone(root, pt, s, d);
    const float r = Item()->ZoneRadius();
    if (root.ViewMode == 0) {
        const QPointF at = root.OnClock(r, s + d / 2.0);
        X = float(at.x());
        Y = float(at.y());
        return;
    }
    Y = root.BaseLine() - r;
    // A zone within the band is marked at its middle. Otherwise the handle goes to the middle of
    // the part from −60 onwards. For s = 30, d = −90 that is −15; for s = 10, d = −120 it is −25;
    // for s = 1400, d = −60 it is 1370.
    if (s + d >= 0 && s <= 1380)
        X = root.XOf(s + d / 2.0);
    else
        X = root.XOf(std::max(s + d, -60) + (s + d < -60 ? s + 60 : -d) / 2.0);
}

bool NorvanePowerPoint::HasBandCopy(float& copyX) const {
    const NorvaneItems& root = Root();
    int s, d;
    HandleZone(root, *Point(), s, d);
    if (root.ViewMode != 1 || (s + d >= 0 && s <= 1380)) return false;
    // For s = 1400, d = −60, the copy sits at −50, the middle of −60…−40. For s = 30, d = −90, the
    // wrapped part 1380…1440 gives 1410.
    if (s > 1380)
        copyX = root.XOf(s - 1440 - std::min(s - 1380, -d) / 2.0);
    else
        copyX = root.XOf(1440 + (s + d) / 2.0);
    return true;
}

void NorvanePowerPoint::Draw(int layers) {
    DrawAt(layers, X, Y);
    float copyX;
    if (HasBandCopy(copyX)) DrawAt(layers, copyX, Y);
}

NorvaneBGE* NorvanePowerPoint::HitTest(float x, float y) {
    // Points with a zero set duration offer no power handle to grab.
    if (!Shown() || Point()->Duration() == 0) return nullptr;
    if (HitAt(x, y, X, Y)) return this;
    float copyX;
    if (HasBandCopy(copyX) && HitAt(x, y, copyX, Y)) return this;
    return nullptr;
}

bool NorvanePowerPoint::Drag(float x, float y) {
    NorvaneItems& root = Root();
    if (root.PowerSpan <= 0) return false;
    const double distance = root.ViewMode == 0
                                ? std::hypot(x - root.Origin.x(), y - root.Origin.y())
                                : root.BaseLine() - y;
    // Example: InnerRadius 15, PowerSpan 68.2, distance 49.1 gives 50%. Clamping to ±1000 keeps a
    // far-off pointer within int range before truncation.
    const double percent =
        std::clamp((distance - root.InnerRadius) * 100.0 / root.PowerSpan, -1000.0, 1000.0);
    TimeDiagramItem& pt = *Point();
    const int before = pt.Power;
    pt.SetPower(static_cast<int>(std::trunc(percent)));
    root.Layout(); // a linked point's label changes too
    return pt.Power != before;
}

// ---- NorvaneTimePoint -----------------------------------------------------------------

void NorvaneTimePoint::Layout() {
    TimeDiagramItem& pt = *Point();
    NorvaneItems& root = Root();
    MeasureLabel(QString(QChar(pt.Label)));
    HitRadius = kTimeHandleRadius;
    NormalPath = OldClock::CirclePath(HitRadius);
    HoverPath = OldClock::CirclePath(HitRadius + 3);
    // A StackLevel of −1 puts the handle 16 px inside the ring, +1 puts it 16 px outside.
    const float ring = root.TimeRing + kStackStep * float(pt.StackLevel);
    if (root.ViewMode == 0) {
        const QPointF at = root.OnClock(ring, pt.Time);
        X = float(at.x());
        Y = float(at.y());
    } else {
        X = root.XOf(pt.Time);
        Y = root.BaseLine() - ring;
    }
}

void NorvaneTimePoint::Draw(int layers) {
    DrawAt(layers, X, Y);
    if (Root().ViewMode == 1 && Point()->Time > 1380)
        DrawAt(layers, Root().XOf(Point()->Time - 1440), Y);
}

NorvaneBGE* NorvaneTimePoint::HitTest(float x, float y) {
    if (!Shown()) return nullptr;
    if (HitAt(x, y, X, Y)) return this;
    if (Root().ViewMode == 1 && Point()->Time > 1380 &&
        HitAt(x, y, Root().XOf(Point()->Time - 1440), Y))
        return this;
    return nullptr;
}

bool NorvaneTimePoint::Drag(float x, float y) {
    if (!Movable) return false;
    NorvaneItems& root = Root();
    TimeDiagramItem& pt = *Point();

    int t;
    if (root.ViewMode == 0) {
        const int dx = static_cast<int>(x - root.Origin.x());
        const int dy = static_cast<int>(y - root.Origin.y());
        // At the exact centre there is no angle, so nothing changes.
        if (dx == 0 && dy == 0) return false;
        // Adding π/2 moves minute 0 to the top. A pointer straight right gives a = π/2, so t =
        // 360; straight up gives t = 0.
        double a = std::atan2(double(dy), double(dx)) + std::numbers::pi / 2;
        if (a < 0) a += 2 * std::numbers::pi;
        t = static_cast<int>(a * 1440 / (2 * std::numbers::pi));
    } else {
        if (root.PixelsPerMinute <= 0) return false;
        const double m = (x - root.Origin.x()) / root.PixelsPerMinute;
        t = static_cast<int>(std::clamp(m, -1440.0, 2880.0));
    }

    TimeDiagramItem* prev = pt.Prev();
    TimeDiagramItem* next = pt.Next();
    if (pt.IsNightPoint() && prev && next && prev != &pt) {
        const int e = prev->Time;
        int f = next->Time;
        // When the neighbours' window crosses midnight, f and, if needed, t are moved a day on.
        // For e = 1320, f = 60, t = 30, this gives t = 1470 and f = 1500, which lies inside the
        // window.
        if (e >= f) {
            if (f >= t) t += 1440;
            f += 1440;
        }
        if (t < e || t > f) {
            auto around = [](int a) {
                a = std::abs(a) % 1440;
                return a > 720 ? 1440 - a : a;
            };
            // Distances are measured around the dial (at most 720). The dragged point snaps to the
            // nearer neighbour's time.
            const bool prevNearer = around(f - t) > around(e - t);
            TimeDiagramItem* neighbour = prevNearer ? prev : next;
            t = neighbour->Time;
            // The balance counts handovers, +1 towards prev and −1 towards next. The hot handle
            // moves only when the new balance is −1 or 0 and the neighbour is movable.
            const int balance = root.HandoverBalance + (prevNearer ? 1 : -1);
            NorvaneDiagramItem* target = root.ItemOf(neighbour);
            if ((balance == -1 || balance == 0) && target && target->Movable()) {
                root.HandoverBalance = balance;
                root.SetHot(target->TimeHandle());
            }
        }
    }

    // Times pushed a day on come back into range, so 1470 becomes 30.
    if (t > 1440) t -= 1440;
    const int before = pt.Time;
    pt.SetTime(t);
    // Layout for the whole list, since stacking and linked zones can move other handles too.
    root.Layout();
    return pt.Time != before;
}

} // namespace NewClock
