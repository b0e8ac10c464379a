/*
 * Keeps one ARGB image with a QPainter open on it for the canvas's whole life, plus pools of pens,
 * brushes and fonts addressed by the index Add* returned. Resize replaces the image and the
 * painter but keeps the pools.
 */
#include "ui/clock/ClockCanvas.h"

#include <algorithm>

namespace OldClock {

ClockCanvas::ClockCanvas(int width, int height, qreal devicePixelRatio) {
    Resize(width, height, devicePixelRatio);
}

ClockCanvas::~ClockCanvas() {
    // The painter must let go of the picture before the picture goes.
    painter_.reset();
}

void ClockCanvas::Resize(int width, int height, qreal devicePixelRatio) {
    // The painter is closed before the image it paints on is replaced.
    painter_.reset();
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    // A zero or negative ratio counts as 1. The image is sized in device pixels, so 101 logical px
    // at 1.25 rounds to 126.
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    image_ =
        QImage(qRound(width_ * dpr), qRound(height_ * dpr), QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(dpr);
    image_.fill(Qt::transparent);
    painter_ = std::make_unique<QPainter>(&image_);
    painter_->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                             QPainter::TextAntialiasing);
}

int ClockCanvas::AddPen(const QPen& pen) {
    pens_.push_back(pen);
    // Indices count up from 0 and the pools never shrink, so an index once returned stays valid.
    return PenCount() - 1;
}

int ClockCanvas::AddBrush(const QBrush& brush) {
    brushes_.push_back(brush);
    return BrushCount() - 1;
}

int ClockCanvas::AddFont(const QFont& font) {
    fonts_.push_back(font);
    return FontCount() - 1;
}

void ClockCanvas::SetFont(int index, const QFont& font) {
    // An index outside the pool is ignored.
    if (index >= 0 && index < FontCount()) fonts_[static_cast<size_t>(index)] = font;
}

const QPen& ClockCanvas::Pen(int index) const {
    return index >= 0 && index < PenCount() ? pens_[static_cast<size_t>(index)] : fallbackPen_;
}

const QBrush& ClockCanvas::Brush(int index) const {
    return index >= 0 && index < BrushCount() ? brushes_[static_cast<size_t>(index)]
                                              : fallbackBrush_;
}

const QFont& ClockCanvas::Font(int index) const {
    return index >= 0 && index < FontCount() ? fonts_[static_cast<size_t>(index)] : fallbackFont_;
}

QColor ColorFromBgr(uint32_t bgr) {
    // The low byte is red: 0x000080FF gives red 255, green 128, blue 0; the top byte is ignored.
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

QColor ColorFromArgb(uint32_t argb) {
    // Alpha comes from the top byte, so 0x80FF0000 is red at alpha 128.
    return QColor(static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                  static_cast<int>(argb & 0xFF), static_cast<int>(argb >> 24));
}

} // namespace OldClock
