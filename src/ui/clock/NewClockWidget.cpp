/*
 * Builds the newer schedule control on the shared clock template; switching automatic mode lays
 * out the items, hands today's sun times to the diagram, then rebuilds.
 */
#include "ui/clock/NewClockWidget.h"

#include <cmath>

namespace NewClock {

NewClockWidget::NewClockWidget(QWidget* parent, NewSchedule* diagram, int viewMode, bool fillParent)
    : ClockWidgetOf(parent, viewMode, fillParent) {
    items_->OnSunMoved = [this](NewSchedulePoint* p) { Report(p); };
    SetDiagram(diagram);
}

NewClockWidget::~NewClockWidget() = default;

void NewClockWidget::SetAutoMode(bool on) {
    items_->AutoMode = on;
    items_->Layout();
    if (diagram_) {
        const OldClock::SunYear& sun = SunTimes();
        // Sun times are truncated to whole minutes, so a sunrise at 412.8 becomes 412.
        diagram_->ApplyAutoMode(on, static_cast<int>(std::trunc(sun.TodaySunrise)),
                                static_cast<int>(std::trunc(sun.TodaySunset)));
    }
    Rebuild();
}

} // namespace NewClock
