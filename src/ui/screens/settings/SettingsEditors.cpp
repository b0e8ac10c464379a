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
    const auto& L = Layout();
    const uint16_t setting = settings::SettingOf(position);
    (matrix == 1 ? L.Led1Setting : L.Led2Setting).Set(ShownView(), setting);
    WriteSettings(main_.Worker(), newLayoutShown_, [&](LampWorker& w, MutableByteView block) {
        (matrix == 1 ? L.Led1Setting : L.Led2Setting).Set(block, setting);
        w.PendingFlags[0] |= matrix == 1 ? kF0Power1 : kF0Power2;
    });
}

void SettingsScreen::onPower1Changed(int position) {
    ePM1->setText(QString::number(position));
    if (!live_) return;
    WritePower(1, position);
    if (bChain->isChecked() && tbPM2->value() != position) {
        SetPosition(tbPM2, ePM2, position);
        WritePower(2, position);
    }
}

void SettingsScreen::onPower2Changed(int position) {
    ePM2->setText(QString::number(position));
    if (!live_) return;
    WritePower(2, position);
    if (bChain->isChecked() && tbPM1->value() != position) {
        SetPosition(tbPM1, ePM1, position);
        WritePower(1, position);
    }
}

void SettingsScreen::onPlusMinusClicked() {
    auto* b = qobject_cast<QPushButton*>(sender());
    if (!b || !b->isEnabled()) return;
    QSlider* bar = (b == bPlusM1 || b == bMinusM1) ? tbPM1 : tbPM2;
    const int step = (b == bPlusM1 || b == bPlusM2) ? 1 : -1;
    bar->setValue(std::clamp(bar->value() + step, bar->minimum(), bar->maximum()));
}

void SettingsScreen::onChainClicked() {
    const bool on = bChain->isChecked();
    SetToggle(bChain, on);
    bChain->setText(QStringLiteral("⛓"));
    if (on && tbPM1->value() != tbPM2->value()) {
        // The higher bar comes down to the lower one.
        if (tbPM1->value() > tbPM2->value())
            tbPM1->setValue(tbPM2->value());
        else
            tbPM2->setValue(tbPM1->value());
    }
}

// ---- options -------------------------------------------------------------------------------

void SettingsScreen::WriteOption(QPushButton* b, const records::Bit& bit, int flagByte,
                                 uint8_t flag) {
    const bool on = b->isChecked();
    if (!live_ || !RunningWorker()) {
        SetToggle(b, !on); // not taken
        return;
    }
    SetToggle(b, on);
    bit.Set(ShownView(), on);
    WriteSettings(main_.Worker(), newLayoutShown_, [&](LampWorker& w, MutableByteView block) {
        bit.Set(block, on);
        w.PendingFlags[static_cast<size_t>(flagByte)] |= flag;
    });
}

void SettingsScreen::onPhotoClicked() {
    WriteOption(bPhoto, Layout().PhotoSensorOn, 0, kF0Photo);
}
void SettingsScreen::onSlowClicked() {
    WriteOption(bSlow, Layout().SoftStartOn, 0, kF0Slow);
}
void SettingsScreen::onDegradationClicked() {
    WriteOption(bDegradation, Layout().DegradationOn, 0, kF0Degradation);
}
void SettingsScreen::onGpsClicked() {
    WriteOption(bGPS, Layout().GpsOn, 1, kF1Gps);
}

// ---- time zone -----------------------------------------------------------------------------

void SettingsScreen::WriteTimeZone(int zone) {
    const auto& L = Layout();
    L.TimeZone.Set(ShownView(), static_cast<int8_t>(zone));
    WriteSettings(main_.Worker(), newLayoutShown_, [&](LampWorker& w, MutableByteView block) {
        L.TimeZone.Set(block, static_cast<int8_t>(zone));
        w.PendingFlags[1] |= kF1Zone;
    });
}

void SettingsScreen::onTimeZoneEdited(const QString& text) {
    if (!RunningWorker()) return;
    const std::optional<int> zone = settings::ParseZone(text);
    if (!zone) return;
    const int received = Layout().TimeZone.Get(ByteView(Cur(), Layout().Size));
    // The range settings files and the command line take, so that every zone set here
    // can be saved and loaded again.
    if (*zone < kMinZone || *zone > kMaxZone) {
        eTimeZone->setText(settings::ZoneText(received));
        return;
    }
    if (*zone > 0 && *zone != received && !text.startsWith(QLatin1Char('+')))
        eTimeZone->setText(settings::ZoneText(*zone));
    eTimeZone->setCursorPosition(static_cast<int>(eTimeZone->text().size()));
    WriteTimeZone(*zone);
}

void SettingsScreen::onTimeZoneFinished() {
    if (!RunningWorker()) return;
    const std::optional<int> zone = settings::ParseZone(eTimeZone->text());
    const int received = Layout().TimeZone.Get(ByteView(Cur(), Layout().Size));
    if (!zone || *zone < kMinZone || *zone > kMaxZone) {
        eTimeZone->setText(settings::ZoneText(received));
        return;
    }
    eTimeZone->setText(settings::ZoneText(*zone));
    WriteTimeZone(*zone);
}

// ---- description ---------------------------------------------------------------------------

void SettingsScreen::onDescriptionEdited(const QString& text) {
    const int bad = settings::UnstorableAt(text);
    if (bad >= 0) {
        // Taken out again: the lamp would store another character, or cut the text there.
        QString kept = text;
        kept.remove(bad, 1);
        const int caret = eDescription->cursorPosition();
        eDescription->setText(kept);
        eDescription->setCursorPosition(std::max(0, caret - 1));
        main_.Warning->ShowMessageBox(T(Text::ErrorTitle), T(Text::BadCharacter));
        if (settings::UnstorableAt(kept) >= 0) return;
        onDescriptionEdited(kept);
        return;
    }
    const auto& L = Layout();
    // Only an empty edit is an empty description (the placeholder is not text).
    const std::vector<uint8_t> bytes = *settings::LampTextBytes(text, L.Description.Width);
    std::copy(bytes.begin(), bytes.end(), Shown() + L.Description.Offset);
    descriptionDirty_ = true;
    WriteSettings(main_.Worker(), newLayoutShown_, [&](LampWorker& w, MutableByteView block) {
        std::copy(bytes.begin(), bytes.end(), block.MutableData() + L.Description.Offset);
        w.PendingFlags[1] |= kF1Description;
    });
}

// ---- access code ---------------------------------------------------------------------------

void SettingsScreen::onPinClicked() {
    if (!llabPIN1->isEnabled()) return;
    MessageDialog* d = main_.Warning;
    if (!d->AskCode(0)) return;
    const std::array<uint8_t, 16> first = d->TypedCode();
    if (!d->AskCode(1)) return;
    if (d->TypedCode() != first) {
        d->ShowMessageBox(T(Text::ErrorTitle), T(Text::PinMismatch));
        return;
    }
    LampWorker* w = RunningWorker();
    if (!w) return;
    {
        WorkerHold hold(*w);
        w->NewCode = first;
        w->PendingFlags[2] |= kF2Code;
    }
    w->Wake();
    // Reported once the lamp took it (CheckPinResult), not now.
    pinPending_ = true;
    pinTimer_.start();
}

void SettingsScreen::CheckPinResult() {
    if (!pinPending_) {
        pinTimer_.stop();
        return;
    }
    LampWorker* w = RunningWorker();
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
    if (waiting) return;
    // The flag clears only when the code command succeeded; a refusal arrives as
    // MsgChangeRefused before the flag is seen clear.
    pinPending_ = false;
    pinTimer_.stop();
    main_.Warning->ShowMessageBox(T(Text::Success), T(Text::PinChanged));
}

// ---- apply, restore, back, service ---------------------------------------------------------

void SettingsScreen::onSaveClicked() {
    if (!bSave->isEnabled()) return;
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
    if (!bRestore->isEnabled()) return;
    LampWorker* w = RunningWorker();
    if (!w) return;
    if (!BackupBeforeRiskyWrite()) return;
    {
        WorkerHold hold(*w);
        w->PendingFlags.fill(0);
        w->PendingFlags[1] |= kF1Restore;
        w->RestoreMode = 1;
    }
    w->Wake();
    if (pinPending_) {
        // The code change was withdrawn with every other request.
        pinPending_ = false;
        pinTimer_.stop();
        main_.Warning->ShowMessageBox(T(Text::ErrorTitle), T(Text::PinFailed));
    }
    weekdayDirty_ = weekendDirty_ = descriptionDirty_ = false;
    textDirty_.fill(false);
    undo_->clear();
    live_ = false;
    DisableControls();
}

void SettingsScreen::onBackClicked() {
    if (!bBack->isEnabled()) return;
    DisableControls();
    LampWorker* w = main_.Worker();
    if (!w || !w->Running()) {
        ReturnToList();
        return;
    }
    if (!w->RequestState(WorkerState::Open, Target())) {
        main_.Warning->ShowError(T(Text::Error));
        EnableControls();
    }
}

void SettingsScreen::onServiceClicked() {
    if (!bSmartSet->isEnabled() || !bSmartSet->isVisible()) return;
    LampWorker* w = RunningWorker();
    // Without a service screen there is nowhere to go: the session stays here.
    if (!w || !main_.MakeServiceScreen) return;
    MessageDialog* d = main_.Warning;
    if (!d->AskCode(3)) return;
    {
        WorkerHold hold(*w);
        const std::array<uint8_t, 16> typed = d->TypedCode();
        const std::array<uint8_t, 16>& code =
            typed[0] == ' ' ? main_.Constants().ServiceCode : typed;
        std::copy(code.begin(), code.end(), w->AccessCodes.begin() + 16);
    }
    DisableControls();
    if (!main_.fService) {
        main_.fService = main_.MakeServiceScreen(main_);
        if (main_.fService) w->ServiceWindow.store(main_.fService->Target());
    }
    if (!w->RequestState(WorkerState::OpenService, Target())) {
        main_.Warning->ShowError(T(Text::Error));
        EnableControls();
    }
}

// ---- enabling ------------------------------------------------------------------------------

void SettingsScreen::DisableControls() {
    for (QWidget* c : std::initializer_list<QWidget*>{
             bPlusM1,  tbPM1,        bMinusM1,  bPlusM2,   tbPM2,   bMinusM2,
             bChain,   bProg,        eTimeZone, bPhoto,    bSlow,   bDegradation,
             bGPS,     eDescription, llabPIN1,  bSmartSet, bAuto,   bWeekendEnable,
             ClockOld, ClockNew,     bWeekday,  bWeekend,  bLinear, bCircle,
             bSave,    bBack,        bRestore,  bSetLoad,  bSetSave})
        c->setEnabled(false);
    for (QLineEdit* e : eZone)
        e->setEnabled(false);
    imWait->show();
}

void SettingsScreen::EnableControls() {
    for (QWidget* c : std::initializer_list<QWidget*>{
             bPlusM1,   tbPM1,   bMinusM1,       bPlusM2,      tbPM2,    bMinusM2,     bProg,
             eTimeZone, bPhoto,  bSlow,          bDegradation, bGPS,     eDescription, llabPIN1,
             bSmartSet, bAuto,   bWeekendEnable, ClockOld,     ClockNew, bWeekday,     bWeekend,
             bLinear,   bCircle, bSave,          bBack,        bRestore, bSetLoad,     bSetSave})
        c->setEnabled(true);
    for (QLineEdit* e : eZone)
        e->setEnabled(true);
    bChain->setEnabled(!IsFirmware320());
    imWait->hide();
}

// ---- keys and activation -------------------------------------------------------------------

// Shortcuts act on the key press, each only while its control is enabled.
void SettingsScreen::keyPressEvent(QKeyEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier) || event->isAutoRepeat()) {
        Screen::keyPressEvent(event);
        return;
    }
    auto click = [](QPushButton* b) {
        if (b->isEnabled()) b->click();
    };
    auto step = [](QSlider* bar, int by) {
        if (bar->isEnabled()) bar->setValue(std::clamp(bar->value() + by, 0, 125));
    };
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_5:
        click(bBack);
        break;
    case Qt::Key_1:
        click(bSetLoad);
        break;
    case Qt::Key_2:
        click(bSetSave);
        break;
    case Qt::Key_3:
        click(bSave);
        break;
    case Qt::Key_4:
        click(bRestore);
        break;
    case Qt::Key_H:
        if (Lang() == 0 && bSmartSet->isVisible()) click(bSmartSet);
        break;
    case Qt::Key_Q:
        step(tbPM1, 1);
        break;
    case Qt::Key_A:
        step(tbPM1, -1);
        break;
    case Qt::Key_W:
        step(tbPM2, 1);
        break;
    case Qt::Key_S:
        step(tbPM2, -1);
        break;
    case Qt::Key_X:
        click(bChain);
        break;
    case Qt::Key_Z:
        if (event->modifiers() & Qt::ShiftModifier)
            undo_->redo();
        else
            undo_->undo();
        break;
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
    if (watched == ClockOld || watched == ClockNew) {
        if (event->type() == QEvent::MouseButtonPress) {
            ++dragSerial_;
            watched->setProperty("pressed", true);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            watched->setProperty("pressed", false);
        }
        return false;
    }
    if (event->type() == QEvent::Enter) {
        for (int k = 0; k < ZoneCount; ++k) {
            const size_t i = static_cast<size_t>(k);
            if (watched == eZone[i] || watched == zoneBadges[i]) {
                const QString name = eZone[i]->text();
                eZone[i]->setToolTip(name);
                zoneBadges[i]->setToolTip(name);
            }
        }
    }
    return Screen::eventFilter(watched, event);
}

void SettingsScreen::FormActivate() {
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
    labPercent->hide();
    labFirmwareProcess->hide();
    bSmartSet->setVisible(Lang() == 0 && !bLinear->isChecked());
    bWeekendEnable->hide();
    labWeekendEnable->hide();
    bWeekday->setChecked(true);
    // The weekday schedule is on display as its button says.
    AttachDay(0);
    setFocus();
}

void SettingsScreen::FormDeactivate() {
    live_ = false;
}
