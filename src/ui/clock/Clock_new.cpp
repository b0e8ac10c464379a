/*
 * Builds the newer-layout control. It wires sun-point moves from the item list into the change
 * reports, attaches the diagram, and applies automatic mode with today's sunrise and sunset
 * truncated to whole minutes.
 */
#include "ui/clock/Clock_new.h"

#include <cmath>

namespace NewClock {

TNorvaneBaseDiagram::TNorvaneBaseDiagram(QWidget* parent, TimeDiagram* diagram, int viewMode,
                                         bool fillParent)
    : DiagramControlOf(parent, viewMode, fillParent) {
    items_->OnSunMoved = [this](TimeDiagramItem* p) { Report(p); };
    SetDiagram(diagram);
}

TNorvaneBaseDiagram::~TNorvaneBaseDiagram() = default;

void TNorvaneBaseDiagram::SetAutoMode(bool on) {
    items_->AutoMode = on;
    items_->Layout();
    if (diagram_) {
        const OldClock::SunYear& sun = SunTimes();
        diagram_->ApplyAutoMode(on, static_cast<int>(std::trunc(sun.TodaySunrise)),
                                static_cast<int>(std::trunc(sun.TodaySunset)));
    }
    Rebuild();
}

} // namespace NewClock
