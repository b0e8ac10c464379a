#pragma once
// The 24-hour schedule control for the sun/night-point day of the newer settings layout.
// Same face, band, hand and mouse handling as the four-point control; zones are coloured
// by power and the sun points follow the sun (automatic mode) or the first night point.

#include "core/schedule/Clock_new.h"
#include "ui/clock/Clock_newItems.h"
#include "ui/clock/DiagramControl.h"

namespace NewClock {

class TNorvaneBaseDiagram : public OldClock::DiagramControlOf<ItemKinds> {
    Q_OBJECT
  public:
    // The diagram is not owned; it must outlive the control or be detached first.
    TNorvaneBaseDiagram(QWidget* parent, TimeDiagram* diagram, int viewMode = 0,
                        bool fillParent = true);
    ~TNorvaneBaseDiagram() override;

    void SetAutoMode(bool on) override;
};

} // namespace NewClock
