#pragma once
// What both schedule controls share: the clock face or linear band background (drawn only
// on Rebuild), the current-time hand, the sun and moon of automatic mode, the paint
// pipeline and the mouse handling. The two variants add their model and drawn items.

#include "core/schedule/OldSchedule.h"
#include "ui/clock/ClockCanvas.h"
#include "ui/clock/DrawnItem.h"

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

class ClockWidgetBase : public QWidget {
    Q_OBJECT
  public:
    // fillParent: follow the parent's size, as a control aligned to its client area.
    ClockWidgetBase(QWidget* parent, int viewMode, int labelFontPx, bool fillParent);
    ~ClockWidgetBase() override;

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
    ItemListBase& Root() const { return *root_; }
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
    void SetRoot(std::unique_ptr<ItemListBase> root) { root_ = std::move(root); }
    ClockCanvas& Front() { return front_; }

    virtual void DrawItemsBeforeOverlay() = 0;
    virtual void DrawItemsAfterOverlay() = 0;
    virtual int DiagramStep() const = 0;
    virtual void UpdateDiagram() = 0;
    // Tells the owner that the point of this handle changed.
    virtual void RaiseChange(DrawnItem* handle) = 0;

  private:
    void DrawFaceBackground(QPainter& p);
    void DrawBandBackground(QPainter& p);
    void DrawRangeArc(QPainter& p, float from, float to);
    void DrawRangeBand(QPainter& p, float from, float to);
    void DrawSunLine(QPainter& p, float minutes, const QImage& picture);
    void LoadPictures(qreal dpr);

    ClockCanvas front_;
    ClockCanvas back_;
    std::unique_ptr<ItemListBase> root_;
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

// The model side of a variant's control: one drawn item per point of the attached
// diagram, and a change report per point. K as for the drawn items.
template <class K> class ClockWidgetOf : public ClockWidgetBase {
  public:
    // Receives the point that changed.
    using TimePowerChange = std::function<void(typename K::Point*)>;

    // The diagram is not owned; it must outlive the control or be detached first.
    void SetDiagram(typename K::Diagram* diagram) {
        Detaching();
        diagram_ = diagram;
        items_->Clear();
        if (diagram_) {
            for (int i = 0; i < diagram_->Count(); ++i) {
                typename K::Point* p = diagram_->Item(i);
                items_->Add(std::make_unique<typename K::Item>(items_, p));
                Report(p);
            }
        }
        SetAutoMode(GetAutoMode());
        update();
    }
    typename K::Diagram* Diagram() const { return diagram_; }
    // Also reports every point once when a diagram is attached.
    void SetOnTimePowerChange(TimePowerChange handler) {
        onTimePowerChange_ = std::move(handler);
        if (diagram_ && onTimePowerChange_)
            for (int i = 0; i < diagram_->Count(); ++i)
                onTimePowerChange_(diagram_->Item(i));
    }

    typename K::Items& Items() const { return *items_; }

  protected:
    // The derived constructor attaches the diagram (SetDiagram).
    ClockWidgetOf(QWidget* parent, int viewMode, bool fillParent)
        : ClockWidgetBase(parent, viewMode, K::LabelFontPx, fillParent) {
        auto root = std::make_unique<typename K::Items>(&Front(), viewMode == 1 ? 1 : 0);
        items_ = root.get();
        SetRoot(std::move(root));
    }

    // The diagram attached so far (if any) is about to be replaced.
    virtual void Detaching() {}
    void Report(typename K::Point* p) {
        if (onTimePowerChange_) onTimePowerChange_(p);
    }

    void DrawItemsBeforeOverlay() override { items_->Draw(K::BeforeOverlay); }
    void DrawItemsAfterOverlay() override { items_->Draw(K::AfterOverlay); }
    int DiagramStep() const override { return diagram_ ? diagram_->Step() : 1; }
    void UpdateDiagram() override {
        if (diagram_) diagram_->UpdateItems();
    }
    void RaiseChange(DrawnItem* handle) override {
        if (auto* point = dynamic_cast<typename K::DragPoint*>(handle)) Report(point->Point());
    }

    typename K::Diagram* diagram_ = nullptr;
    typename K::Items* items_; // owned by the base as its root

  private:
    TimePowerChange onTimePowerChange_;
};

} // namespace OldClock
