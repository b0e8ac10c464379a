#pragma once
// The 24-hour schedule control for the four-point day: the day's zones as pie sectors on
// a clock face (or bars on a linear band), edited by dragging their time and power handles.

#include "core/schedule/OldSchedule.h"
#include "ui/clock/ClockWidgetBase.h"
#include "ui/clock/OldClockItems.h"

namespace OldClock {

class OldClockWidget : public ClockWidgetOf<ItemKinds> {
    Q_OBJECT
  public:
    // The diagram is not owned; it must outlive the control or be detached first.
    OldClockWidget(QWidget* parent, OldSchedule* diagram, int viewMode = 0, bool fillParent = true);
    ~OldClockWidget() override;

    void SetAutoMode(bool on) override;

  protected:
    void Detaching() override;
};

} // namespace OldClock
