#pragma once
// What both schedule controls share: the clock face or linear band background (drawn only
// on Rebuild), the current-time hand, the sun and moon of automatic mode, the paint
// pipeline and the mouse handling. The two variants add their model and drawn items.

#include "core/schedule/Clock.h"
#include "ui/clock/NorvaneBGE.h"
#include "ui/clock/NorvaneBuffer.h"

#include <QDate>
#include <QImage>
#include <QPolygonF>
#include <QWidget>

#include <functional>
#include <memory>

namespace OldClock {

// Sizes of one view for a control of w x h pixels.
struct FaceGeometry {
    float R = 0; // face diameter (clock) or width (band)
    float ShadowOffset = 0;
    QPointF Origin;
    float PixelsPerMinute = 0;
    float PowerSpan = 0;
    float InnerRadius = 0;
    float TimeRing = 0;
    float OuterRing = 0;
    float FontSize = 0;   // hour numbers
    float HourRadius = 0; // clock face: radius of the hour numbers' centres

    static FaceGeometry For(int w, int h, int viewMode, float previousPixelsPerMinute = 0);
};

class DiagramControl : public QWidget {
    Q_OBJECT
  public:
    // fillParent: follow the parent's size, as a control aligned to its client area.
    DiagramControl(QWidget* parent, int viewMode, int labelFontPx, bool fillParent);
    ~DiagramControl() override;

    // Place (degrees, east and north positive), time zone and the two sun zenith angles;
    // computes the year's sunrise and sunset ranges and today's.
    void SetLocation(double latitude, double longitude, int timeZoneHours, double firstZenith,
                     double secondZenith);
    virtual void SetAutoMode(bool on) = 0;
    bool GetAutoMode() const { return root_->AutoMode; }
    // Minutes after midnight, kept within 0..1439.
    void SetCurrentTime(int minutes);
    int CurrentTime() const { return currentTime_; }
    // 0 clock face, 1 linear band.
    void SetViewMode(int mode);
    int ViewMode() const { return root_->ViewMode; }
    // Zones of lower power are hatched; the caller repaints (Invalidate).
    void SetPowerThreshold(int percent) { root_->PowerThreshold = percent; }
    int PowerThreshold() const { return root_->PowerThreshold; }
    // Background, 0x00BBGGRR; the caller rebuilds.
    void SetColor(uint32_t bgr) { color_ = bgr; }
    uint32_t Color() const { return color_; }

    virtual void Rebuild();
    virtual void DrawOverlay();
    virtual void BuildHand();
    void Invalidate() { update(); }

    // Composes one frame into the front buffer (what a paint shows).
    void RenderFrame();
    const QImage& Picture() const { return front_.Image(); }
    const QImage& Background() const { return back_.Image(); }
    const FaceGeometry& Geometry() const { return geometry_; }
    const SunYear& SunTimes() const { return sun_; }
    NorvaneItemsBase& Root() const { return *root_; }
    // Where "today" comes from (the local date by default).
    void SetDateSource(std::function<QDate()> source) { dateSource_ = std::move(source); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Set once by the variant's constructor.
    void SetRoot(std::unique_ptr<NorvaneItemsBase> root) { root_ = std::move(root); }
    NorvaneBuffer& Front() { return front_; }

    virtual void DrawItemsBeforeOverlay() = 0;
    virtual void DrawItemsAfterOverlay() = 0;
    virtual int DiagramStep() const = 0;
    virtual void UpdateDiagram() = 0;
    // Tells the owner that the point of this handle changed.
    virtual void RaiseChange(NorvaneBGE* handle) = 0;

  private:
    void DrawFaceBackground(QPainter& p);
    void DrawBandBackground(QPainter& p);
    void DrawRangeArc(QPainter& p, float from, float to);
    void DrawRangeBand(QPainter& p, float from, float to);
    void DrawSunLine(QPainter& p, float minutes, const QImage& picture);
    void LoadPictures(qreal dpr);

    NorvaneBuffer front_;
    NorvaneBuffer back_;
    std::unique_ptr<NorvaneItemsBase> root_;
    FaceGeometry geometry_;
    int currentTime_ = 0;
    double latitude_ = 0;
    double longitude_ = 0;
    int timeZone_ = 0;
    double firstZenith_ = 90.8333;
    double secondZenith_ = 90.8333;
    SunYear sun_;
    uint32_t color_ = 0;
    bool dragging_ = false;
    QImage sunPicture_;
    QImage moonPicture_;
    qreal pictureDpr_ = 1.0;
    QPolygonF hand_;
    QPolygonF handShadow_;
    QPainterPath handInlay_;
    std::function<QDate()> dateSource_;
};

} // namespace OldClock
