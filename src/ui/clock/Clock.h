#pragma once
// The 24-hour schedule control for the four-point day: the day's zones as pie sectors on
// a clock face (or bars on a linear band), edited by dragging their time and power handles.

#include "core/schedule/Clock.h"
#include "ui/clock/ClockItems.h"
#include "ui/clock/DiagramControl.h"

#include <functional>

namespace OldClock {

class TNorvaneBaseDiagram : public DiagramControl {
    Q_OBJECT
  public:
    // Receives the point that changed.
    using TimePowerChange = std::function<void(TimeDiagramItem*)>;

    // The diagram is not owned; it must outlive the control or be detached first.
    TNorvaneBaseDiagram(QWidget* parent, TimeDiagram* diagram, int viewMode = 0,
                        bool fillParent = true);
    ~TNorvaneBaseDiagram() override;

    void SetDiagram(TimeDiagram* diagram);
    TimeDiagram* Diagram() const { return diagram_; }
    // Also reports every point once when a diagram is attached.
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

} // namespace OldClock
