/*
 * Draws a drum-style number display into an off-screen image and copies that image on each paint.
 * The constructor clamps the digit and decimal counts and composes the picture once. SetValue and
 * SetColor recompose through Redraw, which lays out the frame, the case, one drum per digit and
 * the digits taken from Digits, then requests a paint. paintEvent only copies buffer_, so any
 * change to the look must go through Redraw.
 */
#include "ui/widgets/DrumCounter.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace OldClock {

namespace {

// GDI+-style arc (clockwise degrees from the x axis) in Qt's counter-clockwise 1/16 degrees.
void Arc(QPainter& p, const QPen& pen, int x, int y, int w, int h, int start, int sweep) {
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Qt counts angles counter-clockwise in sixteenths of a degree, so both angles are negated and
    // scaled by 16. Example: start 180, sweep 90 becomes -2880, -1440, which is the top-left
    // quarter.
    p.drawArc(QRectF(x, y, w, h), -start * 16, -sweep * 16);
}

void Line(QPainter& p, const QPen& pen, int x1, int y1, int x2, int y2) {
    p.setPen(pen);
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

QBrush Gloss(int y1, QColor c1, int y2, QColor c2) {
    QLinearGradient g(0, y1, 0, y2);
    g.setColorAt(0, c1);
    g.setColorAt(1, c2);
    g.setSpread(QGradient::RepeatSpread); // tiled, as the case gradient repeats below y2
    return QBrush(g);
}

QFont DigitFont() {
    QFont f(QStringLiteral("Calibri"));
    f.setPixelSize(19);
    f.setBold(true);
    return f;
}

} // namespace

// decimals_ is clamped against the already clamped digits_; this relies on digits_ being declared
// first. Example: (owner, 0, 5, v) gives 1 digit and 1 decimal.
DrumCounter::DrumCounter(QWidget* owner, int digitCount, int decimals, double value)
    : QWidget(owner), digits_(digitCount < 1 ? 1 : digitCount),
      decimals_(decimals < 0 ? 0 : (decimals > digits_ ? digits_ : decimals)),
      value_(static_cast<float>(value)) {
    // The opaque image covers the whole fixed-size widget, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    Redraw();
}

void DrumCounter::SetValue(double value) {
    const float v = static_cast<float>(value);
    // The comparison is made after narrowing to float. Doubles that differ only beyond single
    // precision cause no recompose. A NaN never equals itself, so setting NaN always recomposes.
    if (v == value_) return;
    value_ = v;
    Redraw();
}

void DrumCounter::SetColor(uint32_t color) {
    // The low byte is red: 0x00FF0000 gives blue.
    color_ = QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    Redraw();
    repaint();
}

std::vector<int> DrumCounter::Digits(float value, int digitCount, int decimals) {
    std::vector<int> out(static_cast<size_t>(digitCount < 0 ? 0 : digitCount), -1);
    // NaN and infinities have no digits to show; treat them as "no value".
    if (!(value >= 0) || !std::isfinite(value)) return out;
    float v = value;
    // The value is scaled by 10^(decimals+1), one place more than shown. Example: 2.5 with 1
    // decimal becomes 250, ceil keeps 250, times 0.1 gives 25, and three drums show 0, 2, 5.
    for (int i = 0; i <= decimals; ++i)
        v *= 10.0f;
    // A huge finite value can overflow to infinity once scaled; it is shown empty as well.
    if (!std::isfinite(v)) return out;
    double n = std::trunc(std::ceil(static_cast<double>(v)) * 0.1);
    for (int i = digitCount - 1; i >= 0; --i) {
        out[static_cast<size_t>(i)] = static_cast<int>(std::fmod(n, 10.0));
        // The rightmost drum takes the lowest place. Higher places beyond the drums are dropped,
        // so 1234 on three drums shows 2, 3, 4. Unused leading places show 0, not empty.
        n = std::floor(n / 10.0);
    }
    return out;
}

void DrumCounter::Redraw() {
    const int N = digits_, F = decimals_;
    const int W = WidthFor(N), H = Height;
    // The size depends only on the digit count: 3 digits give 68 by 34.
    setFixedSize(W, H);
    // Composed at the screen's pixel density, so that it stays sharp above 100 % scaling.
    const qreal dpr = devicePixelRatioF();
    buffer_ = QImage(qRound(W * dpr), qRound(H * dpr), QImage::Format_ARGB32_Premultiplied);
    buffer_.setDevicePixelRatio(dpr);
    buffer_.fill(QColor(color_.red(), color_.green(), color_.blue(), 255));

    QPainter p(&buffer_);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen intPen(QColor(0x01, 0x01, 0x01), 1);
    const QPen casePen(QColor(0x99, 0x99, 0x99), 1);
    const QPen fracFramePen(QColor(0xED, 0x22, 0x24), 1);
    const QPen& fracPen = F > 0 ? fracFramePen : intPen;

    // Outer frame: the integer part in near-black, the fractional part in red. Half-pixel
    // offset keeps the 1-pixel lines on whole pixels.
    p.translate(0.5, 0.5);
    Arc(p, intPen, 0, 0, 12, 12, 180, 90);
    Arc(p, fracPen, W - 13, 0, 12, 12, 270, 90);
    Arc(p, fracPen, W - 13, H - 17, 12, 12, 0, 90);
    Arc(p, intPen, 0, H - 17, 12, 12, 90, 90);
    Line(p, intPen, 0, 6, 0, H - 11);
    Line(p, fracPen, W - 1, 6, W - 1, H - 11);
    if (F > 0) {
        // split ends the near-black lines just past the last integer drum. With N=4 and F=1, W is
        // 86, split is 57, and the red lines start at 86-18-5 = 63.
        const int split = 18 * (N - F) + 3;
        Line(p, intPen, 6, 0, split, 0);
        Line(p, intPen, 6, H - 5, split, H - 5);
        Line(p, fracFramePen, W - 18 * F - 5, 0, W - 7, 0);
        Line(p, fracFramePen, W - 18 * F - 5, H - 5, W - 7, H - 5);
    } else {
        Line(p, intPen, 6, 0, W - 7, 0);
        Line(p, intPen, 6, H - 5, W - 7, H - 5);
    }

    // Undoes the half-pixel shift so that the filled case and drums sit on whole pixels.
    p.translate(-0.5, -0.5);

    // Case.
    QPainterPath path;
    const QRectF corners[4] = {QRectF(2, 2, 10, 10), QRectF(W - 13, 2, 10, 10),
                               QRectF(W - 13, H - 17, 10, 10), QRectF(2, H - 17, 10, 10)};
    const int starts[4] = {180, 270, 0, 90};
    // Starts the path on the first arc, so no stray line runs from the origin; each arcTo then
    // adds the straight edge to the next corner.
    path.arcMoveTo(corners[0], -starts[0]);
    for (int i = 0; i < 4; ++i)
        path.arcTo(corners[i], -starts[i], -90);
    path.closeSubpath();
    p.setPen(casePen);
    p.setBrush(Gloss(4, QColor(0x33, 0x33, 0x33), 26, QColor(0x4E, 0x4E, 0x4E)));
    p.drawPath(path);

    // Drums: a face and two tabs on its right, with gloss on the upper parts.
    p.setPen(Qt::NoPen);
    const QBrush intDrum(QColor(0x1A, 0x1A, 0x1A));
    const QBrush fracDrum(QColor(0xED, 0x22, 0x24));
    const QBrush faceGloss = Gloss(4, QColor(255, 255, 255, 0x66), 13, QColor(255, 255, 255, 0x0D));
    const QBrush upperTab = Gloss(6, QColor(255, 255, 255, 0x66), 11, QColor(255, 255, 255, 0x0D));
    const QBrush lowerTab = Gloss(16, QColor(255, 255, 255, 0x66), 22, QColor(255, 255, 255, 0x0D));
    for (int i = 0; i < N; ++i) {
        const int dx = 18 * i;
        // The last F drums are red: with N=4 and F=1, drum 3 is red.
        const QBrush& b = i < N - F ? intDrum : fracDrum;
        p.fillRect(QRect(8 + dx, 4, 12, 21), b);
        p.fillRect(QRect(20 + dx, 7, 3, 5), b);
        p.fillRect(QRect(20 + dx, 18, 3, 5), b);
        p.fillRect(QRect(8 + dx, 4, 12, 9), faceGloss);
        p.fillRect(QRect(20 + dx, 7, 3, 3), upperTab);
        p.fillRect(QRect(20 + dx, 18, 3, 3), lowerTab);
    }

    p.setFont(DigitFont());
    const std::vector<int> digits = Digits(value_, N, F);
    p.setPen(Qt::white);
    for (int i = 0; i < N; ++i) {
        // digits runs from the left while i counts from the right. i=0 takes the last digit and
        // draws it at 18*N-11, over the rightmost drum.
        const int d = digits[static_cast<size_t>(N - 1 - i)];
        if (d < 0) continue;
        p.drawText(QRectF(18 * (N - i) - 11, 3, 18, 24), Qt::AlignLeft | Qt::AlignTop,
                   QString::number(d));
    }
    if (F > 0) {
        p.setPen(QColor(0xED, 0x22, 0x24));
        // Its tail ends with the drums' lower edge, inside the case.
        p.drawText(QRectF(18 * (N - F) + 1, 0, 12, 27), Qt::AlignLeft | Qt::AlignBottom,
                   QStringLiteral(","));
    }
    p.end();
    // The counter rises on every compose, including the one SetColor forces for an unchanged
    // value.
    ++redraws_;
    update();
}

void DrumCounter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The image carries its device pixel ratio, so Qt draws it back at logical size.
    p.drawImage(0, 0, buffer_);
}

} // namespace OldClock
