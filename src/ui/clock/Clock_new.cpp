#include "ui/clock/Clock_new.h"

#include <cmath>

namespace NewClock {

using OldClock::Layer1;
using OldClock::Layer16;
using OldClock::Layer2;
using OldClock::Layer4;
using OldClock::Layer8;

TNorvaneBaseDiagram::TNorvaneBaseDiagram(QWidget* parent, TimeDiagram* diagram, int viewMode,
                                         bool fillParent)
    : DiagramControl(parent, viewMode, 12, fillParent) {
    auto root = std::make_unique<NorvaneItems>(&Front(), viewMode == 1 ? 1 : 0);
    items_ = root.get();
    items_->OnSunMoved = [this](TimeDiagramItem* p) {
        if (onTimePowerChange_) onTimePowerChange_(p);
    };
    SetRoot(std::move(root));
    SetDiagram(diagram);
}

TNorvaneBaseDiagram::~TNorvaneBaseDiagram() = default;

void TNorvaneBaseDiagram::SetDiagram(TimeDiagram* diagram) {
    diagram_ = diagram;
    items_->Clear();
    if (diagram_) {
        for (int i = 0; i < diagram_->Count(); ++i) {
            TimeDiagramItem* p = diagram_->Item(i);
            items_->Add(std::make_unique<NorvaneDiagramItem>(items_, p));
            if (onTimePowerChange_) onTimePowerChange_(p);
        }
    }
    SetAutoMode(GetAutoMode());
    update();
}

void TNorvaneBaseDiagram::SetOnTimePowerChange(TimePowerChange handler) {
    onTimePowerChange_ = std::move(handler);
    if (diagram_ && onTimePowerChange_)
        for (int i = 0; i < diagram_->Count(); ++i)
            onTimePowerChange_(diagram_->Item(i));
}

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

void TNorvaneBaseDiagram::DrawItemsBeforeOverlay() {
    items_->Draw(Layer1 | Layer2 | Layer4 | Layer8);
}

void TNorvaneBaseDiagram::DrawItemsAfterOverlay() {
    items_->Draw(Layer16);
}

void TNorvaneBaseDiagram::UpdateDiagram() {
    if (diagram_) diagram_->UpdateItems();
}

void TNorvaneBaseDiagram::RaiseChange(NorvaneBGE* handle) {
    auto* point = dynamic_cast<NorvaneDragPoint*>(handle);
    if (point && onTimePowerChange_) onTimePowerChange_(point->Point());
}

} // namespace NewClock
