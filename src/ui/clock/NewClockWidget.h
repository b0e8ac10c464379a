#pragma once
// The 24-hour schedule control for the sun/night-point day of the newer settings layout.
// Same face, band, hand and mouse handling as the four-point control; zones are coloured
// by power and the sun points follow the sun (automatic mode) or the first night point.

#include "core/schedule/NewSchedule.h"
#include "ui/clock/ClockWidgetBase.h"
#include "ui/clock/NewClockItems.h"

namespace NewClock {

class NewClockWidget : public OldClock::ClockWidgetOf<ItemKinds> {
    Q_OBJECT
  public:
    // The diagram is not owned; it must outlive the control or be detached first.
    NewClockWidget(QWidget* parent, NewSchedule* diagram, int viewMode = 0, bool fillParent = true);
    ~NewClockWidget() override;

    void SetAutoMode(bool on) override;
};

} // namespace NewClock
