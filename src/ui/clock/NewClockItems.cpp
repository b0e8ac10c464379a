#include "ui/clock/NewClockItems.h"

#include "ui/clock/OldClockItems.h"

#include <algorithm>

namespace NewClock {

using OldClock::ColorFromArgb;
using OldClock::Layer1;
using OldClock::Layer16;
using OldClock::Layer2;
using OldClock::Layer4;
using OldClock::Layer8;

namespace {

const QColor kGhost(0xBE, 0xBE, 0xBE);
const QColor kHandleBody(0x50, 0x50, 0x50);
const QColor kHandleRim(0xF0, 0xF0, 0xF0);

} // namespace

// ---- NewClockItems ---------------------------------------------------------------------

void NewClockItems::Layout() {
    // Manual mode: the day has no length, both sun points sit on the first night point.
    // Done before any handle is placed, so that every handle sees the final zones.
    if (!AutoMode && !Items().empty()) {
        if (NewSchedule* diagram = Items().front()->Point()->Owner())
            for (NewSchedulePoint* moved : diagram->PinSunToFirstNightPoint())
                if (OnSunMoved) OnSunMoved(moved);
    }
    ItemListBase::Layout();
}

// ---- NewZoneItem ---------------------------------------------------------------

NewZoneItem::NewZoneItem(NewClockItems* root, NewSchedulePoint* point) : ZoneItemOf(root, point) {
    MakeHandles();
    // Only night points are moved by hand; the sun points follow the sun or slot 2.
    SetMovable(point->IsNightPoint());
}

bool NewZoneItem::Shown() const {
    return root_->AutoMode || point_->IsNightPoint();
}

// In automatic mode a zone shows its effective extent: a night point set inside the day
// has none (its set zone stays visible as a ghost under the translucent day).
int NewZoneItem::ZoneEnd() const {
    return root_->AutoMode ? point_->SunTime : point_->Time;
}

int NewZoneItem::ZoneLength() const {
    return root_->AutoMode ? point_->SunDuration : point_->Duration();
}

void NewZoneItem::Draw(int layer) {
    const NewSchedulePoint& p = *point_;
    const int s = ZoneEnd();
    const int d = ZoneLength();
    const bool sunset = p.Index == SunsetPoint;
    switch (layer) {
    case Layer1:
        if ((s != p.Time || d != p.Duration()) && p.Duration() < 0) {
            QPen ghost(kGhost, 1);
            FillZone(p.Time, p.Duration(), QBrush(kGhost), &ghost, 0);
        }
        break;
    case Layer2:
        // The translucent day casts no shadow: it would show through.
        if (!sunset && d < 0)
            FillZone(s, d, buffer_->Brush(OldClock::BrushShadow), nullptr, buffer_->ShadowOffset);
        DrawStartLine(Layer2);
        PowerHandle()->Draw(Layer2);
        TimeHandle()->Draw(Layer2);
        break;
    case Layer4:
        if (d < 0) {
            const QColor c = ColorFromArgb(
                ColorScale(p.Power, root_->PowerThreshold, sunset && root_->AutoMode));
            const QPen pen(c, 1);
            if (p.Power < root_->PowerThreshold)
                FillZone(s, d, OldClock::LightHatch(c), &pen, 0);
            else
                FillZone(s, d, QBrush(c), &pen, 0);
        }
        break;
    case Layer8:
        DrawStartLine(Layer8);
        break;
    case Layer16:
        PowerHandle()->Draw(Layer4 | Layer8);
        TimeHandle()->Draw(Layer4 | Layer8);
        break;
    default:
        break;
    }
}

void NewZoneItem::DrawStartLine(int layer) {
    if (!point_->IsNightPoint()) return;
    // Dashed under the zones when the zone does not end at the set time.
    const bool dashed = root_->AutoMode && point_->SunTime != point_->Time;
    if (layer != (dashed ? Layer2 : Layer8)) return;
    QPainter& p = buffer_->Painter();
    p.setPen(buffer_->Pen(dashed ? OldClock::PenDashed : OldClock::PenOutline));
    root_->DrawTimeLine(p, point_->Time);
}

// ---- NewDragPoint -----------------------------------------------------------------

bool NewDragPoint::Shown() const {
    return Movable && Item()->Shown();
}

void NewDragPoint::DrawAt(int layers, float x, float y) {
    if (!Shown()) return;
    QPainter& p = buffer_->Painter();
    const QPainterPath path = (Hot ? HoverPath : NormalPath).translated(x, y);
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

// ---- NewPowerHandle ----------------------------------------------------------------

namespace {

// Where the power handle sits: the effective zone, or the set one when the effective zone
// has no length (so that the handle stays within reach).
void HandleZone(const OldClock::ItemListBase& root, const NewSchedulePoint& p, int& s, int& d) {
    const bool effective = root.AutoMode && p.SunDuration != 0;
    s = effective ? p.SunTime : p.Time;
    d = effective ? p.SunDuration : p.Duration();
}

} // namespace

void NewPowerHandle::Layout() {
    ShapeLabel();
    const NewSchedulePoint& pt = *Point();
    // The first night point after sunset shares its power with the sunrise piece, whose
    // handle edits it.
    Movable = !pt.InDay;

    const NewClockItems& root = Root();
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
    if (s + d >= 0 && s <= 1380)
        X = root.XOf(s + d / 2.0);
    else
        X = root.XOf(std::max(s + d, -60) + (s + d < -60 ? s + 60 : -d) / 2.0);
}

bool NewPowerHandle::BandCopy(float& copyX) const {
    const NewClockItems& root = Root();
    int s, d;
    HandleZone(root, *Point(), s, d);
    if (root.ViewMode != 1 || (s + d >= 0 && s <= 1380)) return false;
    if (s > 1380)
        copyX = root.XOf(s - 1440 - std::min(s - 1380, -d) / 2.0);
    else
        copyX = root.XOf(1440 + (s + d) / 2.0);
    return true;
}

DrawnItem* NewPowerHandle::HitTest(float x, float y) {
    // A zone of no length has nothing to set the power of.
    if (Point()->Duration() == 0) return nullptr;
    return PowerHandleOf::HitTest(x, y);
}

} // namespace NewClock
