/*
 * Shows and edits the lamp's service block. Each received block is copied from the worker's
 * EditImage into cur_, and ShowService redraws only the parts that differ from shown_. A user's
 * bar move or edit writes the new value into EditImage and sets its PendingFlags bit through
 * Forward, then wakes the worker; nothing goes out unless live_ is set. Save, restore and back
 * disable the controls until the matching message enables them again. A restore steps restoring_
 * through 1 and 2 so the restored block is drawn in full before live_ returns.
 */
#include "ui/screens/settings/ServiceScreen.h"

#include "core/radio/Records.h"
#include "core/text/LampTime.h"
#include "ui/app/Artwork.h"
#include "ui/app/MainWindow.h"
#include "ui/app/MessageDialog.h"
#include "ui/screens/lamp/LampListScreen.h"
#include "ui/screens/settings/CurvesPage.h"
#include "ui/screens/settings/ServiceNumberEdit.h"
#include "ui/screens/settings/ServiceTexts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>

#include <cmath>
#include <cstring>

using records::ServiceBlock;
using service::ServiceNumberEdit;
using service::ServiceText;

namespace {

// Change flags of the service block: PendingFlags byte and bit.
struct Flag {
    // An index into the worker's PendingFlags.
    int byte;
    // The mask within that byte; several values share a byte, so Forward ORs the bit in.
    uint8_t bit;
};
// For example, kSlope and kInterval both sit in byte 3 as 0x01 and 0x02, and kSave and kRestore
// share byte 1.
constexpr Flag kMinPower{2, 0x04}, kCriticalTemp{2, 0x40}, kOffTemp{2, 0x80}, kSlope{3, 0x01},
    kInterval{3, 0x02}, kJournalClear{3, 0x04}, kMaxPower1{3, 0x08}, kMaxPower2{3, 0x10},
    kPhotoFactor{3, 0x20}, kPhotoWindow{3, 0x40}, kOffFlag{3, 0x80}, kLowBoundary{4, 0x01},
    kHighBoundary{4, 0x02}, kSunFirst{4, 0x04}, kSunSecond{4, 0x08}, kSave{1, 0x20},
    kRestore{1, 0x40};

// Restore modes: the parameters, or the curves.
constexpr uint8_t kRestoreParameters = 2;
// onRestoreClicked stores this in RestoreMode when the curves page is shown, and
// kRestoreParameters otherwise.
constexpr uint8_t kRestoreCurves = 3;

// A read-only view over a whole block, for the field accessors.
ByteView View(const ServiceScreen::Block& b) {
    return ByteView(b.data(), b.size());
}

} // namespace

// BuildWidgets runs first because every connection below uses a pointer it fills.
ServiceScreen::ServiceScreen(MainWindow& main) : Screen(main) {
    setObjectName(QStringLiteral("serviceScreen"));
    setFocusPolicy(Qt::StrongFocus);
    BuildWidgets();

    connect(saveButton, &QPushButton::clicked, this, &ServiceScreen::onSaveClicked);
    connect(restoreButton, &QPushButton::clicked, this, &ServiceScreen::onRestoreClicked);
    connect(switchButton, &QPushButton::clicked, this, &ServiceScreen::onSwitchClicked);
    connect(backButton, &QPushButton::clicked, this, &ServiceScreen::onBackClicked);
    connect(journalClearButton, &QPushButton::clicked, this, &ServiceScreen::onJournalClearClicked);
    connect(offFlagButton, &QPushButton::clicked, this, &ServiceScreen::onOffFlagClicked);
    for (QSlider* bar : {minPowerBar, criticalTempBar, offTempBar, slopeBar, intervalBar}) {
        // Only a user's move reaches here: ShowService sets the bars with signals blocked.
        connect(bar, &QSlider::valueChanged, this, [this, bar] {
            UpdateCompanions();
            OnBarMoved(bar);
        });
    }
    for (ServiceNumberEdit* e :
         {maxPower1Edit, maxPower2Edit, sunFirstEdit, sunSecondEdit, lowBoundaryEdit,
          highBoundaryEdit, photoWindowEdit, photoFactorEdit}) {
        // textEdited comes only from the user's typing, not from setText, so a value drawn by
        // ShowService is never sent back. Each accepted keystroke is forwarded at once.
        connect(e, &QLineEdit::textEdited, this, [this, e] { CommitEdit(e); });
        // Focus-out or Enter puts the lamp's value back in place of a text that cannot be sent.
        connect(e, &ServiceNumberEdit::left, this, [this, e] { OnEditLeft(e); });
    }

    // The labels and the off-flag icon get a first state before any block arrives.
    UpdateCompanions();
    SetOffFlagPicture(false);
    // The screen sees its shortcut keys before the control that has the focus.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool ServiceScreen::CurvesShown() const {
    // This decides the restore mode and the switch button's text.
    return pages->currentWidget() == curves;
}

// ---- showing the received block ------------------------------------------------------------

void ServiceScreen::ShowService() {
    // When the screen is not live (a new visit or a restore), every widget is redrawn whatever
    // shown_ holds.
    const bool all = !live_;
    const ByteView c = View(cur_);
    // A field counts as changed when its bytes in cur_ differ from those last drawn.
    auto changed = [&](size_t offset, size_t size) {
        return all || std::memcmp(cur_.data() + offset, shown_.data() + offset, size) != 0;
    };
    {
        // Signals are blocked so setValue does not reach the valueChanged handler, which would
        // forward the value back to the lamp. The UpdateCompanions call after the block makes up
        // for the label updates skipped here.
        const QSignalBlocker b1(minPowerBar), b2(criticalTempBar), b3(offTempBar), b4(slopeBar),
            b5(intervalBar);
        if (changed(ServiceBlock.CriticalTemp.Offset, 1))
            criticalTempBar->setValue(ServiceBlock.CriticalTemp.Get(c));
        // The block keeps hundredths of a percent: 2500 puts the bar at 25.
        if (changed(ServiceBlock.MinPower.Offset, 2))
            minPowerBar->setValue(ServiceBlock.MinPower.Get(c) / 100);
        if (changed(ServiceBlock.SwitchOffTemp.Offset, 1))
            offTempBar->setValue(ServiceBlock.SwitchOffTemp.Get(c));
        if (changed(ServiceBlock.Slope.Offset, 2))
            slopeBar->setValue(service::SlopePosition(ServiceBlock.Slope.Get(c)));
        if (changed(ServiceBlock.MaintenanceInterval.Offset, 2))
            intervalBar->setValue(
                service::IntervalPosition(ServiceBlock.MaintenanceInterval.Get(c)));
    }
    UpdateCompanions();

    // An edit the user is typing in keeps its text while it says the received value.
    auto show = [&](ServiceNumberEdit* e, size_t offset, size_t size) {
        if (!changed(offset, size)) return;
        const QString text = ReceivedText(e);
        // The typed text is kept when it parses to the same number as the received text under the
        // edit's profile.
        if (e->hasFocus() && e->Value() && service::ParseComma(text, e->Profile()) == e->Value())
            return;
        e->setText(text);
    };
    // The four-byte sizes are the float fields; the window further down is a two-byte field.
    show(photoFactorEdit, ServiceBlock.GlassDarkening.Offset, 4);
    show(maxPower1Edit, ServiceBlock.NominalPower1.Offset, 4);
    show(maxPower2Edit, ServiceBlock.NominalPower2.Offset, 4);
    show(lowBoundaryEdit, ServiceBlock.MinIllumination.Offset, 4);
    show(highBoundaryEdit, ServiceBlock.NormalIllumination.Offset, 4);
    // The sun angles are compared against the last angle each one converted, not against shown_.
    ShowSunAngle(0, all);
    ShowSunAngle(1, all);
    if (changed(ServiceBlock.SwitchOffAllowed.Offset, 1))
        SetOffFlagPicture(ServiceBlock.SwitchOffAllowed.Get(c) != 0);
    show(photoWindowEdit, ServiceBlock.AdjustmentWindow.Offset, 2);

    // Each profile is 22 bytes: its 11 points of two bytes each.
    curves->ShowProfiles(cur_, changed(ServiceBlock.Profile1.Offset, 22),
                         changed(ServiceBlock.Profile2.Offset, 22));
    // shown_ is updated only after drawing, so the next call compares against what is now on
    // screen.
    shown_ = cur_;
}

void ServiceScreen::ShowSunAngle(int which, bool all) {
    const auto& field = which == 0 ? ServiceBlock.SunAngle1 : ServiceBlock.SunAngle2;
    ServiceNumberEdit* edit = which == 0 ? sunFirstEdit : sunSecondEdit;
    QLabel* unit = which == 0 ? sunFirstUnit : sunSecondUnit;
    const float angle = field.Get(View(cur_));
    const size_t i = static_cast<size_t>(which);
    // The conversion searches the year's extremes: only for an angle not yet shown.
    if (!all && sunKnown_[i] && std::memcmp(&angle, &sunShownAngle_[i], sizeof angle) == 0) return;
    sunKnown_[i] = true;
    sunShownAngle_[i] = angle;
    ++sunConversions_;
    // With minutes, the edit switches to whole minutes within the range sun_ gives for this angle;
    // without them, it falls back to degrees 0..180 with two decimals.
    const auto minutes = sun_.SunAngleToMinutes(angle, which, LampLocation());
    if (minutes) {
        sunMinutes_[i] = *minutes;
        edit->Tag = MinutesTag;
        edit->SetProfile({static_cast<double>(sun_.MaxMinutes(which)),
                          static_cast<double>(sun_.MinMinutes(which)), 0, true});
        unit->setText(QStringLiteral("мин"));
    } else {
        edit->Tag = 0;
        edit->SetProfile({180, 0, 2, false});
        unit->setText(QStringLiteral("°"));
    }
    // The profile is set before this test, so the typed text is judged in the new unit.
    if (!(edit->hasFocus() && edit->Value() &&
          service::ParseComma(ReceivedText(edit), edit->Profile()) == edit->Value()))
        edit->setText(ReceivedText(edit));
}

QString ServiceScreen::ReceivedText(ServiceNumberEdit* e) const {
    const ByteView c = View(cur_);
    if (e == photoFactorEdit) return service::CommaNumber(ServiceBlock.GlassDarkening.Get(c), 2);
    if (e == maxPower1Edit) return service::CommaNumber(ServiceBlock.NominalPower1.Get(c), 0);
    if (e == maxPower2Edit) return service::CommaNumber(ServiceBlock.NominalPower2.Get(c), 0);
    if (e == lowBoundaryEdit) return service::CommaNumber(ServiceBlock.MinIllumination.Get(c), 1);
    if (e == highBoundaryEdit)
        return service::CommaNumber(ServiceBlock.NormalIllumination.Get(c), 1);
    // Hundredths of a percent are shown as whole percent: 2550 shows as 25.
    if (e == photoWindowEdit) return QString::number(ServiceBlock.AdjustmentWindow.Get(c) / 100);
    if (e == sunFirstEdit || e == sunSecondEdit) {
        const int which = e == sunFirstEdit ? 0 : 1;
        const float angle = (which == 0 ? ServiceBlock.SunAngle1 : ServiceBlock.SunAngle2).Get(c);
        // In minutes mode the text comes from the last conversion in ShowSunAngle, not from the
        // block.
        if (e->Tag == MinutesTag) return QString::number(sunMinutes_[static_cast<size_t>(which)]);
        return service::CommaNumber(angle, 2);
    }
    // Any other widget gets an empty text.
    return {};
}

SunLocation ServiceScreen::LampLocation() {
    SunLocation where;
    LampWorker* w = main_.Worker();
    // Without a worker, the location stays default-constructed.
    if (!w) return where;
    // The hold covers every read of EditImage below.
    WorkerHold hold(*w);
    // The older block counts when its lamp clock is set, else the newer one.
    const ByteView oldBlock(w->EditImage.data() + LampWorker::SettingsOldOffset,
                            LampWorker::SettingsOldSize);
    const ByteView newBlock(w->EditImage.data() + LampWorker::SettingsNewOffset,
                            LampWorker::SettingsNewSize);
    // A zero lamp clock in the older block means its clock is unset, so the newer block is used.
    const bool useOld = records::SettingsOld.LampClock.Get(oldBlock) != 0;
    const ByteView b = useOld ? oldBlock : newBlock;
    const auto& layout = useOld ? records::SettingsOld : records::SettingsNew;
    where.LongitudeMicro = layout.Longitude.Get(b);
    where.LatitudeMicro = layout.Latitude.Get(b);
    // Only the date of the lamp clock goes into the location.
    const LampDateTime d = SecondsToDateTime(layout.LampClock.Get(b));
    where.Day = d.Day;
    where.Month = d.Month;
    where.Year = d.Year;
    return where;
}

void ServiceScreen::UpdateCompanions() {
    minPowerText->setText(QString::number(minPowerBar->value()) + QStringLiteral(" %"));
    // Temperatures carry a plus sign: 75 shows as "+75 °C".
    criticalTempText->setText(QStringLiteral("+") + QString::number(criticalTempBar->value()) +
                              QStringLiteral(" °C"));
    offTempText->setText(QStringLiteral("+") + QString::number(offTempBar->value()) +
                         QStringLiteral(" °C"));
    slopeText->setText(QString::number(slopeBar->value()) + QStringLiteral(" сек."));
    // The maintenance period text depends on both the language and the bar position.
    intervalText->setText(service::IntervalText(main_.LanguageIndex, intervalBar->value()));
}

void ServiceScreen::SetOffFlagPicture(bool on) {
    // offFlag_ is the state last confirmed; onOffFlagClicked reads it rather than the button's own
    // check.
    offFlag_ = on;
    offFlagButton->setChecked(on);
    offFlagButton->setIcon(QIcon(
        SvgPixmap(on ? QStringLiteral("pic_ok") : QStringLiteral("pic_free"), QSize(22, 22))));
}

// ---- forwarding the user's changes ---------------------------------------------------------

bool ServiceScreen::Forward(int byte, uint8_t bit, const std::function<void(uint8_t*)>& write) {
    LampWorker* w = main_.Worker();
    // While the screen is not live the change is dropped, not queued, and the caller learns this
    // from the false result.
    if (!live_ || !w || !w->Running()) return false;
    {
        WorkerHold hold(*w);
        // The value goes into the service block inside EditImage and its flag is set under the
        // same hold, so the worker sees both together. An empty `write` only sets the flag.
        if (write) write(w->EditImage.data() + LampWorker::ServiceOffset);
        w->PendingFlags[static_cast<size_t>(byte)] |= bit;
    }
    // The worker is woken after the hold is released.
    w->Wake();
    return true;
}

void ServiceScreen::OnBarMoved(QSlider* bar) {
    const int pos = bar->value();
    // A view of the whole service block at the pointer Forward passes in.
    auto block = [](uint8_t* b) { return MutableByteView(b, BlockSize); };
    if (bar == minPowerBar) {
        Forward(kMinPower.byte, kMinPower.bit, [&](uint8_t* b) {
            // Whole percent goes back to hundredths: position 25 writes 2500.
            ServiceBlock.MinPower.Set(block(b), static_cast<uint16_t>(pos * 100));
        });
    } else if (bar == criticalTempBar) {
        Forward(kCriticalTemp.byte, kCriticalTemp.bit, [&](uint8_t* b) {
            // Temperatures are written as signed bytes.
            ServiceBlock.CriticalTemp.Set(block(b), static_cast<int8_t>(pos));
        });
    } else if (bar == offTempBar) {
        Forward(kOffTemp.byte, kOffTemp.bit, [&](uint8_t* b) {
            ServiceBlock.SwitchOffTemp.Set(block(b), static_cast<int8_t>(pos));
        });
    } else if (bar == slopeBar) {
        Forward(kSlope.byte, kSlope.bit,
                [&](uint8_t* b) { ServiceBlock.Slope.Set(block(b), service::SlopeValue(pos)); });
    } else if (bar == intervalBar) {
        Forward(kInterval.byte, kInterval.bit, [&](uint8_t* b) {
            ServiceBlock.MaintenanceInterval.Set(block(b),
                                                 static_cast<uint16_t>(service::IntervalDays(pos)));
        });
    }
}

void ServiceScreen::CommitEdit(ServiceNumberEdit* e) {
    const auto value = e->Value();
    if (!value) return; // empty, a lone "-" or out of range: nothing is sent
    auto block = [](uint8_t* b) { return MutableByteView(b, BlockSize); };
    // Writes one float field and sets its flag.
    auto real = [&](Flag f, const records::Field<float>& field, float v) {
        Forward(f.byte, f.bit, [&](uint8_t* b) { field.Set(block(b), v); });
    };
    const float v = static_cast<float>(*value);
    if (e == maxPower1Edit) {
        real(kMaxPower1, ServiceBlock.NominalPower1, v);
    } else if (e == maxPower2Edit) {
        real(kMaxPower2, ServiceBlock.NominalPower2, v);
    } else if (e == lowBoundaryEdit) {
        real(kLowBoundary, ServiceBlock.MinIllumination, v);
    } else if (e == highBoundaryEdit) {
        real(kHighBoundary, ServiceBlock.NormalIllumination, v);
    } else if (e == photoFactorEdit) {
        real(kPhotoFactor, ServiceBlock.GlassDarkening, v);
    } else if (e == photoWindowEdit) {
        Forward(kPhotoWindow.byte, kPhotoWindow.bit, [&](uint8_t* b) {
            // The value is rounded to a whole percent and then scaled: 25 writes 2500.
            ServiceBlock.AdjustmentWindow.Set(block(b),
                                              static_cast<uint16_t>(std::lround(*value) * 100));
        });
    } else if (e == sunFirstEdit || e == sunSecondEdit) {
        const int which = e == sunFirstEdit ? 0 : 1;
        // In minutes mode the edit sends the angle converted back from those minutes; in degrees
        // mode the typed value goes as it is.
        const float angle =
            e->Tag == MinutesTag
                ? static_cast<float>(sun_.MinutesToSunAngle(static_cast<int>(*value), which))
                : v;
        real(which == 0 ? kSunFirst : kSunSecond,
             which == 0 ? ServiceBlock.SunAngle1 : ServiceBlock.SunAngle2, angle);
    }
}

void ServiceScreen::OnEditLeft(ServiceNumberEdit* e) {
    // An edit left empty (or holding what cannot be sent) shows the lamp's value again;
    // nothing is written, so an emptied field never becomes 0 on the lamp.
    if (!e->Value()) e->setText(ReceivedText(e));
}

// ---- buttons -------------------------------------------------------------------------------

bool ServiceScreen::Ask(const QString& question) {
    // Without a message dialog the answer is no, so the action is not taken.
    return main_.messageDialog && main_.messageDialog->AskConfirm(question);
}

void ServiceScreen::onJournalClearClicked() {
    LampWorker* w = main_.Worker();
    // The journal is cleared only when the screen is live, the worker is running and the button is
    // enabled.
    if (!live_ || !w || !w->Running() || !journalClearButton->isEnabled()) return;
    if (!Ask(service::Question(main_.LanguageIndex, service::ServiceQuestion::ClearJournal)))
        return;
    // There is no value to write: only the flag goes to the lamp.
    Forward(kJournalClear.byte, kJournalClear.bit, {});
}

void ServiceScreen::onOffFlagClicked() {
    // The next state is taken from offFlag_, because the checkable button has already toggled
    // itself.
    const bool next = !offFlag_;
    if (!Forward(kOffFlag.byte, kOffFlag.bit, [&](uint8_t* b) {
            ServiceBlock.SwitchOffAllowed.Set(MutableByteView(b, BlockSize), next ? 1 : 0);
        })) {
        SetOffFlagPicture(offFlag_); // the button's own toggle is undone
        return;
    }
    SetOffFlagPicture(next);
}

void ServiceScreen::onSaveClicked() {
    LampWorker* w = main_.Worker();
    // Save does not depend on live_; it needs only an enabled button and a running worker.
    if (!saveButton->isEnabled() || !w || !w->Running()) return;
    // The controls stay disabled until MsgSaveRestoreDone enables them.
    EnableControls(false);
    {
        WorkerHold hold(*w);
        w->PendingFlags[static_cast<size_t>(kSave.byte)] |= kSave.bit;
    }
    w->Wake();
}

void ServiceScreen::onRestoreClicked() {
    LampWorker* w = main_.Worker();
    if (!restoreButton->isEnabled() || !w || !w->Running()) return;
    const bool curvesPage = CurvesShown();
    if (!Ask(service::Question(main_.LanguageIndex,
                               curvesPage ? service::ServiceQuestion::RestoreCurves
                                          : service::ServiceQuestion::RestoreParameters)))
        return;
    EnableControls(false);
    // Until the restored block is shown, nothing on the screen may be sent back.
    live_ = false;
    restoring_ = 1;
    {
        WorkerHold hold(*w);
        // Any change not yet sent is dropped, so only the restore request goes out.
        w->PendingFlags.fill(0);
        w->PendingFlags[static_cast<size_t>(kRestore.byte)] |= kRestore.bit;
        // The page on show decides what the lamp restores.
        w->RestoreMode = curvesPage ? kRestoreCurves : kRestoreParameters;
    }
    w->Wake();
}

void ServiceScreen::onSwitchClicked() {
    if (!switchButton->isEnabled()) return;
    const int lang = main_.LanguageIndex;
    if (CurvesShown()) {
        pages->setCurrentWidget(parametersPage);
        // The button always names the other page.
        switchButton->setText(service::Text(lang, ServiceText::Curves));
    } else {
        pages->setCurrentWidget(curves);
        switchButton->setText(service::Text(lang, ServiceText::Parameters));
    }
}

void ServiceScreen::onBackClicked() {
    if (!backButton->isEnabled()) return;
    EnableControls(false);
    LampWorker* w = main_.Worker();
    if (!w || !w->Running()) return;
    // MsgSettingsOpenDone answers this request and enables the controls again.
    if (!w->RequestState(WorkerState::OpenSettings, Target())) {
        main_.messageDialog->ShowError(
            service::Text(main_.LanguageIndex, ServiceText::RequestRefused));
        EnableControls(true); // no answer will come to enable them
    }
}

void ServiceScreen::EnableControls(bool on) {
    for (QWidget* c : std::initializer_list<QWidget*>{
             minPowerBar,      criticalTempBar, offTempBar,      slopeBar,      intervalBar,
             maxPower1Edit,    maxPower2Edit,   sunFirstEdit,    sunSecondEdit, lowBoundaryEdit,
             highBoundaryEdit, photoWindowEdit, photoFactorEdit, offFlagButton, journalClearButton,
             loadButton,       saveButton,      restoreButton,   switchButton,  backButton})
        c->setEnabled(on);
    // The curves page is disabled as a whole, together with all its buttons and charts.
    curves->setEnabled(on);
    // The wait animation shows exactly while the controls are disabled.
    waitAnimation->setVisible(!on);
}

// ---- messages ------------------------------------------------------------------------------

void ServiceScreen::OnReturnedToList() {
    EnableControls(true);
}

QString ServiceScreen::ReturnRefusedText() const {
    return service::Text(main_.LanguageIndex, ServiceText::RequestRefused);
}

// Returns 1 for a message this screen handled and 0 for one it did not.
intptr_t ServiceScreen::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    const int lang = main_.LanguageIndex;
    LampWorker* w = main_.Worker();
    switch (msg) {
    case MsgTransceiverLost:
        main_.messageDialog->ShowError(service::Text(lang, ServiceText::LostUsb));
        ReturnToList();
        return 1;
    case MsgLampLost:
        // A lost lamp is handled only when both parameters are zero.
        if (wParam != 0 || lParam != 0) return 0;
        main_.messageDialog->ShowError(service::Text(lang, ServiceText::LostLamp));
        ReturnToList();
        return 1;
    case MsgSettingsOpenDone:
        // On success the settings screen is shown.
        if (wParam == ResultDone) {
            EnableControls(true);
            if (main_.settingsScreen) main_.ShowScreen(main_.settingsScreen);
            return 1;
        }
        main_.messageDialog->ShowError(service::Text(
            lang, wParam == ResultFailed ? ServiceText::ErrorLimit : ServiceText::NoReceiver));
        // The worker is back in state 0, which answers nothing here: leave for the list.
        ReturnToList();
        EnableControls(true);
        return 1;
    case MsgSaveRestoreDone:
        EnableControls(true);
        if (restoring_ == 1 && w) {
            // This is the second step of a restore: the next MsgServiceChanged draws the restored
            // block and makes the screen live again.
            restoring_ = 2;
            // The restored block must come as a change even where it equals the old one.
            WorkerHold hold(*w);
            std::fill_n(w->EditImage.begin() + LampWorker::ServiceOffset, BlockSize, 0);
        }
        return 1;
    case MsgChangeRefused:
        // A refusal of the restore flag itself ends the restore with nothing restored.
        if (restoring_ && wParam == static_cast<uintptr_t>(kRestore.byte) &&
            lParam == kRestore.bit) {
            restoring_ = 0;
            // live_ follows activated_, so a screen left during the restore stays not live.
            live_ = activated_;
            EnableControls(true);
            return 1;
        }
        [[fallthrough]]; // the lamp's value is back in EditImage: show it
    case MsgServiceChanged:
        // Without a running worker the message is taken but nothing is shown.
        if (!w || !w->Running()) return 1;
        {
            WorkerHold hold(*w);
            // The block is copied under the hold. ShowService runs after the hold is released, and
            // ShowSunAngle may take its own hold through LampLocation.
            std::copy_n(w->EditImage.begin() + LampWorker::ServiceOffset, BlockSize, cur_.begin());
        }
        ShowService();
        // Once the restored block is drawn, changes may be sent again.
        if (restoring_ == 2) {
            restoring_ = 0;
            live_ = activated_;
        }
        return 1;
    case MsgDegradationCurve:
    case MsgLuxTempCurve:
        // The argument is true for the degradation curve and false for the brightness-temperature
        // curve.
        if (w && w->Running()) curves->ShowLampCurve(msg == MsgDegradationCurve);
        return 1;
    default:
        return 0;
    }
}

// ---- keys and activation -------------------------------------------------------------------

bool ServiceScreen::eventFilter(QObject* watched, QEvent* event) {
    // Only Ctrl key releases are taken here, before the focused control sees them; every other
    // event goes to the base filter.
    if (event->type() == QEvent::KeyRelease) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->modifiers() & Qt::ControlModifier) {
            keyReleaseEvent(k);
            // An accepted release stops here, so the focused edit never gets it.
            if (k->isAccepted()) return true;
        }
    }
    return Screen::eventFilter(watched, event);
}

// Ctrl+Backspace or Ctrl+5 back, Ctrl+2 save, Ctrl+3 restore, Ctrl+4 switch pages, on
// release and only where the button is enabled.
void ServiceScreen::keyReleaseEvent(QKeyEvent* event) {
    // Plain keys and auto-repeats are ignored, so holding a Ctrl combination acts only once.
    if (!(event->modifiers() & Qt::ControlModifier) || event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    // The key is consumed even when its button is disabled or hidden, so it has no other effect.
    auto press = [event](QPushButton* b, void (ServiceScreen::*slot)(), ServiceScreen* s) {
        if (b->isEnabled() && b->isVisible()) (s->*slot)();
        event->accept();
    };
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_5:
        press(backButton, &ServiceScreen::onBackClicked, this);
        return;
    case Qt::Key_2:
        press(saveButton, &ServiceScreen::onSaveClicked, this);
        return;
    case Qt::Key_3:
        press(restoreButton, &ServiceScreen::onRestoreClicked, this);
        return;
    case Qt::Key_4:
        press(switchButton, &ServiceScreen::onSwitchClicked, this);
        return;
    case Qt::Key_1: // the load button is hidden: nothing to do
        event->accept();
        return;
    default:
        event->ignore();
    }
}

void ServiceScreen::FormActivate() {
    const int lang = main_.LanguageIndex;
    // live_ lets changes be forwarded; activated_ records that a visit is on, for the end of a
    // restore.
    live_ = true;
    activated_ = true;
    // A restore still pending from an earlier visit is forgotten.
    restoring_ = 0;
    // The shown page carries over from the last visit, so the switch button names the other one.
    switchButton->setText(
        service::Text(lang, CurvesShown() ? ServiceText::Parameters : ServiceText::Curves));
    clearMemoryButton->hide();
    loadButton->hide(); // it has no action
    curves->Activate();
    EnableControls(true);
    setFocus();
}

void ServiceScreen::FormDeactivate() {
    // With live_ off, nothing is forwarded and the next ShowService redraws every widget.
    live_ = false;
    activated_ = false;
    curves->EndVisit();
}
