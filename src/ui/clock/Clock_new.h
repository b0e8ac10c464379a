#pragma once
// The 24-hour schedule control for the sun/night-point day of the newer settings layout.
// Same face, band, hand and mouse handling as the four-point control; zones are coloured
// by power and the sun points follow the sun (automatic mode) or the first night point.

#include "core/schedule/Clock_new.h"
#include "ui/clock/Clock_newItems.h"
#include "ui/clock/DiagramControl.h"

#include <functional>

namespace NewClock {

class TNorvaneBaseDiagram : public OldClock::DiagramControl {
    Q_OBJECT
  public:
    using TimePowerChange = std::function<void(TimeDiagramItem*)>;

    // The diagram is not owned; it must outlive the control or be detached first.
    TNorvaneBaseDiagram(QWidget* parent, TimeDiagram* diagram, int viewMode = 0,
                        bool fillParent = true);
    ~TNorvaneBaseDiagram() override;

    void SetDiagram(TimeDiagram* diagram);
    TimeDiagram* Diagram() const { return diagram_; }
    void SetOnTimePowerChange(TimePowerChange handler);
    void SetAutoMode(bool on) override;

    NorvaneItems& Items() const { return *items_; }

  protected:
    void DrawItemsBeforeOverlay() override;
    void DrawItemsAfterOverlay() override;
    int DiagramStep() const override { return diagram_ ? diagram_->Step() : 1; }
    void UpdateDiagram() override;
    void RaiseChange(NorvaneBGE* handle) override;

  private:
    TimeDiagram* diagram_ = nullptr;
    NorvaneItems* items_; // owned by the base as its root
    TimePowerChange onTimePowerChange_;
};

} // namespace NewClock
