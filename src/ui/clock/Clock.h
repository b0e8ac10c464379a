#pragma once
// The 24-hour schedule control for the four-point day: the day's zones as pie sectors on
// a clock face (or bars on a linear band), edited by dragging their time and power handles.

#include "core/schedule/Clock.h"
#include "ui/clock/ClockItems.h"
#include "ui/clock/DiagramControl.h"

namespace OldClock {

class TNorvaneBaseDiagram : public DiagramControlOf<ItemKinds> {
    Q_OBJECT
  public:
    // The diagram is not owned; it must outlive the control or be detached first.
    TNorvaneBaseDiagram(QWidget* parent, TimeDiagram* diagram, int viewMode = 0,
                        bool fillParent = true);
    ~TNorvaneBaseDiagram() override;

    void SetAutoMode(bool on) override;

  protected:
    void Detaching() override;
};

} // namespace OldClock
