// The settings screen's single-value editors, navigation, shortcuts and activation. Every
// edit goes to the worker as soon as the user makes it; controls set by the program never
// reach the lamp.
#include "ui/app/Artwork.h"
#include "ui/app/MainWindow.h"
#include "ui/app/MessageDialog.h"
#include "ui/clock/NewClockWidget.h"
#include "ui/clock/OldClockWidget.h"
#include "ui/screens/settings/ScheduleMapping.h"
#include "ui/screens/settings/SettingsScreen.h"
#include "ui/screens/settings/SettingsValues.h"
#include "ui/screens/settings/SettingsWrite.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QUndoStack>

#include <cstring>

using settings::Text;

using namespace settings;

// ---- power ---------------------------------------------------------------------------------

void SettingsScreen::WritePower(int matrix, int position) {
    // Converts the track position to the stored setting once. The screen's shown image is written
    // first, so it agrees with what goes to the worker; the worker's block then gets the same
    // value, and the pending flag of that matrix is raised in the same WriteSettings callback.
    const auto& L = Layout();
    const uint16_t setting = settings::SettingOf(position);
    (matrix == 1 ? L.Led1Setting : L.Led2Setting).Set(ShownView(), setting);
    WriteSettings(main_.Worker(), newLayoutShown_, [&](LampWorker& w, MutableByteView block) {
        (matrix == 1 ? L.Led1Setting : L.Led2Setting).Set(block, setting);
        w.PendingFlags[0] |= matrix == 1 ? kF0Power1 : kF0Power2;
    });
}

void SettingsScreen::onPower1Changed(int position) {
    // The edit follows the bar even while the screen is not live, so positions set by the program
    // are shown but never written.
    power1Edit->setText(QString::number(position));
    if (!live_) return;
    WritePower(1, position);
    // With the chain on, the other matrix gets the same position, both on screen and on the lamp;
    // a bar already at that position is left alone.
    if (chainButton->isChecked() && power2Slider->value() != position) {
        SetPosition(power2Slider, power2Edit, position);
        WritePower(2, position);
    }
}

void SettingsScreen::onPower2Changed(int position) {
    power2Edit->setText(QString::number(position));
    if (!live_) return;
    WritePower(2, position);
    if (chainButton->isChecked() && power1Slider->value() != position) {
        SetPosition(power1Slider, power1Edit, position);
        WritePower(1, position);
    }
}

void SettingsScreen::onPlusMinusClicked() {
    // A disabled button writes nothing, even when a click reaches this slot.
    auto* b = qobject_cast<QPushButton*>(sender());
    if (!b || !b->isEnabled()) return;
    // Any button that is not one of matrix 1 counts as matrix 2; the new position is clamped to
    // the bar's own range.
    QSlider* bar = (b == power1PlusButton || b == power1MinusButton) ? power1Slider : power2Slider;
    const int step = (b == power1PlusButton || b == power2PlusButton) ? 1 : -1;
    bar->setValue(std::clamp(bar->value() + step, bar->minimum(), bar->maximum()));
}

void SettingsScreen::onChainClicked() {
    const bool on = chainButton->isChecked();
    SetToggle(chainButton, on);
    chainButton->setText(QStringLiteral("⛓"));
    // Linking two different bars lowers the higher one: with 80 and 60, bar 1 goes to 60.
    if (on && power1Slider->value() != power2Slider->value()) {
        // The higher bar comes down to the lower one.
        if (power1Slider->value() > power2Slider->value())
            power1Slider->setValue(power2Slider->value());
        else
            power2Slider->setValue(power1Slider->value());
    }
}

// ---- options -------------------------------------------------------------------------------

void SettingsScreen::WriteOption(QPushButton* b, const records::Bit& bit, int flagByte,
                                 uint8_t flag) {
    // The button has already changed its checked state when this runs. Without a live screen and a
    // running worker the toggle goes back, so a click while the worker is stopped shows no change.
    const bool on = b->isChecked();
    if (!live_ || !RunningWorker()) {
        SetToggle(b, !on); // not taken
        return;
    }
    SetToggle(b, on);
    // The shown image is set first, then the worker's block with the flag in flagByte: byte 0 for
    // photo, soft start and degradation, byte 1 for GPS.
    bit.Set(ShownView(), on);
    WriteSettings(main_.Worker(), newLayoutShown_, [&](LampWorker& w, MutableByteView block) {
        bit.Set(block, on);
        w.PendingFlags[static_cast<size_t>(flagByte)] |= flag;
    });
}

void SettingsScreen::onPhotoClicked() {
    WriteOption(photoButton, Layout().PhotoSensorOn, 0, kF0Photo);
}
void SettingsScreen::onSlowClicked() {
    WriteOption(softStartButton, Layout().SoftStartOn, 0, kF0Slow);
}
void SettingsScreen::onDegradationClicked() {
    WriteOption(compensationButton, Layout().DegradationOn, 0, kF0Degradation);
}
void SettingsScreen::onGpsClicked() {
    WriteOption(gpsButton, Layout().GpsOn, 1, kF1Gps);
}

// ---- time zone -----------------------------------------------------------------------------

void SettingsScreen::WriteTimeZone(int zone) {
    const auto& L = Layout();
    // Stored as a signed byte; the callers have already checked the zone against
    // kMinZone..kMaxZone.
    L.TimeZone.Set(ShownView(), static_cast<int8_t>(zone));
    WriteSettings(main_.Worker(), newLayoutShown_, [&](LampWorker& w, MutableByteView block) {
        L.TimeZone.Set(block, static_cast<int8_t>(zone));
        w.PendingFlags[1] |= kF1Zone;
    });
}

// A bad entry goes back to the zone shown before it: the lamp's, or one on its way there.
// The last block the screen was sent can be older than both: the zone may still be on its
// way, and a block that only confirms it changes nothing in the edit image, so no message.
int SettingsScreen::ShownZone() const {
    return Layout().TimeZone.Get(ByteView(Shown(), Layout().Size));
}

void SettingsScreen::onTimeZoneEdited(const QString& text) {
    // With no running worker the typed text is neither checked nor written.
    if (!RunningWorker()) return;
    const std::optional<int> zone = settings::ParseZone(text);
    // Text ParseZone rejects is left as typed; onTimeZoneFinished settles it once editing ends.
    if (!zone) return;
    const int received = Layout().TimeZone.Get(ByteView(Cur(), Layout().Size));
    // The range settings files and the command line take, so that every zone set here
    // can be saved and loaded again.
    if (*zone < kMinZone || *zone > kMaxZone) {
        timeZoneEdit->setText(settings::ZoneText(ShownZone()));
        return;
    }
    // A positive zone typed without '+' that differs from the received zone is rewritten in
    // ZoneText form: typing 3 while the lamp has 2 shows ZoneText(3).
    if (*zone > 0 && *zone != received && !text.startsWith(QLatin1Char('+')))
        timeZoneEdit->setText(settings::ZoneText(*zone));
    // The caret goes to the end after a possible rewrite, so typing continues after the new text.
    timeZoneEdit->setCursorPosition(static_cast<int>(timeZoneEdit->text().size()));
    WriteTimeZone(*zone);
}

void SettingsScreen::onTimeZoneFinished() {
    if (!RunningWorker()) return;
    const std::optional<int> zone = settings::ParseZone(timeZoneEdit->text());
    // On finishing, a bad or out-of-range entry reverts to the shown zone; a good one is put into
    // ZoneText form and written again.
    if (!zone || *zone < kMinZone || *zone > kMaxZone) {
        timeZoneEdit->setText(settings::ZoneText(ShownZone()));
        return;
    }
    timeZoneEdit->setText(settings::ZoneText(*zone));
    WriteTimeZone(*zone);
}

// ---- description ---------------------------------------------------------------------------

void SettingsScreen::onDescriptionEdited(const QString& text) {
    // UnstorableAt gives the index of the first character the lamp cannot store, or a negative
    // value when every character can be stored.
    const int bad = settings::UnstorableAt(text);
    if (bad >= 0) {
        // Taken out again: the lamp would store another character, or cut the text there.
        QString kept = text;
        // Only that first character is removed, and the caret steps back one place.
        kept.remove(bad, 1);
        const int caret = descriptionEdit->cursorPosition();
        descriptionEdit->setText(kept);
        descriptionEdit->setCursorPosition(std::max(0, caret - 1));
        main_.messageDialog->ShowMessageBox(T(Text::ErrorTitle), T(Text::BadCharacter));
        // If the kept text still holds such a character, nothing is written; otherwise the kept
        // text goes on as an ordinary edit, so one bad character in a paste costs only that
        // character.
        if (settings::UnstorableAt(kept) >= 0) return;
        onDescriptionEdited(kept);
        return;
    }
    const auto& L = Layout();
    // Only an empty edit is an empty description (the placeholder is not text).
    const std::vector<uint8_t> bytes = *settings::LampTextBytes(text, L.Description.Width);
    // The same bytes go to the description offset of the shown image and then of the worker's
    // block.
    std::copy(bytes.begin(), bytes.end(), Shown() + L.Description.Offset);
    // The dirty mark stays set until Restore clears it.
    descriptionDirty_ = true;
    WriteSettings(main_.Worker(), newLayoutShown_, [&](LampWorker& w, MutableByteView block) {
        std::copy(bytes.begin(), bytes.end(), block.MutableData() + L.Description.Offset);
        w.PendingFlags[1] |= kF1Description;
    });
}

// ---- access code ---------------------------------------------------------------------------

void SettingsScreen::onPinClicked() {
    if (!pinChangeLink->isEnabled()) return;
    MessageDialog* d = main_.messageDialog;
    // The code is typed twice, first and as confirmation; cancelling either dialog abandons the
    // change, and the two codes must match in all 16 bytes.
    if (!d->AskCode(0)) return;
    const std::array<uint8_t, 16> first = d->TypedCode();
    if (!d->AskCode(1)) return;
    if (d->TypedCode() != first) {
        d->ShowMessageBox(T(Text::ErrorTitle), T(Text::PinMismatch));
        return;
    }
    // The worker is looked up only after the dialogs close, so a worker that stopped meanwhile
    // gets nothing.
    LampWorker* w = RunningWorker();
    if (!w) return;
    {
        WorkerHold hold(*w);
        w->NewCode = first;
        w->PendingFlags[2] |= kF2Code;
    }
    // Woken after the hold is released.
    w->Wake();
    // Reported once the lamp took it (CheckPinResult), not now.
    pinPending_ = true;
    pinTimer_.start();
}

void SettingsScreen::CheckPinResult() {
    // A tick with nothing pending only stops the timer.
    if (!pinPending_) {
        pinTimer_.stop();
        return;
    }
    LampWorker* w = RunningWorker();
    // With the worker gone the change is abandoned without a message.
    if (!w) {
        pinPending_ = false;
        pinTimer_.stop();
        return;
    }
    bool waiting;
    {
        WorkerHold hold(*w);
        waiting = w->PendingFlags[2] & kF2Code;
    }
    // The flag is still raised, so the code has not been taken yet; the next check looks again.
    if (waiting) return;
    // The flag clears only when the code command succeeded; a refusal arrives as
    // MsgChangeRefused before the flag is seen clear.
    pinPending_ = false;
    pinTimer_.stop();
    main_.messageDialog->ShowMessageBox(T(Text::Success), T(Text::PinChanged));
}

// ---- apply, restore, back, service ---------------------------------------------------------

void SettingsScreen::onSaveClicked() {
    // Raises only the save flag; the values themselves were forwarded as they were edited.
    if (!saveButton->isEnabled()) return;
    LampWorker* w = RunningWorker();
    if (!w) return;
    {
        WorkerHold hold(*w);
        w->PendingFlags[1] |= kF1Save;
    }
    w->Wake();
    undo_->clear(); // applied edits are the lamp's now
    DisableControls();
}

void SettingsScreen::onRestoreClicked() {
    if (!restoreButton->isEnabled()) return;
    LampWorker* w = RunningWorker();
    if (!w) return;
    // The backup step can cancel the restore before anything is sent.
    if (!BackupBeforeRiskyWrite()) return;
    {
        WorkerHold hold(*w);
        // Every pending flag is cleared first, so unsent edits, a code change among them, are
        // dropped and only the restore goes out.
        w->PendingFlags.fill(0);
        w->PendingFlags[1] |= kF1Restore;
        w->RestoreMode = 1;
    }
    w->Wake();
    if (pinPending_) {
        // The code change was withdrawn with every other request.
        pinPending_ = false;
        pinTimer_.stop();
        main_.messageDialog->ShowMessageBox(T(Text::ErrorTitle), T(Text::PinFailed));
    }
    // The dirty marks and the undo history describe edits that were just withdrawn. With live_
    // false, controls set from the restored values are not written back.
    weekdayDirty_ = weekendDirty_ = descriptionDirty_ = false;
    textDirty_.fill(false);
    undo_->clear();
    live_ = false;
    DisableControls();
}

void SettingsScreen::onBackClicked() {
    // Controls are disabled before leaving. With no running worker the screen returns at once;
    // otherwise it asks for the Open state and waits, and a refused request shows an error and
    // enables the controls again.
    if (!backButton->isEnabled()) return;
    DisableControls();
    LampWorker* w = main_.Worker();
    if (!w || !w->Running()) {
        ReturnToList();
        return;
    }
    if (!w->RequestState(WorkerState::Open, Target())) {
        main_.messageDialog->ShowError(T(Text::Error));
        EnableControls();
    }
}

void SettingsScreen::onServiceClicked() {
    // A hidden link is refused too, as is the Ctrl+H shortcut outside Russian.
    if (!serviceLink->isEnabled() || !serviceLink->isVisible()) return;
    LampWorker* w = RunningWorker();
    // Without a service screen there is nowhere to go: the session stays here.
    if (!w || !main_.MakeServiceScreen) return;
    MessageDialog* d = main_.messageDialog;
    if (!d->AskCode(3)) return;
    {
        WorkerHold hold(*w);
        // A code that starts with a space is replaced by the built-in service code. Either code
        // fills bytes 16..31 of AccessCodes, inside the hold.
        const std::array<uint8_t, 16> typed = d->TypedCode();
        const std::array<uint8_t, 16>& code =
            typed[0] == ' ' ? main_.Constants().ServiceCode : typed;
        std::copy(code.begin(), code.end(), w->AccessCodes.begin() + 16);
    }
    DisableControls();
    // The service screen is made only once; its Target is then stored in the worker's
    // ServiceWindow.
    if (!main_.serviceScreen) {
        main_.serviceScreen = main_.MakeServiceScreen(main_);
        if (main_.serviceScreen) w->ServiceWindow.store(main_.serviceScreen->Target());
    }
    // As with Back, the request can be refused, and then the error shows and the controls come
    // back.
    if (!w->RequestState(WorkerState::OpenService, Target())) {
        main_.messageDialog->ShowError(T(Text::Error));
        EnableControls();
    }
}

// ---- enabling ------------------------------------------------------------------------------

void SettingsScreen::DisableControls() {
    // The wait animation shows while the controls are off.
    for (QWidget* c : std::initializer_list<QWidget*>{
             power1PlusButton, power1Slider,        power1MinusButton, power2PlusButton,
             power2Slider,     power2MinusButton,   chainButton,       firmwareButton,
             timeZoneEdit,     photoButton,         softStartButton,   compensationButton,
             gpsButton,        descriptionEdit,     pinChangeLink,     serviceLink,
             autoButton,       weekendEnableButton, oldClock,          newClock,
             weekdayButton,    weekendButton,       linearViewButton,  circleViewButton,
             saveButton,       backButton,          restoreButton,     loadFileButton,
             saveFileButton})
        c->setEnabled(false);
    for (QLineEdit* e : zoneNameEdits)
        e->setEnabled(false);
    waitAnimation->show();
}

void SettingsScreen::EnableControls() {
    for (QWidget* c : std::initializer_list<QWidget*>{
             power1PlusButton,    power1Slider,      power1MinusButton,  power2PlusButton,
             power2Slider,        power2MinusButton, firmwareButton,     timeZoneEdit,
             photoButton,         softStartButton,   compensationButton, gpsButton,
             descriptionEdit,     pinChangeLink,     serviceLink,        autoButton,
             weekendEnableButton, oldClock,          newClock,           weekdayButton,
             weekendButton,       linearViewButton,  circleViewButton,   saveButton,
             backButton,          restoreButton,     loadFileButton,     saveFileButton})
        c->setEnabled(true);
    for (QLineEdit* e : zoneNameEdits)
        e->setEnabled(true);
    // The chain button is left out of the list above and is enabled only when IsFirmware320 is
    // false.
    chainButton->setEnabled(!IsFirmware320());
    waitAnimation->hide();
}

// ---- keys and activation -------------------------------------------------------------------

// Shortcuts act on the key press, each only while its control is enabled.
void SettingsScreen::keyPressEvent(QKeyEvent* event) {
    // Only Ctrl chords are handled, and never as auto-repeat, so holding a key steps a bar once.
    if (!(event->modifiers() & Qt::ControlModifier) || event->isAutoRepeat()) {
        Screen::keyPressEvent(event);
        return;
    }
    auto click = [](QPushButton* b) {
        if (b->isEnabled()) b->click();
    };
    auto step = [](QSlider* bar, int by) {
        // Steps are clamped to 0..125; QSlider also keeps the value inside its own range.
        if (bar->isEnabled()) bar->setValue(std::clamp(bar->value() + by, 0, 125));
    };
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_5:
        click(backButton);
        break;
    case Qt::Key_1:
        click(loadFileButton);
        break;
    case Qt::Key_2:
        click(saveFileButton);
        break;
    case Qt::Key_3:
        click(saveButton);
        break;
    case Qt::Key_4:
        click(restoreButton);
        break;
    case Qt::Key_H:
        // Ctrl+H needs Russian and a visible service link, the same conditions FormActivate sets
        // for showing it.
        if (Lang() == 0 && serviceLink->isVisible()) click(serviceLink);
        break;
    case Qt::Key_Q:
        step(power1Slider, 1);
        break;
    case Qt::Key_A:
        step(power1Slider, -1);
        break;
    case Qt::Key_W:
        step(power2Slider, 1);
        break;
    case Qt::Key_S:
        step(power2Slider, -1);
        break;
    case Qt::Key_X:
        click(chainButton);
        break;
    case Qt::Key_Z:
        // Ctrl+Z undoes and Ctrl+Shift+Z redoes, whatever controls are enabled.
        if (event->modifiers() & Qt::ShiftModifier)
            undo_->redo();
        else
            undo_->undo();
        break;
    // Other Ctrl keys go on to the base handler unaccepted.
    default:
        Screen::keyPressEvent(event);
        return;
    }
    event->accept();
}

void SettingsScreen::mousePressEvent(QMouseEvent* event) {
    // A click on the background takes the focus from the edits.
    if (QWidget* f = focusWidget()) f->clearFocus();
    setFocus();
    Screen::mousePressEvent(event);
}

bool SettingsScreen::eventFilter(QObject* watched, QEvent* event) {
    // A press on a clock counts in dragSerial_ and marks the clock "pressed" until release;
    // returning false lets the clock still get the event.
    if (watched == oldClock || watched == newClock) {
        if (event->type() == QEvent::MouseButtonPress) {
            ++dragSerial_;
            watched->setProperty("pressed", true);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            watched->setProperty("pressed", false);
        }
        return false;
    }
    // Hovering a zone's name edit or its badge sets both tooltips to the current name, so they
    // follow edits without an update on each keystroke.
    if (event->type() == QEvent::Enter) {
        for (int k = 0; k < ZoneCount; ++k) {
            const size_t i = static_cast<size_t>(k);
            if (watched == zoneNameEdits[i] || watched == zoneBadges[i]) {
                const QString name = zoneNameEdits[i]->text();
                zoneNameEdits[i]->setToolTip(name);
                zoneBadges[i]->setToolTip(name);
            }
        }
    }
    return Screen::eventFilter(watched, event);
}

void SettingsScreen::FormActivate() {
    // live_ is set and the controls are enabled before the worker is checked, so they are enabled
    // even without a running worker.
    live_ = true;
    EnableControls();
    if (!RunningWorker()) return;
    SetCaptions();
    DrawBadges();
    // The four-point items carry the letter of the language (evening, night, morning, day).
    const char16_t* letters = Lang() == 0 ? u"ВНУД" : u"ENMD";
    for (OldClock::OldSchedule* d : {&WeekdayOld, &WeekendOld})
        for (int i = 0; i < 4 && i < d->Count(); ++i)
            d->Item(i)->Label = letters[i];
    firmwarePercentLabel->hide();
    firmwareProgressLabel->hide();
    // The service link shows only in Russian and outside the linear view.
    serviceLink->setVisible(Lang() == 0 && !linearViewButton->isChecked());
    weekendEnableButton->hide();
    weekendEnableLabel->hide();
    weekdayButton->setChecked(true);
    // The weekday schedule is on display as its button says.
    AttachDay(0);
    setFocus();
}

void SettingsScreen::FormDeactivate() {
    // From here on, values the program sets on the controls are not forwarded.
    live_ = false;
}
