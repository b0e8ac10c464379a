#include "ui/clock/OldClockWidget.h"

#include <cmath>

namespace OldClock {

OldClockWidget::OldClockWidget(QWidget* parent, OldSchedule* diagram, int viewMode, bool fillParent)
    : ClockWidgetOf(parent, viewMode, fillParent) {
    SetDiagram(diagram);
}

OldClockWidget::~OldClockWidget() = default;

void OldClockWidget::Detaching() {
    if (!diagram_) return;
    // Let the evening and day points of the diagram going away settle on the grid.
    for (int i : {0, 3})
        if (OldSchedulePoint* p = diagram_->Item(i)) p->SetTime(p->Time);
}

void OldClockWidget::SetAutoMode(bool on) {
    items_->AutoMode = on;
    items_->Layout();
    if (diagram_) {
        // The evening and day handles follow the sun and cannot be dragged meanwhile.
        const auto& items = items_->Items();
        if (items.size() > 0) items[0]->SetMovable(!on);
        if (items.size() > 3) items[3]->SetMovable(!on);
        const SunYear& sun = SunTimes();
        auto minutes = [](float m) { return static_cast<int>(std::trunc(m)); };
        diagram_->ApplyAutoMode(on, minutes(sun.TodaySunrise), minutes(sun.TodaySunset),
                                minutes(sun.LatestSunrise), minutes(sun.EarliestSunset));
    }
    Rebuild();
}

} // namespace OldClock
