// The schedule side of the settings screen: the two day models on the visible clock, the
// loading of received blocks, local edits pushed to the worker at once and kept until the
// lamp reports them, the zone names, the view buttons and the undo of schedule edits.
#include "core/text/CodePage.h"
#include "ui/app/MainWindow.h"
#include "ui/app/MessageDialog.h"
#include "ui/clock/NewClockWidget.h"
#include "ui/clock/OldClockWidget.h"
#include "ui/screens/settings/ScheduleMapping.h"
#include "ui/screens/settings/SettingsScreen.h"
#include "ui/screens/settings/SettingsValues.h"
#include "ui/screens/settings/SettingsWrite.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QUndoCommand>
#include <QUndoStack>

#include <cstring>

using namespace settings;

// One schedule edit: both day blocks before and after. Reports of one drag merge into one
// step.
class ScheduleCommand : public QUndoCommand {
  public:
    // Copies both day blocks before and after the edit. A serial of −1 marks an edit that never
    // merges.
    ScheduleCommand(SettingsScreen& screen, std::vector<uint8_t> before[2],
                    std::vector<uint8_t> after[2], int serial)
        : screen_(screen), serial_(serial) {
        for (int d = 0; d < 2; ++d) {
            before_[d] = before[d];
            after_[d] = after[d];
        }
    }
    // Every ScheduleCommand shares id 1, so QUndoStack offers each push to mergeWith of the
    // command on top.
    int id() const override { return 1; }
    // Merging needs the same non-negative serial, that is, the same drag. The command keeps its
    // own before_ and takes the newer after_, so one undo returns to the state before the whole
    // drag.
    bool mergeWith(const QUndoCommand* other) override {
        auto* o = static_cast<const ScheduleCommand*>(other);
        if (o->serial_ != serial_ || serial_ < 0) return false;
        after_[0] = o->after_[0];
        after_[1] = o->after_[1];
        return true;
    }
    // ApplyScheduleState sets undoing_, so RecordUndo does not push a new command while undo or
    // redo runs.
    void undo() override { screen_.ApplyScheduleState(before_[0], before_[1]); }
    void redo() override {
        // Pushed after the edit was made: the first redo has nothing to do.
        if (first_) {
            first_ = false;
            return;
        }
        screen_.ApplyScheduleState(after_[0], after_[1]);
    }

  private:
    SettingsScreen& screen_;
    std::vector<uint8_t> before_[2], after_[2];
    int serial_;
    bool first_ = true;
};

size_t SettingsScreen::DayOffset(int day) const {
    // Day 0 is the weekday block; any other value selects the weekend block.
    return day == 0 ? Layout().Weekday.Offset : Layout().Weekend.Offset;
}

size_t SettingsScreen::ScheduleSize() const {
    // The block length depends on which layout, old or new, is currently shown.
    return newLayoutShown_ ? kNewScheduleSize : kOldScheduleSize;
}

bool SettingsScreen::WeekendSelected() const {
    return weekendButton->isChecked();
}

std::vector<uint8_t> SettingsScreen::ShownSchedule(int day) const {
    const uint8_t* b = Shown() + DayOffset(day);
    return {b, b + ScheduleSize()};
}

// ---- received blocks ---------------------------------------------------------------------

void SettingsScreen::ShowSchedules(bool full) {
    // Compares each received day block (Cur) with the shown one. If they are equal and nothing
    // forces a reload, the day is kept. If they differ while a local edit is pending, the edit is
    // resent. Otherwise the model is reloaded from the received bytes. Passing full forces the
    // reload.
    const auto& L = Layout();
    const ByteView cur(Cur(), L.Size);
    const int zone = L.TimeZone.Get(cur);
    if (newLayoutShown_) {
        newClock->SetPowerThreshold(L.PowerThreshold.Get(cur) / 100);
        newClock->Invalidate();
    }
    for (int day = 0; day < 2; ++day) {
        const size_t off = DayOffset(day), n = ScheduleSize();
        bool& dirty = day == 0 ? weekdayDirty_ : weekendDirty_;
        const bool same = std::memcmp(Cur() + off, Shown() + off, n) == 0;
        // Keeping a day also needs models loaded once and the same zone as at load time, because
        // the models hold times shifted by the zone. A zone change reloads even identical bytes.
        if (same && live_ && !full && modelsLoaded_ &&
            modelZone_[static_cast<size_t>(day)] == zone) {
            dirty = false;
            continue;
        }
        if (!same && dirty && live_) {
            PushSchedule(day); // the lamp has not taken the edit yet
            continue;
        }
        if (dirty && live_) {
            // The lamp took the edit under another zone than the models were loaded with.
            dirty = false;
        }
        // Reaching here means a reload, so the shown block is made equal to the received one and
        // the day is no longer dirty.
        LoadScheduleModel(day, ByteView(Cur() + off, n), zone);
        std::memcpy(Shown() + off, Cur() + off, n);
        dirty = false;
    }
    modelsLoaded_ = true;
    if (!newLayoutShown_) {
        // The old clock takes the threshold of the selected day, divided by 100.
        const int threshold =
            (WeekendSelected() ? L.PowerThresholdWeekend : L.PowerThreshold).Get(cur) / 100;
        oldClock->SetPowerThreshold(threshold);
        oldClock->Invalidate();
    }
}

void SettingsScreen::LoadScheduleModel(int day, ByteView block, int zone) {
    // loading_ is saved and restored rather than cleared, so a call made during another load keeps
    // the outer flag. While it is set, model change handlers do not record edits.
    const bool was = loading_;
    loading_ = true;
    if (newLayoutShown_)
        LoadNew(day == 0 ? WeekdayNew : WeekendNew, block, zone);
    else
        LoadOld(day == 0 ? WeekdayOld : WeekendOld, block, zone);
    modelZone_[static_cast<size_t>(day)] = zone;
    // The model goes onto the clock only when it belongs to the selected day.
    if ((day == 1) == WeekendSelected()) AttachDay(day);
    loading_ = was;
}

// Shows `day`'s model on the visible clock with its flags; sets nothing in the lamp.
void SettingsScreen::AttachDay(int day) {
    const bool was = loading_;
    loading_ = true;
    // The first byte of a day block holds its flags: bit 0 is auto mode and bit 1 enables the
    // weekend diagram.
    const uint8_t flags = Shown()[DayOffset(day)];
    OldClock::ClockWidgetBase* clock;
    if (newLayoutShown_) {
        newClock->SetDiagram(day == 0 ? &WeekdayNew : &WeekendNew);
        clock = newClock;
    } else {
        oldClock->SetDiagram(day == 0 ? &WeekdayOld : &WeekendOld);
        clock = oldClock;
    }
    clock->SetAutoMode(flags & 0x01);
    // The toggle follows what the clock reports, which can differ from the flag just requested.
    SetToggle(autoButton, clock->GetAutoMode());
    if (day == 1) SetToggle(weekendEnableButton, flags & 0x02);
    if (!newLayoutShown_) ShowOldValues();
    clock->update();
    loading_ = was;
}

// ---- local edits -------------------------------------------------------------------------

void SettingsScreen::ShowOldValues() {
    // Items evening, night, morning, day; the edits are ordered morning, day, evening, night.
    static constexpr size_t kEditOf[4] = {2, 3, 0, 1};
    // Nothing is shown if no diagram is attached. The loop stops at four items or at the model's
    // count, whichever is smaller.
    OldClock::OldSchedule* m = oldClock->Diagram();
    if (!m) return;
    for (int i = 0; i < 4 && i < m->Count(); ++i) {
        const OldClock::OldSchedulePoint* p = m->Item(i);
        // Times are minutes from midnight. For example, 390 is shown as "06:30".
        timeEdits[kEditOf[i]]->setText(QStringLiteral("%1:%2")
                                           .arg(p->Time / 60, 2, 10, QLatin1Char('0'))
                                           .arg(p->Time % 60, 2, 10, QLatin1Char('0')));
        powerEdits[kEditOf[i]]->setText(QStringLiteral("%1 %").arg(p->Power));
    }
}

// The values are refreshed on every change, but an edit is recorded only when it comes from the
// user on a live screen.
void SettingsScreen::OnOldItemChanged(OldClock::OldSchedulePoint*) {
    ShowOldValues();
    if (loading_ || !live_) return;
    ScheduleEdited(WeekendSelected() ? 1 : 0);
}

void SettingsScreen::OnNewItemChanged() {
    // The new layout also needs a running worker before an edit is recorded.
    if (loading_ || !live_ || !RunningWorker()) return;
    ScheduleEdited(WeekendSelected() ? 1 : 0);
}

void SettingsScreen::ScheduleEdited(int day) {
    // The before state must be captured before Store writes the model into the shown block.
    std::vector<uint8_t> before[2] = {ShownSchedule(0), ShownSchedule(1)};
    MutableByteView block(Shown() + DayOffset(day), ScheduleSize());
    // Back to UTC with the zone the model was loaded with, not one received since.
    const int zone = modelZone_[static_cast<size_t>(day)];
    if (newLayoutShown_)
        StoreNew(day == 0 ? WeekdayNew : WeekendNew, block, zone);
    else
        StoreOld(day == 0 ? WeekdayOld : WeekendOld, block, zone);
    (day == 0 ? weekdayDirty_ : weekendDirty_) = true;
    PushSchedule(day);
    RecordUndo(before[0], before[1]);
}

// Snapshots the shown day bytes into a vector. The lambda copies them into the worker's block at
// the same offset and sets that day's pending bit in PendingFlags[1].
void SettingsScreen::PushSchedule(int day) {
    const size_t off = DayOffset(day), n = ScheduleSize();
    std::vector<uint8_t> bytes(Shown() + off, Shown() + off + n);
    WriteSettings(main_.Worker(), newLayoutShown_, [&](LampWorker& w, MutableByteView block) {
        std::copy(bytes.begin(), bytes.end(), block.MutableData() + off);
        w.PendingFlags[1] |= day == 0 ? kF1Weekday : kF1Weekend;
    });
}

void SettingsScreen::RecordUndo(const std::vector<uint8_t>& beforeWeekday,
                                const std::vector<uint8_t>& beforeWeekend) {
    // Nothing is recorded during undo or redo, or when neither day changed. While a clock is
    // pressed, the command carries dragSerial_ so the steps of one drag merge.
    if (undoing_) return;
    std::vector<uint8_t> before[2] = {beforeWeekday, beforeWeekend};
    std::vector<uint8_t> after[2] = {ShownSchedule(0), ShownSchedule(1)};
    if (before[0] == after[0] && before[1] == after[1]) return;
    const bool dragging = (oldClock->isVisible() && oldClock->property("pressed").toBool()) ||
                          (newClock->isVisible() && newClock->property("pressed").toBool());
    undo_->push(new ScheduleCommand(*this, before, after, dragging ? dragSerial_ : -1));
}

void SettingsScreen::ApplyScheduleState(const std::vector<uint8_t>& weekday,
                                        const std::vector<uint8_t>& weekend) {
    undoing_ = true;
    const std::vector<uint8_t>* days[2] = {&weekday, &weekend};
    for (int day = 0; day < 2; ++day) {
        const std::vector<uint8_t>& b = *days[day];
        // A block of another size, such as one recorded under the other layout, is skipped, as is
        // one already shown.
        if (b.size() != ScheduleSize()) continue;
        if (std::memcmp(Shown() + DayOffset(day), b.data(), b.size()) == 0) continue;
        std::copy(b.begin(), b.end(), Shown() + DayOffset(day));
        const int zone = modelZone_[static_cast<size_t>(day)];
        const bool was = loading_;
        loading_ = true;
        if (newLayoutShown_)
            LoadNew(day == 0 ? WeekdayNew : WeekendNew, ByteView(b.data(), b.size()), zone);
        else
            LoadOld(day == 0 ? WeekdayOld : WeekendOld, ByteView(b.data(), b.size()), zone);
        loading_ = was;
        (day == 0 ? weekdayDirty_ : weekendDirty_) = true;
        PushSchedule(day);
    }
    AttachDay(WeekendSelected() ? 1 : 0);
    undoing_ = false;
}

// ---- zone names --------------------------------------------------------------------------

bool SettingsScreen::ShowTexts() {
    // Returns true while any zone name still waits for the lamp to report it. Zone k's name sits
    // at (k+2)·ZoneNameWidth, so zone 0 starts two fields in.
    if (!RunningWorker()) return false;
    bool waiting = false;
    for (int k = 0; k < ZoneCount; ++k) {
        const size_t i = static_cast<size_t>(k), off = (i + 2) * ZoneNameWidth;
        const uint8_t* shown = shownTexts_.data() + off;
        const uint8_t* got = curTexts_.data() + off;
        // Compares only up to and including the first zero, capped at the width. For example, "ab"
        // followed by a zero compares 3 bytes, so bytes after the terminator are ignored.
        const size_t n = std::min<size_t>(
            size_t(std::find(shown, shown + ZoneNameWidth, 0) - shown) + 1, ZoneNameWidth);
        const bool same = std::memcmp(shown, got, n) == 0;
        if (same && live_) {
            textDirty_[i] = false;
            continue;
        }
        if (!same && textDirty_[i] && live_) {
            LampWorker* w = RunningWorker();
            {
                // The name and its pending bit are written while the worker is held. Wake is
                // called after the hold's scope ends.
                WorkerHold hold(*w);
                std::copy_n(shown, ZoneNameWidth,
                            w->EditImage.begin() +
                                static_cast<std::ptrdiff_t>(LampWorker::TextOffset + off));
                w->PendingFlags[6] |= static_cast<uint8_t>(1u << k);
            }
            w->Wake();
            waiting = true;
            continue;
        }
        // An edit that has focus is not overwritten, so typing isn't disturbed, though shownTexts_
        // still takes the received bytes.
        if (!zoneNameEdits[i]->hasFocus())
            zoneNameEdits[i]->setText(QString::fromStdU16String(AnsiToText(got, ZoneNameWidth)));
        std::copy_n(got, ZoneNameWidth, shownTexts_.begin() + static_cast<std::ptrdiff_t>(off));
        textDirty_[i] = false;
    }
    return waiting;
}

void SettingsScreen::onZoneEdited(int zone, const QString& text) {
    // Zone names are edited only in the new layout.
    if (!newLayoutShown_) return;
    QLineEdit* e = zoneNameEdits[static_cast<size_t>(zone)];
    const int bad = UnstorableAt(text);
    // The first unstorable character is removed and reported. If more remain, nothing is stored on
    // this call. Otherwise the cleaned text is processed again.
    if (bad >= 0) {
        QString kept = text;
        kept.remove(bad, 1);
        e->setText(kept);
        main_.messageDialog->ShowMessageBox(T(Text::ErrorTitle), T(Text::BadCharacter));
        if (UnstorableAt(kept) < 0) onZoneEdited(zone, kept);
        return;
    }
    // This is reached only with storable text. The bytes go to shownTexts_ and, when a worker
    // runs, into its image with pending bit `zone` in PendingFlags[6].
    const std::vector<uint8_t> bytes = *LampTextBytes(text, ZoneNameWidth);
    const size_t off = (static_cast<size_t>(zone) + 2) * ZoneNameWidth;
    std::copy(bytes.begin(), bytes.end(), shownTexts_.begin() + static_cast<std::ptrdiff_t>(off));
    textDirty_[static_cast<size_t>(zone)] = true;
    if (LampWorker* w = RunningWorker()) {
        {
            WorkerHold hold(*w);
            std::copy(bytes.begin(), bytes.end(),
                      w->EditImage.begin() +
                          static_cast<std::ptrdiff_t>(LampWorker::TextOffset + off));
            w->PendingFlags[6] |= static_cast<uint8_t>(1u << zone);
        }
        w->Wake();
    }
}

// ---- buttons -----------------------------------------------------------------------------

void SettingsScreen::onWeekdayClicked() {
    // Weekday view hides the weekend-only toggle and, in the old layout, shows the weekday power
    // threshold.
    weekendEnableButton->hide();
    weekendEnableLabel->hide();
    AttachDay(0);
    if (!newLayoutShown_) {
        oldClock->SetPowerThreshold(Layout().PowerThreshold.Get(ByteView(Cur(), Layout().Size)) /
                                    100);
        oldClock->Invalidate();
    }
}

void SettingsScreen::onWeekendClicked() {
    // Weekend view shows the weekend-only toggle and, in the old layout, the weekend threshold.
    AttachDay(1);
    weekendEnableButton->show();
    weekendEnableLabel->show();
    if (!newLayoutShown_) {
        oldClock->SetPowerThreshold(
            Layout().PowerThresholdWeekend.Get(ByteView(Cur(), Layout().Size)) / 100);
        oldClock->Invalidate();
    }
}

void SettingsScreen::onAutoClicked() {
    // When the screen isn't live, the click is undone by flipping the toggle back.
    if (!live_) {
        SetToggle(autoButton, !autoButton->isChecked());
        return;
    }
    OldClock::ClockWidgetBase* clock = newLayoutShown_
                                           ? static_cast<OldClock::ClockWidgetBase*>(newClock)
                                           : static_cast<OldClock::ClockWidgetBase*>(oldClock);
    const int day = WeekendSelected() ? 1 : 0;
    std::vector<uint8_t> before[2] = {ShownSchedule(0), ShownSchedule(1)};
    const bool was = loading_;
    // loading_ keeps the model's change signal from recording a second edit. Bit 0 of the day
    // flags then takes the mode the clock actually reports.
    loading_ = true;
    clock->SetAutoMode(autoButton->isChecked());
    loading_ = was;
    SetToggle(autoButton, clock->GetAutoMode());
    uint8_t& flags = Shown()[DayOffset(day)];
    flags = static_cast<uint8_t>((flags & ~0x01) | (clock->GetAutoMode() ? 0x01 : 0));
    (day == 0 ? weekdayDirty_ : weekendDirty_) = true;
    PushSchedule(day);
    RecordUndo(before[0], before[1]);
}

void SettingsScreen::onWeekendEnableClicked() {
    // The toggle is set to its new state. A change is stored only on a live screen with the
    // weekend selected, and it writes bit 1 of the weekend flags.
    SetToggle(weekendEnableButton, weekendEnableButton->isChecked());
    if (!live_ || !WeekendSelected()) return;
    std::vector<uint8_t> before[2] = {ShownSchedule(0), ShownSchedule(1)};
    uint8_t& flags = Shown()[DayOffset(1)];
    flags = static_cast<uint8_t>((flags & ~0x02) | (weekendEnableButton->isChecked() ? 0x02 : 0));
    weekendDirty_ = true;
    PushSchedule(1);
    RecordUndo(before[0], before[1]);
}

void SettingsScreen::onCircleClicked() {
    // Returns if both clocks are already circular. The panels are hidden while being resized and
    // shown again afterwards. The middle widgets return, and the service link appears only for
    // language 0.
    if (oldClock->ViewMode() == 0 && newClock->ViewMode() == 0) return;
    clockPanel->hide();
    scheduleValuesPanel->hide();
    clockPanel->setGeometry(620, clockPanel->y(), 357, clockPanel->height());
    scheduleValuesPanel->setGeometry(627, scheduleValuesPanel->y(), 350,
                                     scheduleValuesPanel->height());
    oldClock->SetViewMode(0);
    newClock->SetViewMode(0);
    autoPowerLabel->setGeometry(627, autoPowerLabel->y(), 346, autoPowerLabel->height());
    for (QWidget* w : std::initializer_list<QWidget*>{descriptionLabel, descriptionEdit, pinLabel,
                                                      pinChangeLink, firmwareButton})
        w->show();
    serviceLink->setVisible(Lang() == 0);
    clockPanel->show();
    scheduleValuesPanel->show();
}

void SettingsScreen::onLinearClicked() {
    // The linear view widens the panels into the middle column: the clock moves from x 620 to 383
    // at width 357 + 242 = 599. The middle widgets they cover are hidden.
    if (oldClock->ViewMode() == 1 && newClock->ViewMode() == 1) return;
    clockPanel->hide();
    scheduleValuesPanel->hide();
    clockPanel->setGeometry(383, clockPanel->y(), 357 + 242, clockPanel->height());
    scheduleValuesPanel->setGeometry(504, scheduleValuesPanel->y(), 350 + 121,
                                     scheduleValuesPanel->height());
    oldClock->SetViewMode(1);
    newClock->SetViewMode(1);
    autoPowerLabel->setGeometry(391, autoPowerLabel->y(), 582, autoPowerLabel->height());
    for (QWidget* w : std::initializer_list<QWidget*>{descriptionLabel, descriptionEdit, pinLabel,
                                                      pinChangeLink, firmwareButton, serviceLink})
        w->hide();
    clockPanel->show();
    scheduleValuesPanel->show();
}

void SettingsScreen::DrawBadges() {
    // Times then powers, each morning, day, evening, night.
    const Text letters[4] = {Text::BadgeMorning, Text::BadgeDay, Text::BadgeEvening,
                             Text::BadgeNight};
    // i % 4 gives the time badges 0–3 and the power badges 4–7 the same four letters.
    for (size_t i = 0; i < 8; ++i)
        valueBadges[i]->setText(T(letters[i % 4]));
}
