#pragma once
// Off-screen picture a schedule control composes into, with the pens, brushes and fonts
// that its drawn items share. Resources are made once and looked up by index, so that a
// paint only fills and strokes.

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <memory>
#include <vector>

namespace OldClock {

class ClockCanvas {
  public:
    ClockCanvas(int width, int height, qreal devicePixelRatio = 1.0);
    ~ClockCanvas();
    ClockCanvas(const ClockCanvas&) = delete;
    ClockCanvas& operator=(const ClockCanvas&) = delete;

    // A new picture of that size in logical pixels (at least 1 x 1); the pools stay.
    void Resize(int width, int height, qreal devicePixelRatio = 1.0);

    QPainter& Painter() { return *painter_; }
    const QImage& Image() const { return image_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    int AddPen(const QPen& pen);
    int AddBrush(const QBrush& brush);
    int AddFont(const QFont& font);
    void SetFont(int index, const QFont& font);
    // An index outside the pool gives a plain default resource rather than a crash.
    const QPen& Pen(int index) const;
    const QBrush& Brush(int index) const;
    const QFont& Font(int index) const;
    int PenCount() const { return static_cast<int>(pens_.size()); }
    int BrushCount() const { return static_cast<int>(brushes_.size()); }
    int FontCount() const { return static_cast<int>(fonts_.size()); }

    float ShadowOffset = 0;

  private:
    QImage image_;
    std::unique_ptr<QPainter> painter_;
    int width_ = 0;
    int height_ = 0;
    std::vector<QPen> pens_;
    std::vector<QBrush> brushes_;
    std::vector<QFont> fonts_;
    QPen fallbackPen_;
    QBrush fallbackBrush_;
    QFont fallbackFont_;
};

// 0x00BBGGRR as the schedule stores colours, made opaque.
QColor ColorFromBgr(uint32_t bgr);
// 0xAARRGGBB.
QColor ColorFromArgb(uint32_t argb);

} // namespace OldClock
