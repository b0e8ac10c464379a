/*
 * Ties a TimeDiagram to the control's item tree. The constructor makes the NorvaneItems root,
 * keeping view mode 1 and turning any other mode into 0. SetDiagram rebuilds one
 * NorvaneDiagramItem per point, and SetAutoMode marks the sun-tied handles and passes today's sun
 * times to the diagram. When a handler is set, it is called for each point on attach and for a
 * drag point raised through RaiseChange.
 */
#include "ui/clock/Clock.h"

#include <cmath>

namespace OldClock {

TNorvaneBaseDiagram::TNorvaneBaseDiagram(QWidget* parent, TimeDiagram* diagram, int viewMode,
                                         bool fillParent)
    : DiagramControl(parent, viewMode, 13, fillParent) {
    auto root = std::make_unique<NorvaneItems>(&Front(), viewMode == 1 ? 1 : 0);
    items_ = root.get();
    SetRoot(std::move(root));
    SetDiagram(diagram);
}

TNorvaneBaseDiagram::~TNorvaneBaseDiagram() = default;

void TNorvaneBaseDiagram::SetDiagram(TimeDiagram* diagram) {
    if (diagram_) {
        // Let the evening and day points of the diagram going away settle on the grid.
        for (int i : {0, 3})
            if (TimeDiagramItem* p = diagram_->Item(i)) p->SetTime(p->Time);
    }
    diagram_ = diagram;
    // Clear also drops the hot handle before the old items are destroyed.
    items_->Clear();
    if (diagram_) {
        for (int i = 0; i < diagram_->Count(); ++i) {
            TimeDiagramItem* p = diagram_->Item(i);
            items_->Add(std::make_unique<NorvaneDiagramItem>(items_, p));
            if (onTimePowerChange_) onTimePowerChange_(p);
        }
    }
    // Re-applied in the current mode so that the new items get their movability and the new
    // diagram gets its sun times.
    SetAutoMode(GetAutoMode());
    update();
}

void TNorvaneBaseDiagram::SetOnTimePowerChange(TimePowerChange handler) {
    onTimePowerChange_ = std::move(handler);
    // A handler set after the diagram still sees every point of the current diagram at once.
    if (diagram_ && onTimePowerChange_)
        for (int i = 0; i < diagram_->Count(); ++i)
            onTimePowerChange_(diagram_->Item(i));
}

void TNorvaneBaseDiagram::SetAutoMode(bool on) {
    items_->AutoMode = on;
    items_->Layout();
    if (diagram_) {
        // The evening and day handles follow the sun and cannot be dragged meanwhile.
        const auto& items = items_->Items();
        if (items.size() > 0) items[0]->SetMovable(!on);
        if (items.size() > 3) items[3]->SetMovable(!on);
        const SunYear& sun = SunTimes();
        // Sun times are fractional minutes; trunc drops the fraction, so 412.8 becomes 412.
        auto minutes = [](float m) { return static_cast<int>(std::trunc(m)); };
        diagram_->ApplyAutoMode(on, minutes(sun.TodaySunrise), minutes(sun.TodaySunset),
                                minutes(sun.LatestSunrise), minutes(sun.EarliestSunset));
    }
    Rebuild();
}

void TNorvaneBaseDiagram::DrawItemsBeforeOverlay() {
    items_->Draw(Layer1 | Layer2 | Layer4);
}

void TNorvaneBaseDiagram::DrawItemsAfterOverlay() {
    items_->Draw(Layer8);
}

void TNorvaneBaseDiagram::UpdateDiagram() {
    if (diagram_) diagram_->UpdateItems();
}

void TNorvaneBaseDiagram::RaiseChange(NorvaneBGE* handle) {
    // Only drag points report; for any other handle the cast gives null and nothing is called.
    auto* point = dynamic_cast<NorvaneDragPoint*>(handle);
    if (point && onTimePowerChange_) onTimePowerChange_(point->Point());
}

} // namespace OldClock
