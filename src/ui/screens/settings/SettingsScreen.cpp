/*
 * Runs the lamp settings screen: the constructor seeds default day models for both clock kinds,
 * builds and wires the widgets and draws a starting state. OnMessage takes the worker's messages;
 * when a settings block changes, it copies that block from the worker's EditImage into curOld_ or
 * curNew_ under a WorkerHold and calls ShowSettings. ShowSettings compares that copy (Cur) with
 * the last drawn block (Shown) and redraws only what differs, unless live_ is still false, which
 * forces a full redraw. Afterwards Shown takes the new block, except for ranges with unsent user
 * edits, so those edits keep being compared and pushed. A description edit the lamp has not taken
 * yet is written again through settings::WriteSettings with its change flag.
 */
#include "ui/screens/settings/SettingsScreen.h"

#include "core/text/CodePage.h"
#include "core/text/LampTime.h"
#include "ui/app/Artwork.h"
#include "ui/app/MainWindow.h"
#include "ui/app/MessageDialog.h"
#include "ui/clock/NewClockWidget.h"
#include "ui/clock/OldClockWidget.h"
#include "ui/screens/lamp/LampInfoScreen.h"
#include "ui/screens/lamp/LampListScreen.h"
#include "ui/screens/settings/ScheduleMapping.h"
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

#include <algorithm>
#include <cstring>

using settings::Text;

namespace {

// Turns the std::string from TimeText and DateText into a QString; fromStdString reads the bytes
// as UTF-8.
QString Utf8(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

SettingsScreen::SettingsScreen(MainWindow& main) : Screen(main) {
    setObjectName(QStringLiteral("settingsScreen"));
    setFocusPolicy(Qt::StrongFocus);
    // The day models as the clocks first show them (evening, night, morning, day).
    for (OldClock::OldSchedule* d : {&WeekdayOld, &WeekendOld}) {
        d->SetTimeStep(15);
        d->AddItem(420, 100, 0x2508FF, u'E', 0);
        d->AddItem(0, 100, 0xE2AB29, u'N', 0);
        d->AddItem(360, 100, 0x3BB0FB, u'M', 0);
        d->AddItem(360, 100, 0x0FC60F, u'D', 15);
    }
    // Eight (time, power) pairs, one for each of the ZoneCount zones; each weekday and weekend
    // model gets all eight, labelled '1' to '8' by the char16_t increment.
    const std::pair<int, int> nights[] = {{540, 10},  {1020, 50}, {1080, 70}, {1140, 80},
                                          {1260, 70}, {1380, 40}, {300, 30},  {360, 30}};
    for (NewClock::NewSchedule* d : {&WeekdayNew, &WeekendNew}) {
        char16_t label = u'1';
        for (auto [time, power] : nights)
            d->AddItem(time, power, label++);
    }
    // Parented to the screen, so Qt deletes the stack with it.
    undo_ = new QUndoStack(this);
    // Must come before the connects below: the widget pointers declared in the header have no
    // initializer until BuildWidgets sets them.
    BuildWidgets();

    connect(power1Slider, &QSlider::valueChanged, this, &SettingsScreen::onPower1Changed);
    connect(power2Slider, &QSlider::valueChanged, this, &SettingsScreen::onPower2Changed);
    // All four buttons share one slot, which has to tell them apart by sender.
    for (QPushButton* b :
         {power1PlusButton, power1MinusButton, power2PlusButton, power2MinusButton})
        connect(b, &QPushButton::clicked, this, &SettingsScreen::onPlusMinusClicked);
    connect(chainButton, &QPushButton::clicked, this, &SettingsScreen::onChainClicked);
    connect(photoButton, &QPushButton::clicked, this, &SettingsScreen::onPhotoClicked);
    connect(softStartButton, &QPushButton::clicked, this, &SettingsScreen::onSlowClicked);
    connect(compensationButton, &QPushButton::clicked, this, &SettingsScreen::onDegradationClicked);
    connect(gpsButton, &QPushButton::clicked, this, &SettingsScreen::onGpsClicked);
    connect(timeZoneEdit, &QLineEdit::textEdited, this, &SettingsScreen::onTimeZoneEdited);
    connect(timeZoneEdit, &QLineEdit::editingFinished, this, &SettingsScreen::onTimeZoneFinished);
    connect(descriptionEdit, &QLineEdit::textEdited, this, &SettingsScreen::onDescriptionEdited);
    connect(pinChangeLink, &QPushButton::clicked, this, &SettingsScreen::onPinClicked);
    connect(serviceLink, &QPushButton::clicked, this, &SettingsScreen::onServiceClicked);
    connect(saveButton, &QPushButton::clicked, this, &SettingsScreen::onSaveClicked);
    connect(restoreButton, &QPushButton::clicked, this, &SettingsScreen::onRestoreClicked);
    connect(backButton, &QPushButton::clicked, this, &SettingsScreen::onBackClicked);
    connect(saveFileButton, &QPushButton::clicked, this, &SettingsScreen::onSaveFileClicked);
    connect(loadFileButton, &QPushButton::clicked, this, &SettingsScreen::onLoadFileClicked);
    connect(firmwareButton, &QPushButton::clicked, this, &SettingsScreen::onFirmwareClicked);
    connect(weekdayButton, &QPushButton::clicked, this, &SettingsScreen::onWeekdayClicked);
    connect(weekendButton, &QPushButton::clicked, this, &SettingsScreen::onWeekendClicked);
    connect(autoButton, &QPushButton::clicked, this, &SettingsScreen::onAutoClicked);
    connect(weekendEnableButton, &QPushButton::clicked, this,
            &SettingsScreen::onWeekendEnableClicked);
    connect(circleViewButton, &QPushButton::clicked, this, &SettingsScreen::onCircleClicked);
    connect(linearViewButton, &QPushButton::clicked, this, &SettingsScreen::onLinearClicked);
    // k is captured by value, so each zone's edit reports its own index to onZoneEdited.
    for (int k = 0; k < ZoneCount; ++k)
        connect(zoneNameEdits[static_cast<size_t>(k)], &QLineEdit::textEdited, this,
                [this, k](const QString& t) { onZoneEdited(k, t); });
    // Clock events reach this screen's eventFilter before the clock widgets handle them.
    oldClock->installEventFilter(this);
    newClock->installEventFilter(this);
    // Changes made on a clock face come back here as schedule edits: the old clock reports the
    // moved point, the new clock only that something moved.
    oldClock->SetOnTimePowerChange([this](OldClock::OldSchedulePoint* p) { OnOldItemChanged(p); });
    newClock->SetOnTimePowerChange([this](NewClock::NewSchedulePoint*) { OnNewItemChanged(); });

    // Once started, the timer calls CheckPinResult every 100 ms; OnMessage stops it when the code
    // change is refused or the lamp is lost.
    pinTimer_.setInterval(100);
    connect(&pinTimer_, &QTimer::timeout, this, &SettingsScreen::CheckPinResult);

    // Draws a starting state before any block has arrived; the display property caches are still
    // unset, so each of these calls really draws.
    SetStatusImage(0);
    ShowTemperature(1, -127, 55);
    ShowTemperature(2, -127, 55);
    SetPosition(power1Slider, power1Edit, 0);
    SetPosition(power2Slider, power2Edit, 0);
    firmwareProgressBar->hide();
    firmwarePercentLabel->hide();
    firmwareProgressLabel->hide();
    SetCaptions();
    DrawBadges();
}

SettingsScreen::~SettingsScreen() {
    // The clocks point at the models, which go after them.
    oldClock->SetDiagram(nullptr);
    newClock->SetDiagram(nullptr);
}

int SettingsScreen::Lang() const {
    return main_.LanguageIndex;
}

LampWorker* SettingsScreen::RunningWorker() const {
    LampWorker* w = main_.Worker();
    return w && w->Running() ? w : nullptr;
}

// The model text is read from the worker's EditImage only while a WorkerHold exists; any model
// string containing "320" counts, and no running worker gives false.
bool SettingsScreen::IsFirmware320() const {
    LampWorker* w = RunningWorker();
    if (!w) return false;
    WorkerHold hold(*w);
    const ByteView info(w->EditImage.data() + LampWorker::InfoOffset, LampWorker::InfoSize);
    return records::InfoBlock.Model.Get(info).find("320") != std::string::npos;
}

// ---- display of a received block ---------------------------------------------------------

void SettingsScreen::SetToggle(QPushButton* b, bool on) {
    // Keeps the button's signals quiet while the program sets its state, so a value from the lamp
    // is not taken for a user toggle.
    const QSignalBlocker block(b);
    b->setChecked(on);
    b->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

void SettingsScreen::SetPosition(QSlider* bar, QLineEdit* edit, int position) {
    {
        // Set by the program: nothing goes to the lamp.
        const QSignalBlocker block(bar);
        bar->setValue(position);
    }
    // The edit shows what the slider actually holds, so a position outside the slider's range is
    // shown clamped rather than as received.
    edit->setText(QString::number(bar->value()));
}

void SettingsScreen::ShowTemperature(int matrix, int8_t t, int8_t threshold) {
    QProgressBar* g = matrix == 1 ? temperature1Bar : temperature2Bar;
    QLabel* label = matrix == 1 ? temperature1Label : temperature2Label;
    QLabel* sensor = matrix == 1 ? sensor1Icon : sensor2Icon;
    g->setValue(t);
    const bool hot = t >= threshold;
    const QString colour = hot ? QStringLiteral("#d8453a") : QStringLiteral("#2f7fd1");
    // The "hot" property caches the last colour (1 cold, 2 hot); an unset property reads 0, so the
    // first call always sets the style sheet and later calls only on a change.
    if (g->property("hot").toInt() != (hot ? 2 : 1)) {
        g->setProperty("hot", hot ? 2 : 1);
        g->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #b7c0c8; "
                                        "border-radius: 4px; background: #f7f9fa; }"
                                        "QProgressBar::chunk { background: %1; }")
                             .arg(colour));
    }
    const bool failed = t == records::TempSensorFault;
    label->setText(failed ? QStringLiteral("t=?")
                          : QStringLiteral("t=%1%2°C").arg(t > 0 ? "+" : "").arg(int(t)));
    if (sensor->property("failed").toInt() != (failed ? 2 : 1)) {
        sensor->setProperty("failed", failed ? 2 : 1);
        sensor->setPixmap(SvgPixmap(
            failed ? QStringLiteral("pic_warning") : QStringLiteral("pic_ok"), QSize(22, 22)));
        sensor->setToolTip(T(failed ? Text::HintSensorFailed : Text::WorkingOk));
    }
}

void SettingsScreen::ShowPower(ByteView b) {
    const auto& L = Layout();
    const float w1 = L.Led1PowerNow.Get(b), w2 = L.Led2PowerNow.Get(b);
    const int p1 = L.Led1PercentNow.Get(b), p2 = L.Led2PercentNow.Get(b);
    // The percent fields are divided by 100 with integer division, so 7550 shows as 75 %; watts
    // are rounded to whole numbers.
    power1Label->setText(QStringLiteral("P=%1 W (%2%)").arg(double(w1), 0, 'f', 0).arg(p1 / 100));
    power2Label->setText(QStringLiteral("P=%1 W (%2%)").arg(double(w2), 0, 'f', 0).arg(p2 / 100));
    // The average of both matrices, also in hundredths: 7550 and 5000 give (12550 / 2) / 100 = 62
    // %.
    totalPercentLabel->setText(QStringLiteral("%1 %").arg((p1 + p2) / 2 / 100));
    totalWattsLabel->setText(QStringLiteral("%1 W").arg(double(w1 + w2), 0, 'f', 0));
}

void SettingsScreen::ShowClock(int32_t utc, int zone) {
    utcTimeLabel->setText(Utf8(TimeText(utc)) + QStringLiteral(" UTC"));
    utcDateLabel->setText(Utf8(DateText(utc, Lang())));
    // The zone is in whole hours and the sum is done in 64 bits; for example, zone 3 adds 10800
    // seconds to the UTC time.
    const int64_t local = int64_t(utc) + int64_t(zone) * 3600;
    localTimeValueLabel->setText(Utf8(TimeText(local)));
    localDateValueLabel->setText(Utf8(DateText(local, Lang())));
}

void SettingsScreen::ShowFault(int matrix, ByteView b, bool full) {
    const auto& L = Layout();
    const uint8_t failure = matrix == 1 ? records::FaultLed1Failure : records::FaultLed2Failure;
    const uint8_t malfunction =
        matrix == 1 ? records::FaultLed1Malfunction : records::FaultLed2Malfunction;
    const uint8_t overheat = matrix == 1 ? records::FaultLed1Overheat : records::FaultLed2Overheat;
    const uint8_t cold = matrix == 1 ? records::ColdLed1 : records::ColdLed2;
    const auto& tempField = matrix == 1 ? L.Led1Temp : L.Led2Temp;
    // Compares against the last drawn block, which ShowSettings only replaces after all the Show
    // calls; running this later would compare the block with itself.
    const ByteView shown(Shown(), L.Size);
    const uint8_t mask = failure | malfunction | overheat;
    const uint8_t faults = L.FaultBits.Get(b), colds = L.ColdBits.Get(b);
    const int8_t t = tempField.Get(b);
    // The icon and tooltip are redrawn only when this matrix's fault bits, cold bit or temperature
    // differ from what is shown.
    if (full || (faults & mask) != (L.FaultBits.Get(shown) & mask) ||
        (colds & cold) != (L.ColdBits.Get(shown) & cold) || t != tempField.Get(shown)) {
        QLabel* picture = matrix == 1 ? fault1Icon : fault2Icon;
        const bool bad = (faults & mask) || (colds & cold) || t == records::TempSensorFault;
        picture->setPixmap(SvgPixmap(
            bad ? QStringLiteral("state_failure") : QStringLiteral("state_ok"), QSize(22, 22)));
        // Only one fault text is chosen, in this order: failure, malfunction, overheat, cold. A
        // failed sensor is added on its own line, so failure plus a failed sensor gives two lines.
        QString hint;
        if (faults & failure)
            hint = T(Text::HintLedFailure);
        else if (faults & malfunction)
            hint = T(Text::HintLedMalfunction);
        else if (faults & overheat)
            hint = T(Text::HintLedOverheat);
        else if (colds & cold)
            hint = T(Text::HintLedCold);
        if (t == records::TempSensorFault) {
            if (!hint.isEmpty()) hint += QStringLiteral("\n");
            hint += T(Text::HintSensorFailed);
        }
        picture->setToolTip(hint.isEmpty() ? T(Text::WorkingOk) : hint);
    }
    QLabel* lit = matrix == 1 ? light1Icon : light2Icon;
    const bool on = (matrix == 1 ? L.Led1On : L.Led2On).Get(b) != 0;
    // Drawn again only when it changes: every block would otherwise render the picture.
    if (full || lit->property("lit").toInt() != (on ? 2 : 1)) {
        lit->setProperty("lit", on ? 2 : 1);
        lit->setPixmap(SvgPixmap(on ? QStringLiteral("torch_on") : QStringLiteral("torch_off"),
                                 QSize(70, 70)));
    }
}

// A code matching none of the three states clears both the text and the icon.
void SettingsScreen::SetStatusImage(int code) {
    if (code == records::StateNormal) {
        stateLabel->setText(T(Text::WorkingOk));
        stateIcon->setPixmap(SvgPixmap(QStringLiteral("state_ok"), QSize(28, 28)));
    } else if (code == records::StateFailure) {
        stateLabel->setText(T(Text::Failure));
        stateIcon->setPixmap(SvgPixmap(QStringLiteral("state_failure"), QSize(28, 28)));
    } else if (code == records::StateMaintenance) {
        stateLabel->setText(T(Text::RequiresMaintenance));
        stateIcon->setPixmap(SvgPixmap(QStringLiteral("state_service"), QSize(28, 28)));
    } else {
        stateLabel->clear();
        stateIcon->clear();
    }
}

// Three outcomes. If the lamp already has the shown text, a pending edit counts as confirmed. If
// it differs while an edit is pending, the shown text is written again and the display is left
// alone. Otherwise the lamp's text is taken over.
void SettingsScreen::ShowDescription(ByteView b, bool full) {
    const auto& L = Layout();
    uint8_t* shown = Shown() + L.Description.Offset;
    const uint8_t* got = b.Data() + L.Description.Offset;
    // Compared over the shown text and its zero byte.
    const size_t n =
        std::min<size_t>(size_t(std::find(shown, shown + 18, 0) - shown) + 1, L.Description.Width);
    const bool same = std::memcmp(shown, got, n) == 0;
    // Before live_ or on a full refresh, matching text still falls through so the edit is redrawn
    // from the block.
    if (same && live_ && !full) {
        descriptionDirty_ = false;
        return;
    }
    if (!same && descriptionDirty_ && live_) {
        // The whole 18-byte shown description is sent, not just the compared part, and the flag
        // tells the worker which field changed.
        std::vector<uint8_t> bytes(shown, shown + 18);
        settings::WriteSettings(
            main_.Worker(), newLayoutShown_, [&](LampWorker& w, MutableByteView block) {
                std::copy(bytes.begin(), bytes.end(), block.MutableData() + L.Description.Offset);
                w.PendingFlags[1] |= settings::kF1Description;
            });
        return;
    }
    // The placeholder shows an empty description; the text itself stays empty.
    if (!descriptionEdit->hasFocus() || !descriptionDirty_)
        descriptionEdit->setText(QString::fromStdU16String(AnsiToText(got, 18)));
    std::memcpy(shown, got, 18);
    descriptionDirty_ = false;
}

void SettingsScreen::ShowSettings() {
    const auto& L = Layout();
    // Until MsgSaveRestoreDone makes the screen live, every block redraws everything, so nothing
    // depends on a stale Shown block.
    const bool full = !live_;
    const ByteView b(Cur(), L.Size);
    const ByteView shown(Shown(), L.Size);
    // While set, the widget and model changes below count as coming from the program, not the
    // user.
    loading_ = true;

    const int8_t threshold = L.GaugeThreshold.Get(b);
    if (full || L.Led1Temp.Get(b) != L.Led1Temp.Get(shown))
        ShowTemperature(1, L.Led1Temp.Get(b), threshold);
    if (full || L.Led2Temp.Get(b) != L.Led2Temp.Get(shown))
        ShowTemperature(2, L.Led2Temp.Get(b), threshold);
    if (full || L.Led1PowerNow.Get(b) != L.Led1PowerNow.Get(shown) ||
        L.Led2PowerNow.Get(b) != L.Led2PowerNow.Get(shown))
        ShowPower(b);
    const int zone = L.TimeZone.Get(b);
    ShowClock(L.LampClock.Get(b), zone);
    ShowDescription(b, full);
    ShowFault(1, b, full);
    ShowFault(2, b, full);
    if (full || L.StateCode.Get(b) != L.StateCode.Get(shown)) SetStatusImage(L.StateCode.Get(b));

    OldClock::ClockWidgetBase* clock = newLayoutShown_
                                           ? static_cast<OldClock::ClockWidgetBase*>(newClock)
                                           : static_cast<OldClock::ClockWidgetBase*>(oldClock);
    const int64_t local = int64_t(L.LampClock.Get(b)) + int64_t(zone) * 3600;
    const LampDateTime dt = SecondsToDateTime(local);
    // Minutes since local midnight, for example 14:35 gives 875.
    clock->SetCurrentTime(dt.Hour * 60 + dt.Minute);
    // A new place rebuilds the face; the same place again would only cost a rebuild (and
    // drop a handle being dragged).
    const std::array<int32_t, 3> place{L.Latitude.Get(b), L.Longitude.Get(b), zone};
    // Each clock keeps its own last place, so switching layouts does not make one clock's place
    // hide a change for the other.
    if (full || place != shownPlace_[newLayoutShown_ ? 1 : 0]) {
        shownPlace_[newLayoutShown_ ? 1 : 0] = place;
        // Latitude and longitude are held in millionths of a degree: 55750000 becomes 55.75.
        clock->SetLocation(place[0] * 1e-6, place[1] * 1e-6, zone, 90.8333, 90.8333);
    }

    // A zone the user is typing is not overwritten by the lamp's value.
    if ((full || zone != L.TimeZone.Get(shown)) && !timeZoneEdit->hasFocus())
        timeZoneEdit->setText(settings::ZoneText(zone));

    // Power settings; the bars are set without reaching the lamp (only a user move does).
    const int pos1 = settings::PositionOf(L.Led1Setting.Get(b));
    const int pos2 = settings::PositionOf(L.Led2Setting.Get(b));
    if (full || pos1 != power1Slider->value()) SetPosition(power1Slider, power1Edit, pos1);
    if (full || pos2 != power2Slider->value()) SetPosition(power2Slider, power2Edit, pos2);
    // Only on a full refresh. On a "320" lamp both bars take the higher value, so 40 and 60 both
    // become 60, and the chain is locked on. Otherwise the chain is enabled and switched on when
    // the two values match, and left as it was when they differ.
    if (full) {
        if (IsFirmware320()) {
            const int top = std::max(pos1, pos2);
            SetPosition(power1Slider, power1Edit, top);
            SetPosition(power2Slider, power2Edit, top);
            SetToggle(chainButton, true);
            chainButton->setEnabled(false);
        } else {
            chainButton->setEnabled(true);
            if (pos1 == pos2) SetToggle(chainButton, true);
        }
    }
    if (full || L.GpsOn.Get(b) != L.GpsOn.Get(shown)) SetToggle(gpsButton, L.GpsOn.Get(b));
    if (full || L.PhotoSensorOn.Get(b) != L.PhotoSensorOn.Get(shown))
        SetToggle(photoButton, L.PhotoSensorOn.Get(b));
    if (full || L.SoftStartOn.Get(b) != L.SoftStartOn.Get(shown))
        SetToggle(softStartButton, L.SoftStartOn.Get(b));
    if (full || L.DegradationOn.Get(b) != L.DegradationOn.Get(shown))
        SetToggle(compensationButton, L.DegradationOn.Get(b));

    // Runs before Shown is replaced below, while it still holds the last drawn schedules.
    ShowSchedules(full);

    bool textsWaiting = false;
    // Texts are shown only for the new layout and only when no schedule or description edit is
    // pending; a true result means text edits are still waiting.
    if (newLayoutShown_ && !weekdayDirty_ && !weekendDirty_ && !descriptionDirty_)
        textsWaiting = ShowTexts();
    // Ranges with unsent edits keep their shown bytes, so the next block still differs there and
    // the edit is pushed again until the lamp confirms it or refuses it.
    if (!weekdayDirty_ && !weekendDirty_ && !descriptionDirty_ && !textsWaiting) {
        std::memcpy(Shown(), Cur(), L.Size);
    } else {
        // Everything but the waiting edits follows the lamp.
        std::vector<uint8_t> keep(Shown(), Shown() + L.Size);
        std::memcpy(Shown(), Cur(), L.Size);
        auto restore = [&](size_t offset, size_t size) {
            std::copy_n(keep.begin() + static_cast<std::ptrdiff_t>(offset), size, Shown() + offset);
        };
        if (weekdayDirty_) restore(L.Weekday.Offset, L.Weekday.Size);
        if (weekendDirty_) restore(L.Weekend.Offset, L.Weekend.Size);
        if (descriptionDirty_) restore(L.Description.Offset, L.Description.Width);
    }
    loading_ = false;
}

// ---- messages ----------------------------------------------------------------------------

intptr_t SettingsScreen::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    // Null when there is no worker or it is not running; cases that copy from the worker return
    // early in that case.
    LampWorker* w = RunningWorker();
    switch (msg) {
    case MsgTransceiverLost:
        main_.messageDialog->ShowError(T(Text::LostUsb));
        ReturnToList();
        return 1;
    case MsgOpenDone:
        if (wParam == ResultDone) {
            if (main_.lampInfoScreen) main_.ShowScreen(main_.lampInfoScreen);
        } else if (wParam == ResultFailed || wParam == ResultNoReceiver) {
            main_.messageDialog->ShowError(
                T(wParam == ResultFailed ? Text::ErrorLimit : Text::ErrorFormDestroyed));
            ReturnToList();
        }
        EnableControls();
        return 1;
    case MsgLampLost:
        // Only a loss reported with both parameters zero is handled here; anything else is passed
        // on as unhandled.
        if (wParam != 0 || lParam != 0) return 0;
        // A code change still waiting is reported as failed before the lost-lamp error.
        if (pinPending_) {
            pinPending_ = false;
            pinTimer_.stop();
            main_.messageDialog->ShowMessageBox(T(Text::ErrorTitle), T(Text::PinFailed));
        }
        main_.messageDialog->ShowError(T(Text::LostLamp));
        ReturnToList();
        return 1;
    case MsgSettingsOldChanged:
    case MsgSettingsNewChanged: {
        if (!w) return 1;
        const bool isNew = msg == MsgSettingsNewChanged;
        // Switching layouts drops pending edits, undo steps and loaded models: they were made
        // against the other block format.
        if (isNew != newLayoutShown_) {
            // Another layout: nothing shown so far belongs to it.
            newLayoutShown_ = isNew;
            modelsLoaded_ = false;
            weekdayDirty_ = weekendDirty_ = descriptionDirty_ = false;
            textDirty_.fill(false);
            undo_->clear();
        }
        newClock->setVisible(isNew);
        oldClock->setVisible(!isNew);
        zoneNamesPanel->setVisible(isNew);
        oldValuesPanel->setVisible(!isNew);
        {
            // The block is copied while the hold exists, so ShowSettings then works on a private
            // copy without holding the worker.
            WorkerHold hold(*w);
            if (isNew)
                std::copy_n(w->EditImage.begin() + LampWorker::SettingsNewOffset, NewSize,
                            curNew_.begin());
            else
                std::copy_n(w->EditImage.begin() + LampWorker::SettingsOldOffset, OldSize,
                            curOld_.begin());
        }
        ShowSettings();
        return 1;
    }
    case MsgSaveRestoreDone:
        // Only the screen on display takes edits; a hidden one stays a full refresh.
        if (main_.CurrentScreen() == this) live_ = true;
        EnableControls();
        return 1;
    case MsgTextsReceived:
        if (!w) return 1;
        {
            WorkerHold hold(*w);
            std::copy_n(w->EditImage.begin() + LampWorker::TextOffset, TextsSize,
                        curTexts_.begin());
        }
        ShowTexts();
        return 1;
    case MsgChangeRefused:
        // wParam is the index of a flag byte and lParam the refused flag, matching PendingFlags[1]
        // with the kF1 flags; here flag byte 2 with kF2Code ends a pending code change.
        if (wParam == 2 && lParam == settings::kF2Code && pinPending_) {
            pinPending_ = false;
            pinTimer_.stop();
            main_.messageDialog->ShowMessageBox(T(Text::ErrorTitle), T(Text::PinFailed));
            return 1;
        }
        // The lamp would not take an edit: stop pushing it and show the lamp's value again
        // (the worker put it back into its copy).
        if (wParam == 1 && lParam == settings::kF1Weekday) weekdayDirty_ = false;
        if (wParam == 1 && lParam == settings::kF1Weekend) weekendDirty_ = false;
        if (wParam == 1 && lParam == settings::kF1Description) descriptionDirty_ = false;
        // For byte 6, lParam is a mask of zones, so 0b101 drops the pending text edits of zones 0
        // and 2.
        if (wParam == 6)
            for (size_t k = 0; k < ZoneCount; ++k)
                if (static_cast<uintptr_t>(lParam) & (1u << k)) textDirty_[k] = false;
        // Runs the block handler again so the lamp's value, put back by the worker, is redrawn
        // over the refused edit.
        if (wParam <= 1 && w)
            return OnMessage(newLayoutShown_ ? MsgSettingsNewChanged : MsgSettingsOldChanged, 0, 0);
        if (wParam == 6 && w) return OnMessage(MsgTextsReceived, 0, 0);
        return 1;
    case MsgServiceOpenDone:
        if (wParam == ResultDone) {
            if (main_.serviceScreen) {
                main_.ShowScreen(main_.serviceScreen);
            } else if (w && !w->RequestState(WorkerState::OpenSettings, Target())) {
                main_.messageDialog->ShowError(T(Text::Error));
            }
        } else if (wParam == ResultFailed || wParam == ResultNoReceiver) {
            main_.messageDialog->ShowError(
                T(wParam == ResultFailed ? Text::ErrorLimit : Text::ErrorFormDestroyed));
            ReturnToList();
        }
        EnableControls();
        return 1;
    case MsgSettingsOpenDone:
        // Back from the service screen to this one.
        if (wParam == ResultDone) main_.ShowScreen(this);
        EnableControls();
        return 1;
    case MsgFirmwareProgress:
        OnFirmwareProgress(wParam, lParam);
        return 1;
    case MsgFirmwareFailed:
        OnFirmwareFailed(wParam, lParam);
        return 1;
    default:
        return 0;
    }
}

// ---- return to the list ------------------------------------------------------------------

void SettingsScreen::OnReturnedToList() {
    EnableControls();
}

QString SettingsScreen::ReturnRefusedText() const {
    return T(Text::Error);
}
