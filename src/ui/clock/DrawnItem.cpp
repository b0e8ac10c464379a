/*
 * Implements the drawn-element tree and the geometry shared by both views. Items join their
 * parent's child list on construction and leave it on destruction; the root hit-tests children
 * from last to first and marks at most one handle hot. Root geometry converts minutes to clock
 * angles or band x and back, so zones and start lines can be drawn in either view. Handles measure
 * and draw their labels in front font 0, and free helpers build pies, boxes, circles and hatch
 * brushes.
 */
#include "ui/clock/DrawnItem.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace OldClock {

DrawnItem::DrawnItem(ClockCanvas* buffer, DrawnItem* parent) : buffer_(buffer) {
    SetParent(parent);
}

DrawnItem::~DrawnItem() {
    // Children are not owned, so each one only loses its parent pointer; otherwise a later
    // SetParent on a child would erase from this destroyed vector.
    SetParent(nullptr);
    for (DrawnItem* child : children_)
        child->parent_ = nullptr;
}

bool DrawnItem::Drag(float, float) {
    return false;
}

void DrawnItem::Layout() {
    for (DrawnItem* child : children_)
        child->Layout();
}

void DrawnItem::SetParent(DrawnItem* parent) {
    if (parent_) {
        auto& siblings = parent_->children_;
        // Removing before appending means that setting the same parent again moves the item to the
        // end, and so to the front in hit testing.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
}

// ---- ItemListBase -----------------------------------------------------------------

ItemListBase::ItemListBase(ClockCanvas* buffer, int viewMode)
    : DrawnItem(buffer, nullptr), ViewMode(viewMode) {}

DrawnItem* ItemListBase::HitTest(float x, float y) {
    // The old hot handle is cleared first, so a miss leaves no handle hot and returns null.
    SetHot(nullptr);
    const auto& children = Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (DrawnItem* handle = (*it)->HitTest(x, y)) {
            SetHot(handle);
            break;
        }
    }
    return hot_;
}

void ItemListBase::SetHot(DrawnItem* handle) {
    if (hot_) hot_->Hot = false;
    hot_ = handle;
    if (hot_) hot_->Hot = true;
}

double ItemListBase::Angle(double minutes) {
    // Minute 0 gives -pi/2 (up, since screen y grows downwards) and 360 gives 0 (three o'clock),
    // so time runs clockwise.
    return minutes * 2 * std::numbers::pi / 1440.0 - std::numbers::pi / 2;
}

QPointF ItemListBase::OnClock(double radius, double minutes) const {
    const double a = Angle(minutes);
    return Origin + QPointF(radius * std::cos(a), radius * std::sin(a));
}

bool ItemListBase::MinuteAt(float x, float y, int& minutes) const {
    if (ViewMode == 0) {
        const int dx = static_cast<int>(x - Origin.x());
        const int dy = static_cast<int>(y - Origin.y());
        // The int truncation treats any point less than a pixel from the centre as the centre.
        if (dx == 0 && dy == 0) return false;
        // Adding pi/2 makes "up" zero. For example, straight right gives atan2 0, so 360 minutes
        // (06:00); straight down gives pi, so 720.
        double a = std::atan2(double(dy), double(dx)) + std::numbers::pi / 2;
        if (a < 0) a += 2 * std::numbers::pi;
        minutes = static_cast<int>(a * 1440 / (2 * std::numbers::pi));
        return true;
    }
    if (PixelsPerMinute <= 0) return false;
    const double m = (x - Origin.x()) / PixelsPerMinute;
    // Clamping keeps the cast within int when the mouse is far outside the widget; the value stays
    // unwrapped for the neighbour checks.
    minutes = static_cast<int>(std::clamp(m, -1440.0, 2880.0));
    return true;
}

void ItemListBase::FillZone(QPainter& p, int from, int sweep, float radius, const QBrush& brush,
                            const QPen* pen, float shift) const {
    // Only the fill uses the one-pixel minimum; the outline keeps the real radius.
    const float filled = radius == 0 ? 1 : radius; // a zone of no power still shows as a hairline
    if (ViewMode == 0) {
        const QPointF o = Origin + QPointF(shift, shift);
        // A quarter degree per minute covers 360 degrees in 1440 minutes. For example, from 360
        // gives 270 - 90 = 0 degrees, the three o'clock position.
        p.fillPath(PiePath(o, filled, from * 0.25 - 90, sweep * 0.25), brush);
        if (pen) p.strokePath(PiePath(o, radius, from * 0.25 - 90, sweep * 0.25), *pen);
        return;
    }
    const float base = BaseLine();
    // The ends are ordered so that a negative sweep works: from 300 with sweep -120 becomes [180,
    // 300].
    for (auto [a, b] : BandPieces(std::min(from, from + sweep), std::max(from, from + sweep))) {
        const double x = XOf(a) + shift;
        const double w = (b - a) * PixelsPerMinute;
        // Top and height both move with shift, so the bar's bottom stays on the base line.
        p.fillRect(QRectF(x, base - filled + shift, w, filled - shift), brush);
        if (pen) {
            p.setPen(*pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(x, base - radius, w, radius));
        }
    }
}

void ItemListBase::DrawTimeLine(QPainter& p, int minutes) const {
    if (ViewMode == 0) {
        p.drawLine(Origin, OnClock(TimeRing, minutes));
        return;
    }
    const float base = BaseLine();
    auto line = [&](double m) {
        const float x = XOf(m);
        p.drawLine(QPointF(x, base), QPointF(x, base - TimeRing));
    };
    line(minutes);
    // The band starts at -60 (23:00 the day before), so 1400 is drawn again at -40.
    if (minutes > 1380) line(minutes - 1440);
}

// ---- DrawnHandle -------------------------------------------------------------------

void DrawnHandle::MeasureLabel(const QString& text) {
    LabelText = text;
    const QFontMetricsF fm(buffer_->Font(0));
    // The extra 2 pixels leave room for the one-pixel shadow copy.
    LabelBox = QSizeF(fm.horizontalAdvance(text) + 2, fm.height());
}

bool DrawnHandle::HitAt(float x, float y, float px, float py) const {
    if (!Movable) return false;
    return (x - px) * (x - px) + (y - py) * (y - py) < HitRadius * HitRadius;
}

void DrawnHandle::DrawLabel(float x, float y, const QBrush& dark, const QBrush& light) {
    QPainter& p = buffer_->Painter();
    p.setFont(buffer_->Font(0));
    const double w = LabelBox.width(), h = LabelBox.height();
    p.setPen(dark.color());
    p.drawText(QRectF(x - w / 2 + 1, y - h / 2 + 2, w, h), Qt::AlignCenter, LabelText);
    p.setPen(light.color());
    p.drawText(QRectF(x - w / 2, y - h / 2 + 1, w, h), Qt::AlignCenter, LabelText);
}

// ---- Helpers --------------------------------------------------------------------------

QPainterPath PiePath(QPointF centre, double radius, double startDeg, double sweepDeg) {
    QPainterPath path;
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    path.moveTo(centre);
    // Qt counts angles anticlockwise on screen.
    path.arcTo(box, -startDeg, -sweepDeg);
    path.closeSubpath();
    return path;
}

std::vector<std::pair<double, double>> BandPieces(double from, double to) {
    constexpr double left = -60, right = 1440;
    std::vector<std::pair<double, double>> pieces;
    // Bring the interval near the band first, then look at the copies a day either side.
    const double shift = std::floor(from / 1440.0) * 1440.0;
    from -= shift;
    to -= shift;
    for (double offset : {-1440.0, 0.0, 1440.0}) {
        const double a = std::max(from + offset, left);
        const double b = std::min(to + offset, right);
        if (b > a) pieces.emplace_back(a, b);
    }
    return pieces;
}

QPainterPath RoundedBoxPath(double w, double h, double grow, double corner) {
    QPainterPath path;
    path.addRoundedRect(QRectF(-w / 2 - grow, -h / 2 - grow, w + 2 * grow, h + 2 * grow),
                        corner / 2, corner / 2);
    return path;
}

QPainterPath CirclePath(double radius) {
    QPainterPath path;
    path.addEllipse(QPointF(0, 0), radius, radius);
    return path;
}

QBrush DiagonalHatch(const QColor& line, const QColor& background, int spacing) {
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    tile.fill(background);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x - y + 8) % spacing == 0) tile.setPixelColor(x, y, line);
    return QBrush(tile);
}

QBrush LightHatch(const QColor& line) {
    return DiagonalHatch(line, QColor(0xF0, 0xF0, 0xF0), 4);
}

} // namespace OldClock
