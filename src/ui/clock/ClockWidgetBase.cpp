/*
 * Draws the shared 24-hour schedule control, either as a clock face or as a linear band. Rebuild
 * works from the widget size: it computes a FaceGeometry, copies its values into the root item
 * list, paints the static background once into back_, lays out the items and rebuilds the hand
 * polygons. Each paint builds a new frame in front_ in a fixed order: the background copy, the
 * hand shadow, the variant's first item pass, the overlay (sun lines and hand), then the second
 * item pass. That frame is then copied to the window. Moving the mouse with no button held only
 * tracks the hot handle; with a button held, the hot handle is dragged and every point that
 * changed is reported.
 */
#include "ui/clock/ClockWidgetBase.h"

#include "ui/clock/OldClockItems.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <numbers>

// The artwork lives in a static library: its resources have to be pulled in by name.
static void LoadClockArt() {
    // Qt does not allow Q_INIT_RESOURCE inside a namespace, so this wrapper sits at global scope.
    Q_INIT_RESOURCE(ClockArt);
}

namespace OldClock {

namespace {

constexpr double kPi = std::numbers::pi;

// Rendered for the screen's pixel density; drawn at its natural size in logical pixels.
QImage LoadPicture(const QString& resource, qreal dpr) {
    // The image is defaultSize × dpr device pixels with its pixel ratio set to dpr, so
    // deviceIndependentSize() returns defaultSize again. Rendering into the logical rect then
    // fills the whole image at full density.
    QSvgRenderer svg(resource);
    if (!svg.isValid()) return {}; // a missing picture leaves the sun or moon undrawn
    QImage image(svg.defaultSize() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(QPointF(0, 0), QSizeF(svg.defaultSize())));
    return image;
}

// Two strokes of length 5 from `tip`, 45 degrees either side of the way back from `dir`.
void ArrowHead(QPainter& p, QPointF tip, QPointF dir) {
    for (double side : {-1.0, 1.0}) {
        // The stroke direction is dir turned by ±45° and then negated, so the two strokes trail
        // behind the tip. For dir (1,0) with side +1, c = s ≈ 0.707, back = (−0.707, −0.707), and
        // the stroke ends about 3.5 px left of and above the tip.
        const double c = std::cos(side * kPi / 4), s = std::sin(side * kPi / 4);
        const QPointF back(-(dir.x() * c - dir.y() * s), -(dir.x() * s + dir.y() * c));
        p.drawLine(tip, tip + 5 * back);
    }
}

QFont ArialPx(float px, bool bold) {
    QFont f(QStringLiteral("Arial"));
    // Rounds to whole pixels and never goes below 1: a size of 0.4 would round to 0 and is raised
    // to 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
    f.setBold(bold);
    return f;
}

// These are indices into back_'s pools. They count in the order the constructor calls AddPen,
// AddBrush and AddFont, so the two must stay in step.
enum BackPen { BackPenDots, BackPenTicks };
enum BackBrush { BackBrushNumbers, BackBrushArrows };
enum BackFont { BackFontBold, BackFontRegular };

} // namespace

// The clock view scales everything from the radius R/2 of the smaller side. For 400×300: R = 300,
// PowerSpan ≈ 68.2, InnerRadius = 15, TimeRing = 125, OuterRing ≈ 142.9, HourRadius ≈ 111.1,
// ShadowOffset = 1.5. For the band, W = 1500 gives PixelsPerMinute = 1 and origin x = 85, so
// minute 0 sits 60 minutes to the right of x = 25 and leaves room for the hour before midnight.
FaceGeometry FaceGeometry::For(int w, int h, int viewMode, float previousPixelsPerMinute) {
    FaceGeometry g;
    const float W = float(std::max(1, w));
    const float H = float(std::max(1, h));
    // Only the band sets PixelsPerMinute, so the clock view carries the band's last value forward.
    g.PixelsPerMinute = previousPixelsPerMinute;
    if (viewMode == 0) {
        g.R = std::min(W, H);
        g.ShadowOffset = std::min(g.R * 0.005f, 3.0f);
        g.Origin = QPointF(W / 2, H / 2);
        g.PowerSpan = g.R / 2 / 2.2f;
        g.InnerRadius = g.R / 2 * 0.1f;
        g.TimeRing = g.R / 2 / 1.2f;
        g.OuterRing = g.R / 2 / 1.05f;
        g.FontSize = g.R / 2 / 14;
        g.HourRadius = g.R / 2 / 1.35f;
    } else {
        g.R = W;
        // Integer division gives steps of 300 px: w = 700 gives 2, and any width of 900 or more
        // gives the cap of 3.
        g.ShadowOffset = float(std::min(std::max(1, w) / 300, 3));
        g.PixelsPerMinute = (W - 60) / 1440;
        g.Origin = QPointF(25 + 60 * g.PixelsPerMinute, std::max(1, h) / 2 + W / 4 - 30);
        g.PowerSpan = W / 2 - 60;
        g.InnerRadius = 0;
        g.TimeRing = W / 2 - 40;
        g.OuterRing = W / 2 - 20;
        g.FontSize = std::min(W * 0.02f, 18.0f);
    }
    return g;
}

ClockWidgetBase::ClockWidgetBase(QWidget* parent, int viewMode, int labelFontPx, bool fillParent)
    : QWidget(parent), front_(40, 400), back_(40, 400) {
    LoadClockArt();
    LoadPictures(1.0);
    // root_ is still empty here, because SetRoot runs in the variant's constructor. This is why
    // the view mode comes from the argument.
    geometry_ = FaceGeometry::For(40, 400, viewMode);

    back_.AddFont(ArialPx(15, true));
    back_.AddFont(ArialPx(12, false));
    back_.AddPen(QPen(QColor(0xC8, 0xC8, 0xC8), 1));
    back_.AddPen(QPen(Qt::black, 1));
    back_.AddBrush(QColor(0x4D, 0x4D, 0x4D));
    back_.AddBrush(Qt::black);

    // Adding order defines the indices: pens in FrontPen order (PenHeavy … PenInlay), brushes in
    // FrontBrush order (BrushLabelDark … BrushInlay), seven of each. Inserting an entry shifts
    // every later index.
    front_.AddFont(ArialPx(float(labelFontPx), true));
    front_.AddPen(QPen(Qt::black, 2));
    front_.AddPen(QPen(QColor(0x4D, 0x4D, 0x4D), 1));
    front_.AddPen(QPen(QColor(0x64, 0x64, 0x64), 2));
    QPen dashed(Qt::black, 1);
    dashed.setDashPattern({6, 3});
    front_.AddPen(dashed);
    front_.AddPen(QPen(Qt::black, 1));
    front_.AddPen(QPen(QColor(0xF0, 0xF0, 0xF0), 1));
    front_.AddPen(QPen(QColor(0x50, 0x50, 0x50), 1));
    front_.AddBrush(QColor(0x4D, 0x4D, 0x4D));
    front_.AddBrush(ColorFromArgb(0x64646400));
    front_.AddBrush(Qt::white);
    front_.AddBrush(QColor(0xC8, 0xC8, 0xC8));
    front_.AddBrush(QBrush(QColor(0x64, 0x64, 0x64), Qt::FDiagPattern));
    front_.AddBrush(Qt::black);
    front_.AddBrush(QColor(0xDC, 0xDC, 0xDC));

    setAttribute(Qt::WA_OpaquePaintEvent); // every pixel comes from the front buffer
    setMouseTracking(true);                // hover outlines need moves without a button
    if (fillParent && parent) {
        parent->installEventFilter(this);
        // From now on the filter keeps the control the same size as its parent whenever the parent
        // is resized.
        setGeometry(parent->rect());
    }
}

ClockWidgetBase::~ClockWidgetBase() = default;

void ClockWidgetBase::LoadPictures(qreal dpr) {
    sunPicture_ = LoadPicture(QStringLiteral(":/clock/PNG_SUN"), dpr);
    moonPicture_ = LoadPicture(QStringLiteral(":/clock/PNG_MOON"), dpr);
    pictureDpr_ = dpr;
}

bool ClockWidgetBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is passed on rather than consumed, so the parent still handles it.
    return QWidget::eventFilter(watched, event);
}

void ClockWidgetBase::SetLocation(double latitude, double longitude, int timeZoneHours,
                                  double firstZenith, double secondZenith) {
    latitude_ = latitude;
    longitude_ = longitude;
    timeZone_ = timeZoneHours;
    firstZenith_ = firstZenith;
    secondZenith_ = secondZenith;
    // A date source set by the owner takes the place of the local date.
    const QDate today = dateSource_ ? dateSource_() : QDate::currentDate();
    sun_ = CalcSunYear(latitude, longitude, timeZoneHours, firstZenith, secondZenith, today.day(),
                       today.month(), today.year(), sun_);
    // Rebuild first, so the range arcs use the new sun_. SetAutoMode then reapplies the current
    // mode with today's new times, and UpdateDiagram lets the diagram recompute.
    Rebuild();
    SetAutoMode(GetAutoMode());
    UpdateDiagram();
}

void ClockWidgetBase::SetCurrentTime(int minutes) {
    // For example, 1500 becomes 1439. An unchanged time returns without a rebuild.
    minutes = std::clamp(minutes, 0, 1439);
    if (minutes == currentTime_) return;
    currentTime_ = minutes;
    // The hand polygons are built only in Rebuild (BuildHand), so a new time needs a full rebuild.
    Rebuild();
    update();
}

void ClockWidgetBase::SetViewMode(int mode) {
    // Any value other than 1 selects the clock face.
    root_->ViewMode = mode == 1 ? 1 : 0;
    Rebuild();
}

void ClockWidgetBase::resizeEvent(QResizeEvent*) {
    Rebuild();
}

// ---- Background -----------------------------------------------------------------------

void ClockWidgetBase::Rebuild() {
    const int w = width(), h = height();
    const qreal dpr = devicePixelRatioF();
    // The sun and moon images are rendered again only when the screen density changes.
    if (dpr != pictureDpr_) LoadPictures(dpr);
    front_.Resize(w, h, dpr);
    back_.Resize(w, h, dpr);
    geometry_ = FaceGeometry::For(w, h, root_->ViewMode, geometry_.PixelsPerMinute);
    front_.ShadowOffset = geometry_.ShadowOffset;
    back_.ShadowOffset = geometry_.ShadowOffset;
    // Items place themselves from these copies, so they must be set before root_->Layout below.
    root_->Origin = geometry_.Origin;
    root_->PixelsPerMinute = geometry_.PixelsPerMinute;
    root_->PowerSpan = geometry_.PowerSpan;
    root_->InnerRadius = geometry_.InnerRadius;
    root_->TimeRing = geometry_.TimeRing;

    back_.SetFont(BackFontBold, ArialPx(geometry_.FontSize, true));
    back_.SetFont(BackFontRegular, ArialPx(geometry_.FontSize * 0.9f, false));
    QPainter& p = back_.Painter();
    // Source mode replaces pixels, alpha included, so nothing of the previous background blends
    // through.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRectF(0, 0, w, h), ColorFromBgr(color_));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (root_->ViewMode == 0)
        DrawFaceBackground(p);
    else
        DrawBandBackground(p);

    // Layout runs after the geometry is copied, and BuildHand after Layout. The band hand uses
    // root_->XOf and BaseLine.
    root_->Layout();
    BuildHand();
    update();
}

// A minute is 0.25°. Qt angles run counter-clockwise from 3 o'clock, so −(deg − 90) puts minute 0
// at the top, and a negative sweep runs clockwise. Minute 360 gives Qt angle 0, the 3 o'clock
// point. The pen comes from the front pool even though the arc is drawn on the background.
void ClockWidgetBase::DrawRangeArc(QPainter& p, float from, float to) {
    const FaceGeometry& g = geometry_;
    double sweep = (to - from) * 0.25;
    // A range that crosses midnight wraps: from 1400 to 40 gives −340°, plus 360 makes a sweep of
    // 20°.
    if (sweep < 0) sweep += 360;
    const QRectF box(g.Origin.x() - g.OuterRing, g.Origin.y() - g.OuterRing, 2 * g.OuterRing,
                     2 * g.OuterRing);
    QPainterPath arc;
    arc.arcMoveTo(box, -(from * 0.25 - 90));
    arc.arcTo(box, -(from * 0.25 - 90), -sweep);
    p.strokePath(arc, front_.Pen(PenRange));
    p.setPen(front_.Pen(PenRange));
    // Arrowheads point into the range: clockwise at its earliest end, back at its latest.
    for (auto [minutes, sign] : {std::pair{double(from), 1.0}, std::pair{double(to), -1.0}}) {
        const double a = ItemListBase::Angle(minutes);
        const QPointF tip = root_->OnClock(g.OuterRing, minutes);
        // (−sin a, cos a) is the tangent along increasing a, which is clockwise on a y-down
        // screen. The sign −1 reverses it at the latest end, so both heads point into the range.
        ArrowHead(p, tip, QPointF(-std::sin(a), std::cos(a)) * sign);
    }
}

void ClockWidgetBase::DrawFaceBackground(QPainter& p) {
    const FaceGeometry& g = geometry_;
    const float half = g.R / 2;
    if (root_->AutoMode) {
        DrawRangeArc(p, sun_.EarliestSunrise, sun_.LatestSunrise);
        DrawRangeArc(p, sun_.EarliestSunset, sun_.LatestSunset);
    }
    // Step 15 gives 96 marks. A step that does not divide 1440, such as 7, gives 205 marks with a
    // shorter last gap.
    const int step = std::clamp(DiagramStep(), 1, 1440);
    const int marks = 1440 / step;
    p.setPen(back_.Pen(BackPenDots));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < marks; ++i) {
        const double a = i * 2 * kPi / marks;
        // The dots are evenly spaced from 3 o'clock by their own angle and do not go through
        // Angle.
        const QPointF at = g.Origin + g.TimeRing * QPointF(std::cos(a), std::sin(a));
        p.drawEllipse(QRectF(at.x() - 1, at.y() - 1, 2, 2));
    }
    float inner = half / 1.65f;
    // Tick lengths by step within the hour, with half = 150 and step 15: the outer end is at 100,
    // hours reach in to about 90.9, positions 1 and 3 to about 98.7, and position 2 to 93.75.
    // Where i%4 == 0 is not a full hour, the previous inner value carries over.
    for (int i = 0; i < marks; ++i) {
        const int m = i * step;
        const double a = ItemListBase::Angle(m);
        const QPointF u(std::cos(a), std::sin(a));
        if (m % 60 == 0) {
            inner = half / 1.65f;
            const int hour = m / 60;
            // Every third hour number is bold.
            p.setFont(back_.Font(hour % 3 == 0 ? BackFontBold : BackFontRegular));
            // The text colour is taken from a brush entry, because drawText uses the pen.
            p.setPen(back_.Brush(BackBrushNumbers).color());
            const QPointF c = g.Origin + g.HourRadius * u;
            p.drawText(QRectF(c.x() - 25, c.y() - 25, 50, 50), Qt::AlignCenter,
                       QString::number(hour));
        } else if (i % 4 == 1 || i % 4 == 3) {
            inner = half / 1.52f;
        } else if (i % 4 == 2) {
            inner = half / 1.6f;
        }
        p.setPen(back_.Pen(BackPenTicks));
        p.drawLine(g.Origin + (half / 1.5f) * u, g.Origin + inner * u);
    }
}

void ClockWidgetBase::DrawRangeBand(QPainter& p, float from, float to) {
    const float y = root_->BaseLine() - geometry_.OuterRing;
    float length = to - from;
    // Ranges that cross midnight wrap the same way as on the face, for example 1400 to 40 gives a
    // length of 80.
    if (length < 0) length += 1440;
    p.setPen(front_.Pen(PenRange));
    for (auto [a, b] : BandPieces(from, from + length)) {
        p.drawLine(QPointF(root_->XOf(a), y), QPointF(root_->XOf(b), y));
    }
    // Arrowheads at the true ends, on every copy of them that the band shows.
    for (double shift : {0.0, -1440.0, 1440.0}) {
        const double start = from + shift, end = from + length + shift;
        if (start >= -60 && start <= 1440) ArrowHead(p, {root_->XOf(start), y}, {1, 0});
        if (end >= -60 && end <= 1440) ArrowHead(p, {root_->XOf(end), y}, {-1, 0});
    }
}

void ClockWidgetBase::DrawBandBackground(QPainter& p) {
    const FaceGeometry& g = geometry_;
    const float W = float(width());
    const float half = W / 2;
    const float base = root_->BaseLine();
    if (root_->AutoMode) {
        DrawRangeBand(p, sun_.EarliestSunrise, sun_.LatestSunrise);
        DrawRangeBand(p, sun_.EarliestSunset, sun_.LatestSunset);
    }
    const int step = std::clamp(DiagramStep(), 1, 1440);
    const int perHour = std::max(1, 60 / step);
    // Starting at −60/step also draws the hour before midnight. With step 15, i runs from −4 to
    // 95.
    for (int i = -60 / step; i < 1440 / step; ++i) {
        const int m = i * step;
        const float x = root_->XOf(m);
        p.setPen(back_.Pen(BackPenDots));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(x - 0.5, base - g.TimeRing - 0.5, 1, 1));
        const bool fullHour = m % 60 == 0;
        // C++ % keeps the sign of a negative i, so abs maps i = −3 to phase 3.
        const int phase = std::abs(i % perHour);
        float tick = 0;
        if (fullHour)
            tick = half * 0.025f;
        else if (phase == 1 || phase == 3)
            tick = half * 0.0125f;
        else if (phase == 2)
            tick = half / 60;
        p.setPen(back_.Pen(BackPenTicks));
        if (tick > 0) p.drawLine(QPointF(x, base), QPointF(x, base + tick));
        if (fullHour) {
            // Minute −60 is labelled 23.
            const int hour = (m < 0 ? m + 1440 : m) / 60;
            p.setFont(back_.Font(hour % 3 == 0 ? BackFontBold : BackFontRegular));
            p.setPen(back_.Brush(BackBrushNumbers).color());
            p.drawText(QRectF(x - 25, base + tick, 50, 50), Qt::AlignHCenter | Qt::AlignTop,
                       QString::number(hour));
        }
    }
    const float ox = float(g.Origin.x());
    p.setPen(back_.Pen(BackPenTicks));
    // The vertical power axis at minute 0 and the horizontal time axis, each drawn with a filled
    // head 10 px long.
    p.drawLine(QPointF(ox, base - half), QPointF(ox, base));
    p.drawLine(QPointF(20, base), QPointF(W - 20, base));
    p.setPen(Qt::NoPen);
    p.setBrush(back_.Brush(BackBrushArrows));
    p.drawPolygon(QPolygonF({QPointF(ox, base - half), QPointF(ox - 2, base - half + 10),
                             QPointF(ox + 2, base - half + 10)}));
    p.drawPolygon(
        QPolygonF({QPointF(W - 20, base), QPointF(W - 30, base - 2), QPointF(W - 30, base + 2)}));
}

// ---- Hand and overlay -----------------------------------------------------------------

void ClockWidgetBase::BuildHand() {
    const FaceGeometry& g = geometry_;
    const double t = currentTime_;
    hand_.clear();
    handInlay_ = QPainterPath();
    if (root_->ViewMode == 0) {
        const double half = g.R / 2;
        // Minute 0 points straight up. t = 360 gives a = 0, so the hand points right. The tip is
        // at R/3, the tail 4.5w behind the centre, with w = half × 0.025.
        const double a = t * 2 * kPi / 1440 - kPi / 2;
        const QPointF u(std::cos(a), std::sin(a));
        const QPointF v(std::cos(a + kPi / 2), std::sin(a + kPi / 2));
        const QPointF o = g.Origin;
        const double w = half * 0.025;
        hand_ << o + (g.R / 3) * u << o + (half / 1.55 - 2 * w) * u + w * v
              << o - 4.5 * w * u + w * v << o - 4.5 * w * u - w * v
              << o + (half / 1.55 - 2 * w) * u - w * v;
        // q is the unit for the inlay's width. The inlay is a pointed piece plus three bars along
        // the hand, the last one behind the centre.
        const double q = half / 90;
        auto at = [&](double r, double shift) { return o + r * u + shift * q * v; };
        handInlay_.addPolygon(
            QPolygonF({at(half / 1.6, 0), at(half / 1.7 - 2 * q, 1), at(half / 2.3, 1),
                       at(half / 2.3, -1), at(half / 1.7 - 2 * q, -1)}));
        handInlay_.closeSubpath();
        auto bar = [&](double from, double to) {
            handInlay_.addPolygon(QPolygonF({at(from, 1), at(to, 1), at(to, -1), at(from, -1)}));
            handInlay_.closeSubpath();
        };
        bar(half / 2.4, half / 4.1);
        bar(half / 4.5, half / 17);
        bar(-half / 17, -9 * q);
    } else {
        const double x = root_->XOf(t);
        const double y = root_->BaseLine();
        const double h = width() / 2.0;
        // On the band the hand is a triangle whose tip touches the baseline at the current time.
        hand_ << QPointF(x, y) << QPointF(x - h / 35, y - h * 0.05)
              << QPointF(x + h / 35, y - h * 0.05);
        handInlay_.addPolygon(QPolygonF({QPointF(x, y - h * 0.01), QPointF(x - h / 60, y - h / 23),
                                         QPointF(x + h / 60, y - h / 23)}));
        handInlay_.closeSubpath();
    }
    // The shadow is the hand moved down and right by the same offset the buffers use.
    handShadow_ = hand_.translated(g.ShadowOffset, g.ShadowOffset);
}

void ClockWidgetBase::DrawSunLine(QPainter& p, float minutes, const QImage& picture) {
    p.setPen(front_.Pen(PenOutline));
    QPointF end;
    if (root_->ViewMode == 0) {
        end = root_->OnClock(geometry_.OuterRing, minutes);
        p.drawLine(root_->Origin, end);
    } else {
        end = QPointF(root_->XOf(minutes), root_->BaseLine() - geometry_.OuterRing);
        p.drawLine(QPointF(end.x(), root_->BaseLine()), end);
    }
    if (!picture.isNull()) {
        const QSizeF size = picture.deviceIndependentSize();
        // Centred on the line's outer end at its logical size, so it stays the same on dense
        // screens.
        p.drawImage(QRectF(end.x() - size.width() / 2, end.y() - size.height() / 2, size.width(),
                           size.height()),
                    picture);
    }
}

void ClockWidgetBase::DrawOverlay() {
    QPainter& p = front_.Painter();
    if (root_->AutoMode) {
        // The sun and moon lines come first so that the hand covers them.
        DrawSunLine(p, sun_.TodaySunrise, sunPicture_);
        DrawSunLine(p, sun_.TodaySunset, moonPicture_);
    }
    p.setPen(front_.Pen(PenHand));
    p.setBrush(front_.Brush(BrushHand));
    p.drawPolygon(hand_);
    p.setPen(front_.Pen(PenInlay));
    p.setBrush(front_.Brush(BrushInlay));
    p.drawPath(handInlay_);
    // Only the face has a hub, two discs at the centre.
    if (root_->ViewMode == 0) {
        const double r = geometry_.R / 2 * 0.05;
        p.setPen(Qt::NoPen);
        p.setBrush(front_.Brush(BrushHand));
        p.drawEllipse(root_->Origin, r, r);
        p.setPen(front_.Pen(PenInlay));
        p.setBrush(front_.Brush(BrushInlay));
        p.drawEllipse(root_->Origin, r * 0.8, r * 0.8);
    }
}

// ---- Paint and mouse ------------------------------------------------------------------

void ClockWidgetBase::RenderFrame() {
    QPainter& p = front_.Painter();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Copying the background in Source mode wipes the previous frame completely.
    p.drawImage(QPointF(0, 0), back_.Image());
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(Qt::NoPen);
    p.setBrush(front_.Brush(BrushShadow));
    p.drawPolygon(handShadow_);
    // The hand shadow lies under every item, and the hand lies between the two item passes.
    DrawItemsBeforeOverlay();
    DrawOverlay();
    DrawItemsAfterOverlay();
}

void ClockWidgetBase::paintEvent(QPaintEvent*) {
    // Each paint rebuilds the whole frame, which matches WA_OpaquePaintEvent.
    RenderFrame();
    QPainter window(this);
    window.drawImage(QPointF(0, 0), front_.Image());
}

void ClockWidgetBase::mousePressEvent(QMouseEvent* event) {
    dragging_ = true;
    // A press that arrives without a move before it (touch, a fresh window) still picks
    // the handle under it.
    if (!root_->HotHandle()) {
        const QPointF at = event->position();
        // This repaints only when the hit test finds something under the press.
        if (root_->HitTest(float(at.x()), float(at.y()))) update();
    }
}

void ClockWidgetBase::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
}

void ClockWidgetBase::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    const float x = float(at.x()), y = float(at.y());
    DrawnItem* before = root_->HotHandle();
    if (!dragging_) {
        // Hover: repaint only when the hot item changes.
        if (root_->HitTest(x, y) != before) update();
        return;
    }
    if (!before) return;
    // A drag may hand the hot state to another handle. The hot handle is therefore read again
    // afterwards and compared with the one that started the drag.
    const bool changed = before->Drag(x, y);
    DrawnItem* now = root_->HotHandle();
    if (changed) {
        update();
        RaiseChange(now);
        if (now != before) RaiseChange(before); // handed over: both points changed
    } else if (now != before) {
        update();
    }
}

void ClockWidgetBase::leaveEvent(QEvent*) {
    // While dragging, the hot handle stays hot even when the pointer leaves the control.
    if (dragging_ || !root_->HotHandle()) return;
    root_->SetHot(nullptr);
    update();
}

} // namespace OldClock
