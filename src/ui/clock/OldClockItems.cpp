#include "ui/clock/OldClockItems.h"

#include <algorithm>

namespace OldClock {

// ---- OldZoneItem ---------------------------------------------------------------

OldZoneItem::OldZoneItem(OldClockItems* root, OldSchedulePoint* point) : ZoneItemOf(root, point) {
    const QColor c = ColorFromBgr(point->Color);
    solid_ = QBrush(c);
    lightHatch_ = LightHatch(c);
    pen_ = QPen(c, 1);
    MakeHandles();
}

int OldZoneItem::ZoneStart() const {
    return root_->AutoMode ? point_->SunTime : point_->Time;
}

int OldZoneItem::ZoneLength() const {
    return root_->AutoMode ? point_->SunDuration() : point_->Duration();
}

void OldZoneItem::Draw(int layer) {
    const int s = ZoneStart();
    const int d = ZoneLength();
    switch (layer) {
    case Layer1:
        // Zones under the threshold cast no shadow.
        if (d > 0 && point_->Power >= root_->PowerThreshold)
            FillZone(s, d, buffer_->Brush(BrushShadow), nullptr, buffer_->ShadowOffset);
        DrawStartLine(Layer1);
        PowerHandle()->Draw(Layer1);
        TimeHandle()->Draw(Layer1);
        break;
    case Layer2:
        if (d > 0)
            FillZone(s, d, point_->Power < root_->PowerThreshold ? lightHatch_ : solid_, &pen_, 0);
        break;
    case Layer4:
        DrawStartLine(Layer4);
        break;
    case Layer8:
        PowerHandle()->Draw(Layer2 | Layer4);
        TimeHandle()->Draw(Layer2 | Layer4);
        break;
    default:
        break;
    }
}

void OldZoneItem::DrawStartLine(int layer) {
    // Solid (late, over the zones) for a point the user moves; dashed (early) for one tied
    // to the sun or whose zone starts elsewhere than its set time.
    const bool solid = Movable() && point_->SunTime == point_->Time;
    if (layer != (solid ? Layer4 : Layer1)) return;
    QPainter& p = buffer_->Painter();
    p.setPen(buffer_->Pen(solid ? PenOutline : PenDashed));
    root_->DrawTimeLine(p, point_->DrawTime);
}

// ---- OldDragPoint -----------------------------------------------------------------

OldDragPoint::OldDragPoint(OldClockItems* root, OldZoneItem* item) : DragPointOf(root, item) {
    Brush = QBrush(ColorFromBgr(item->Point()->Color));
}

void OldDragPoint::DrawAt(int layers, float x, float y) {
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

// ---- OldPowerHandle ----------------------------------------------------------------

void OldPowerHandle::Layout() {
    ShapeLabel();
    const OldClockItems& root = Root();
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
        X = root.XOf(s + c / 2);
        Y = root.BaseLine() - r;
    }
}

bool OldPowerHandle::BandCopy(float& copyX) const {
    const OldClockItems& root = Root();
    const int s = Item()->ZoneStart();
    const int d = Item()->ZoneLength();
    if (root.ViewMode != 1 || s + d <= 1380) return false;
    const int e = s > 1380 ? d : s + d - 1380;
    copyX = root.XOf(e / 2 + std::max(s - 1440, -60));
    return true;
}

// ---- OldTimeHandle -----------------------------------------------------------------

void OldTimeHandle::TimeSet() {
    if (Root().AutoMode) return;
    OldSchedulePoint& pt = *Point();
    pt.SunTime = pt.Time;
    // The night clamp has to see this point's new start, not the one before the move.
    if (pt.Owner()) pt.Owner()->UpdateItems();
}

} // namespace OldClock
