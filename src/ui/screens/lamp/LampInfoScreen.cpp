/*
 * Runs the lamp information screen: it mirrors the lamp's info block into labels and counters,
 * shows the event or critical journal page by page, and turns clicks and keys into requests to the
 * background LampWorker. Data arrives as messages in OnMessage; an info change copies the block
 * out of the worker's EditImage, and Refresh rewrites the fields that differ from PreviousInfo.
 * Requests go the other way by setting worker fields and PendingFlags bits under a WorkerHold.
 * FormActivate relabels everything, forces a full refresh and starts the silence check;
 * FormDeactivate stops it.
 */
#include "ui/screens/lamp/LampInfoScreen.h"

#include "core/radio/Records.h"
#include "core/text/CodePage.h"
#include "core/text/LampTime.h"
#include "ui/app/Artwork.h"
#include "ui/app/MainWindow.h"
#include "ui/app/MessageDialog.h"
#include "ui/screens/lamp/JournalView.h"
#include "ui/screens/lamp/LampInfoTexts.h"
#include "ui/screens/lamp/LampListScreen.h"
#include "ui/widgets/DrumCounter.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>

#include <cstring>

using lampinfo::Entry;
using records::InfoBlock;

namespace {

// Reads a fixed-width text field from the info block and converts it with AnsiToText. It returns
// an empty string when Sub yields no data for the range.
QString Ansi(ByteView b, size_t offset, size_t size) {
    const ByteView field = b.Sub(offset, size);
    if (!field.Data()) return {};
    return QString::fromStdU16String(AnsiToText(field.Data(), field.Size()));
}

// Compares the same byte range in two blocks. Both blocks must hold at least offset + size bytes.
bool Differs(const uint8_t* a, const uint8_t* b, size_t offset, size_t size) {
    return std::memcmp(a + offset, b + offset, size) != 0;
}

} // namespace

// BuildWidgets has to run first, because every connect and event filter below uses the widgets it
// creates.
LampInfoScreen::LampInfoScreen(MainWindow& main) : Screen(main) {
    setObjectName(QStringLiteral("lampInfoScreen"));
    setFocusPolicy(Qt::StrongFocus);
    BuildWidgets();

    connect(settingsButton, &QPushButton::clicked, this, &LampInfoScreen::onSettingsClicked);
    connect(exitButton, &QPushButton::clicked, this, &LampInfoScreen::onExitClicked);
    connect(locateButton, &QPushButton::clicked, this, &LampInfoScreen::onLocateClicked);
    connect(radioTestButton, &QPushButton::clicked, this, &LampInfoScreen::onRadioTestClicked);
    // Answers the journal's end question from the worker's JournalEnd, read under the worker lock.
    // It returns false when no worker is running.
    journal->setEndQuery([this] {
        LampWorker* w = main_.Worker();
        if (!w || !w->Running()) return false;
        WorkerHold hold(*w);
        return w->JournalEnd != 0;
    });
    connect(journal, &JournalView::moreWanted, this, &LampInfoScreen::LoadMoreJournal);

    // The silence check runs once a second while the screen is active.
    silenceTimer_.setInterval(1000);
    connect(&silenceTimer_, &QTimer::timeout, this, &LampInfoScreen::checkSilence);

    StartValues();
    PlaceForLanguage(main_.LanguageIndex);
    // eventFilter turns a left-button release on these labels into link actions.
    for (QLabel* l : {coordinatesValue, criticalLink, radioTestLabel, journalBackLink})
        l->installEventFilter(this);
}

// Placeholder texts shown until the first Refresh brings lamp data.
void LampInfoScreen::StartValues() {
    const int lang = main_.LanguageIndex;
    SetState(0);
    coordinatesValue->setText(Entry(lang, TextId::NotDetermined));
    for (QLabel* l : {madeValue, installedValue, nextServiceValue})
        l->setText(QStringLiteral("01.01.2000"));
    matrix1PowerValue->setText(QStringLiteral("0 W (0 %)"));
    matrix2PowerValue->setText(QStringLiteral("0 W (0 %)"));
    matrix1TempValue->setText(QStringLiteral("0 °C"));
    matrix2TempValue->setText(QStringLiteral("0 °C"));
    gpsValue->setText(Entry(lang, TextId::Off));
    totalPowerValue->setText(QStringLiteral("0 W"));
    SetLocateImage(0);
}

// Any non-zero index counts as on. Refresh compares LocateImage with the lamp's flag, and
// onLocateClicked toggles from it.
void LampInfoScreen::SetLocateImage(int index) {
    LocateImage = index ? 1 : 0;
    locateButton->setIcon(QIcon(locateIcons_[static_cast<size_t>(LocateImage)]));
}

// A code outside the three known states clears the icon but leaves the previous text in
// stateLabel.
void LampInfoScreen::SetState(int code) {
    const int lang = main_.LanguageIndex;
    int image = -1;
    if (code == records::StateNormal) {
        stateLabel->setText(Entry(lang, TextId::WorkingOk));
        image = 0;
    } else if (code == records::StateFailure) {
        stateLabel->setText(Entry(lang, TextId::Failure));
        image = 1;
    } else if (code == records::StateMaintenance) {
        stateLabel->setText(Entry(lang, TextId::RequiresMaintenance));
        image = 2;
    }
    if (image < 0)
        stateIcon->clear();
    else
        stateIcon->setPixmap(stateIcons_[static_cast<size_t>(image)]);
}

// ---- refresh -------------------------------------------------------------------------------

void LampInfoScreen::Refresh() {
    using namespace lampinfo;
    const int lang = main_.LanguageIndex;
    // Both copies are InfoSize bytes. cur is the block just copied from the worker; prev is the
    // one the labels currently show.
    const uint8_t* cur = CurrentInfo.data();
    const uint8_t* prev = PreviousInfo.data();
    const ByteView c(cur, InfoSize), p(prev, InfoSize);
    // The first refresh after activation writes everything: a field whose value happens to
    // equal the zeroed (or previous lamp's) copy would otherwise keep its start text.
    const bool all = !ScreenActive || refreshAll_;
    // The full-write request is used once; FormActivate sets it again.
    refreshAll_ = false;
    // Example: a 4-byte power field whose bytes are equal in both copies is skipped unless all is
    // set.
    auto changed = [&](size_t offset, size_t size) {
        return all || Differs(cur, prev, offset, size);
    };

    if (changed(InfoBlock.Model.Offset, InfoBlock.Model.Width))
        modelValue->setText(Ansi(c, InfoBlock.Model.Offset, InfoBlock.Model.Width));
    // Version, date and time are read with widths 8, 16 and 16. A change in any one rewrites both
    // firmware labels.
    if (changed(InfoBlock.FirmwareVersion.Offset, 8) ||
        changed(InfoBlock.FirmwareDate.Offset, 16) || changed(InfoBlock.FirmwareTime.Offset, 16)) {
        versionLabel->setText(Ansi(c, InfoBlock.FirmwareVersion.Offset, 8) +
                              Entry(lang, TextId::Since) +
                              Ansi(c, InfoBlock.FirmwareDate.Offset, 16));
        firmwareTimeLabel->setText(Ansi(c, InfoBlock.FirmwareTime.Offset, 16));
    }
    // Dates are 4-byte fields formatted by DateText in the current language.
    auto date = [&](const records::Field<int32_t>& f, QLabel* l) {
        if (changed(f.Offset, 4)) l->setText(QString::fromUtf8(DateText(f.Get(c), lang)));
    };
    date(InfoBlock.ManufactureDate, madeValue);
    date(InfoBlock.InstallDate, installedValue);
    date(InfoBlock.NextServiceDate, nextServiceValue);

    // Both powers are always read because the total needs both. If only matrix 1 changed, matrix
    // 2's label stays as it is, but the total is recomputed from p1 and p2.
    const float p1 = InfoBlock.Led1Power.Get(c), p2 = InfoBlock.Led2Power.Get(c);
    const bool p1Changed = changed(InfoBlock.Led1Power.Offset, 4);
    const bool p2Changed = changed(InfoBlock.Led2Power.Offset, 4);
    if (p1Changed) matrix1PowerValue->setText(PowerText(p1, InfoBlock.Led1Percent.Get(c)));
    if (p2Changed) matrix2PowerValue->setText(PowerText(p2, InfoBlock.Led2Percent.Get(c)));
    if (p1Changed || p2Changed) totalPowerValue->setText(TotalPowerText(p1, p2));
    if (changed(InfoBlock.Illumination.Offset, 4))
        illuminationValue->setText(IlluminationText(InfoBlock.Illumination.Get(c)));
    // GPS and state are compared by their decoded values rather than by bytes.
    if (all || InfoBlock.GpsOn.Get(c) != InfoBlock.GpsOn.Get(p))
        gpsValue->setText(Entry(lang, InfoBlock.GpsOn.Get(c) ? TextId::On : TextId::Off));
    if (changed(InfoBlock.Led1Temp.Offset, 1))
        matrix1TempValue->setText(TemperatureText(lang, InfoBlock.Led1Temp.Get(c)));
    if (changed(InfoBlock.Led2Temp.Offset, 1))
        matrix2TempValue->setText(TemperatureText(lang, InfoBlock.Led2Temp.Get(c)));

    // The icon follows LocateOn in the block, whatever onLocateClicked set last.
    const int locate = InfoBlock.LocateOn.Get(c) ? 1 : 0;
    if (locate != LocateImage) SetLocateImage(locate);

    const records::Field<float>* energy[4] = {&InfoBlock.EnergyTotal, &InfoBlock.EnergyDay,
                                              &InfoBlock.EnergyMonth, &InfoBlock.EnergyYear};
    // Counters get -1 only when the lamp marks its energy as not valid while the screen is active.
    // Otherwise the raw values are passed on, and they are set on every refresh.
    const bool noEnergy = InfoBlock.EnergyValid.Get(c) == 0 && ScreenActive;
    for (size_t i = 0; i < 4; ++i)
        counters[i]->SetValue(noEnergy ? -1.0 : static_cast<double>(energy[i]->Get(c)));

    // A count of 0 shows the "No" text instead of the number.
    if (changed(InfoBlock.CriticalCount.Offset, 2)) {
        const int n = InfoBlock.CriticalCount.Get(c);
        criticalLink->setText(n == 0 ? Entry(lang, TextId::No) : QString::number(n));
    }
    // The description and the lifetime texts are rewritten on every refresh, changed or not. An
    // empty description shows the No2 text.
    const QString about = Ansi(c, InfoBlock.Description.Offset, InfoBlock.Description.Width);
    descriptionValue->setText(about.isEmpty() ? Entry(lang, TextId::No2) : about);

    const LifetimeTexts life =
        Lifetime(lang, InfoBlock.LifetimeSeconds.Get(c), InfoBlock.UsedSeconds.Get(c));
    lifetimeValue->setText(life.full);
    usedValue->setText(life.used);
    remainingValue->setText(life.remaining);

    if (all || InfoBlock.StateCode.Get(c) != InfoBlock.StateCode.Get(p))
        SetState(InfoBlock.StateCode.Get(c));

    // The text and the map link are rebuilt together. When MapLink returns empty, the label turns
    // grey with an arrow cursor and onCoordinatesClicked does nothing.
    if (all || InfoBlock.CoordinatesValid.Get(c) != InfoBlock.CoordinatesValid.Get(p) ||
        changed(InfoBlock.Latitude.Offset, 4) || changed(InfoBlock.Longitude.Offset, 4)) {
        const bool valid = InfoBlock.CoordinatesValid.Get(c);
        const int32_t lat = InfoBlock.Latitude.Get(c), lon = InfoBlock.Longitude.Get(c);
        coordinatesValue->setText(CoordinatesText(lang, valid, lat, lon));
        CoordinateLink =
            MapLink(QString::fromStdString(main_.Constants().MapHost), valid, lat, lon);
        if (CoordinateLink.isEmpty()) {
            StyleLabel(coordinatesValue, QStringLiteral("color: #8a96a3;"));
            coordinatesValue->setCursor(Qt::ArrowCursor);
        } else {
            // Blue and the hand cursor mark the link; an underline would hide the commas.
            StyleLabel(coordinatesValue, QStringLiteral("color: #0000ff;"));
            coordinatesValue->setCursor(Qt::PointingHandCursor);
        }
    }
    if (changed(InfoBlock.JournalExtended.Offset, 1))
        journal->journal().Extended = InfoBlock.JournalExtended.Get(c) != 0;

    // This must follow every comparison above; it makes the current block the baseline for the
    // next refresh.
    PreviousInfo = CurrentInfo;
    // The wait animation stays while a radio test is pending (button shown but disabled);
    // otherwise any info update ends it.
    if (!(radioTestButton->isVisible() && !radioTestButton->isEnabled())) waitAnimation->hide();
}

// ---- a lamp that stops answering -----------------------------------------------------------

void LampInfoScreen::checkSilence() {
    // InfoErrors counts missed info polls. silentSinceMs_ holds the worker clock at the first miss
    // and goes back to -1 once a poll succeeds. From SilentPolls misses on, the value labels and
    // counters are disabled and silenceLabel shows the seconds since the first miss, e.g. 12500 ms
    // shows as 12. A stale state implies a worker, since missed is 0 without one.
    LampWorker* w = main_.Worker();
    const int missed = w ? w->InfoErrors.load() : 0;
    if (missed == 0)
        silentSinceMs_ = -1;
    else if (silentSinceMs_ < 0)
        silentSinceMs_ = w->WorkerClock().NowMs();
    const bool stale = missed >= SilentPolls;
    for (QLabel* l : valueLabels_)
        l->setEnabled(!stale);
    for (auto* c : counters)
        c->setEnabled(!stale);
    if (stale) {
        const int64_t ms = w->WorkerClock().NowMs() - silentSinceMs_;
        silenceLabel->setText(
            lampinfo::SilenceText(main_.LanguageIndex, static_cast<int>(ms / 1000)));
    }
    silenceLabel->setVisible(stale);
}

// ---- journal -------------------------------------------------------------------------------

void LampInfoScreen::ResetJournal() {
    // Returns to the normal journal's caption and empties the view, without asking the worker for
    // anything.
    criticalJournal_ = false;
    ShowJournalCaption();
    journal->reset();
}

// Asks for the next page only when the lamp has older records and PendingFlags[0] has neither bit
// 0x04, the bit set here and in AskJournal, nor bit 0x02. The page starts at the count of events
// already loaded, narrowed to int16_t. For example, with 40 events loaded the request starts at 40
// and asks for JournalPage records.
void LampInfoScreen::LoadMoreJournal() {
    LampWorker* w = main_.Worker();
    if (!w || !w->Running()) return;
    WorkerHold hold(*w);
    if (w->JournalEnd != 0 || (w->PendingFlags[0] & 0x04) || (w->PendingFlags[0] & 0x02)) return;
    w->PendingFlags[0] |= 0x04;
    w->JournalStart = static_cast<int16_t>(journal->journal().CountEvents());
    w->JournalCount = JournalPage;
}

// Starts the journal of `kind` (0 events, 1 critical events) from its newest record.
void LampInfoScreen::AskJournal(int kind, int count) {
    // The view is reset before the worker lock is taken. JournalEnd is cleared so further pages
    // can be asked for. JournalKind is recorded so that MsgJournalRecords can drop late pages of
    // the other journal.
    LampWorker* w = main_.Worker();
    if (!w || !w->Running()) return;
    criticalJournal_ = kind == 1;
    ShowJournalCaption();
    journal->reset();
    WorkerHold hold(*w);
    w->JournalEnd = 0;
    w->JournalKind = static_cast<uint8_t>(kind);
    w->PendingFlags[0] |= 0x04;
    w->JournalStart = 0;
    w->JournalCount = static_cast<uint16_t>(count);
}

// ---- messages ------------------------------------------------------------------------------

void LampInfoScreen::ShowLeaveResult(uintptr_t result) {
    // Results 1 and 2 show an error and go back to the list; any other value is ignored here.
    const int lang = main_.LanguageIndex;
    if (result == 1) {
        main_.messageDialog->ShowError(Entry(lang, TextId::ErrorLimitReached));
        ReturnToList();
    } else if (result == 2) {
        main_.messageDialog->ShowError(Entry(lang, TextId::ErrorFormDestroyed));
        ReturnToList();
    }
}

intptr_t LampInfoScreen::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    const int lang = main_.LanguageIndex;
    LampWorker* w = main_.Worker();
    switch (msg) {
    case MsgInfoChanged:
        if (w && w->Running()) {
            {
                WorkerHold hold(*w);
                // The copy is made under the lock, and Refresh runs after the inner block has
                // released it.
                std::copy_n(w->EditImage.begin() + LampWorker::InfoOffset, InfoSize,
                            CurrentInfo.begin());
            }
            Refresh();
        }
        return 1;
    case MsgJournalRecords:
        // wParam carries the record bytes and lParam their length, which must be a positive
        // multiple of 12; for example 36 passes and 30 does not. Anything else returns 0.
        if (lParam <= 0 || lParam % 12 != 0 || wParam == 0) return 0;
        if (w) {
            // A page of the other journal, asked for before the user switched journals.
            WorkerHold hold(*w);
            // Compares the kind of the last journal read with the kind asked for last; if they
            // differ, the page is consumed but not shown.
            const bool critical = w->LastOpcode == Opcode::ReadCriticalJournal;
            if (critical != (w->JournalKind == 1)) return 1;
        }
        journal->journal().AddRecords(reinterpret_cast<const uint8_t*>(wParam),
                                      static_cast<size_t>(lParam));
        journal->syncRows();
        return 1;
    case MsgJournalRestart:
        // Only a message with both parameters zero is accepted; it empties the journal table and
        // leaves the scroll position and the worker alone.
        if (wParam != 0 || lParam != 0) return 0;
        journal->journal().Reset();
        return 1;
    case MsgLeaveDone:
        waitAnimation->hide();
        // On success the buttons are enabled again, the list screen is shown, and the worker is
        // sent back to searching with this screen's Target.
        if (wParam == ResultDone) {
            exitButton->setEnabled(true);
            settingsButton->setEnabled(true);
            if (main_.lampListScreen) main_.ShowScreen(main_.lampListScreen);
            if (w && w->Running() && !w->RequestState(WorkerState::Search, Target()))
                main_.messageDialog->ShowError(Entry(lang, TextId::Error));
        } else {
            ShowLeaveResult(wParam);
        }
        return 1;
    // The buttons are enabled in every case; a failure result goes to ShowLeaveResult.
    case MsgSettingsOpenDone:
        settingsButton->setEnabled(true);
        exitButton->setEnabled(true);
        waitAnimation->hide();
        if (wParam == ResultDone) {
            if (main_.settingsScreen) main_.ShowScreen(main_.settingsScreen);
        } else {
            ShowLeaveResult(wParam);
        }
        return 1;
    // Only a message with both parameters zero counts as a lost lamp.
    case MsgLampLost:
        if (wParam != 0 || lParam != 0) return 0;
        main_.messageDialog->ShowError(Entry(lang, TextId::LostLamp));
        ReturnToList();
        return 1;
    case MsgTransceiverLost:
        main_.messageDialog->ShowError(Entry(lang, TextId::LostUsb));
        ReturnToList();
        return 1;
    case MsgRadioTestDone:
        // wParam carries the error count of the test.
        radioTestLabel->setText(QStringLiteral("ERROR COUNT = ") + QString::number(wParam));
        radioTestLabel->show();
        radioTestButton->setEnabled(true);
        waitAnimation->hide();
        return 1;
    default:
        return 0;
    }
}

// Undoes the disabled buttons and the wait animation that the settings and exit actions leave on.
void LampInfoScreen::OnReturnedToList() {
    settingsButton->setEnabled(true);
    exitButton->setEnabled(true);
    waitAnimation->hide();
}

QString LampInfoScreen::ReturnRefusedText() const {
    return Entry(main_.LanguageIndex, TextId::Error);
}

// ---- user actions --------------------------------------------------------------------------

void LampInfoScreen::onSettingsClicked() {
    // The check matters for the Ctrl+1 shortcut, which calls this even while the button is
    // disabled.
    if (!settingsButton->isEnabled()) return;
    settingsButton->setEnabled(false);
    exitButton->setEnabled(false);
    LampWorker* w = main_.Worker();
    // The settings screen is made on first use, and its Target is stored in the worker's
    // SettingsWindow.
    if (!main_.settingsScreen && main_.MakeSettingsScreen) {
        main_.settingsScreen = main_.MakeSettingsScreen(main_);
        if (w && main_.settingsScreen) w->SettingsWindow.store(main_.settingsScreen->Target());
    }
    waitAnimation->show();
    if (!w || !w->RequestState(WorkerState::OpenSettings, Target()))
        main_.messageDialog->ShowError(Entry(main_.LanguageIndex, TextId::Error));
}

void LampInfoScreen::onExitClicked() {
    if (!exitButton->isEnabled()) return;
    settingsButton->setEnabled(false);
    exitButton->setEnabled(false);
    waitAnimation->show();
    LampWorker* w = main_.Worker();
    if (!w || !w->RequestState(WorkerState::Leave, Target()))
        main_.messageDialog->ShowError(Entry(main_.LanguageIndex, TextId::Error));
}

void LampInfoScreen::onLocateClicked() {
    LampWorker* w = main_.Worker();
    if (!w || !w->Running()) return;
    // Toggles from the shown state. The new flag goes into the worker's EditImage, and bit 0x01 of
    // PendingFlags[0] is set with it under the same hold.
    const int next = 1 - LocateImage;
    {
        WorkerHold hold(*w);
        MutableByteView info(w->EditImage.data() + LampWorker::InfoOffset, InfoSize);
        InfoBlock.LocateOn.Set(info, next != 0);
        w->PendingFlags[0] |= 0x01;
    }
    SetLocateImage(next);
    radioTestLabel->hide();
}

void LampInfoScreen::onRadioTestClicked() {
    LampWorker* w = main_.Worker();
    if (!w || !w->Running()) return;
    {
        WorkerHold hold(*w);
        // Sets bit 0x10 of PendingFlags[4]; the button stays disabled until MsgRadioTestDone.
        w->PendingFlags[4] |= 0x10;
    }
    radioTestButton->setEnabled(false);
    radioTestLabel->hide();
    waitAnimation->show();
}

void LampInfoScreen::onCriticalClicked() {
    AskJournal(1, CriticalPage);
}

void LampInfoScreen::onBackToEventsClicked() {
    AskJournal(0, JournalPage);
}

void LampInfoScreen::onCoordinatesClicked() {
    if (!CoordinateLink.isEmpty()) QDesktopServices::openUrl(QUrl(CoordinateLink));
}

// Only a left-button release counts as a click; other events pass to the base class.
bool LampInfoScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == criticalLink || watched == radioTestLabel) {
            onCriticalClicked();
            return true;
        }
        if (watched == journalBackLink) {
            onBackToEventsClicked();
            return true;
        }
        if (watched == coordinatesValue) {
            onCoordinatesClicked();
            return true;
        }
    }
    return Screen::eventFilter(watched, event);
}

// Shortcuts act on the key press; Ctrl+1 settings, Ctrl+2 or Ctrl+Backspace back to the
// list, Ctrl+L locate; the arrows and page keys scroll the journal.
void LampInfoScreen::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is ignored so that holding a Ctrl shortcut acts once. Ctrl combinations not
    // listed fall through to the scrolling keys, so Ctrl+Down still scrolls.
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->isAutoRepeat()) return;
        switch (event->key()) {
        case Qt::Key_1:
            onSettingsClicked();
            return;
        case Qt::Key_2:
        case Qt::Key_Backspace:
            onExitClicked();
            return;
        case Qt::Key_L:
            onLocateClicked();
            return;
        default:
            break;
        }
    }
    // Keys handled here are accepted; all others go to the base class.
    switch (event->key()) {
    case Qt::Key_Up:
        journal->scrollRows(-1);
        break;
    case Qt::Key_Down:
        journal->scrollRows(1);
        break;
    case Qt::Key_PageUp:
        journal->scrollRows(-JournalView::PageRows);
        break;
    case Qt::Key_PageDown:
        journal->scrollRows(JournalView::PageRows);
        break;
    default:
        Screen::keyPressEvent(event);
        return;
    }
    event->accept();
}

// ---- activation ----------------------------------------------------------------------------

void LampInfoScreen::FormActivate() {
    const int lang = main_.LanguageIndex;
    serialValue->clear();
    // The lamp address is copied under the lock and formatted after it is released. Without a
    // running worker the serial stays empty.
    if (LampWorker* w = main_.Worker(); w && w->Running()) {
        std::array<uint8_t, 5> a{};
        {
            WorkerHold hold(*w);
            a = w->LampAddress;
        }
        serialValue->setText(lampinfo::SerialText(a));
    }
    const std::pair<QLabel*, TextId> captions[] = {{nextServiceLabel, TextId::NextMaintenance},
                                                   {infoTitle, TextId::Information},
                                                   {madeLabel, TextId::ManufactureDate},
                                                   {installedLabel, TextId::InstallationDate},
                                                   {descriptionLabel, TextId::Description},
                                                   {coordinatesLabel, TextId::Coordinates},
                                                   {firmwareTitle, TextId::Firmware},
                                                   {versionCaption, TextId::Version},
                                                   {lifetimeTitle, TextId::Lifetime},
                                                   {lifetimeLabel, TextId::LifetimeTotal},
                                                   {usedLabel, TextId::LifetimeUsed},
                                                   {remainingLabel, TextId::LifetimeLeft},
                                                   {totalPowerLabel, TextId::TotalPower},
                                                   {illuminationLabel, TextId::Illuminance},
                                                   {matrix1Title, TextId::Led1},
                                                   {matrix2Title, TextId::Led2},
                                                   {matrix1PowerLabel, TextId::Power},
                                                   {matrix2PowerLabel, TextId::Power},
                                                   {matrix1TempLabel, TextId::Temperature},
                                                   {matrix2TempLabel, TextId::Temperature},
                                                   {energyTitle, TextId::PowerConsumption},
                                                   {energyTotalLabel, TextId::ConsumptionTotal},
                                                   {energyDayLabel, TextId::PerDay},
                                                   {energyMonthLabel, TextId::PerMonth},
                                                   {energyYearLabel, TextId::PerYear},
                                                   {journalTimeHeader, TextId::JournalTime},
                                                   {journalEventHeader, TextId::JournalEvent}};
    // Every caption is rewritten so that a language change made while the screen was away takes
    // effect.
    for (const auto& [label, entry] : captions)
        label->setText(Entry(lang, entry));
    settingsButton->setText(Entry(lang, TextId::Settings));
    exitButton->setText(Entry(lang, TextId::Exit));
    const bool ru = lang == 0;
    settingsButton->setToolTip(ru ? QStringLiteral("Настройки светильника (Ctrl+1)")
                                  : QStringLiteral("Lamp settings (Ctrl+1)"));
    exitButton->setToolTip(ru ? QStringLiteral("Отключиться и вернуться к списку (Ctrl+2)")
                              : QStringLiteral("Disconnect and go back to the list (Ctrl+2)"));
    locateButton->setToolTip(ru ? QStringLiteral("Поиск светильника: мигание (Ctrl+L)")
                                : QStringLiteral("Locate the lamp: it flashes (Ctrl+L)"));
    criticalLabel->setText(Entry(lang, TextId::CriticalEvents) + QStringLiteral("\n") +
                           Entry(lang, TextId::SinceMaintenance));
    ShowJournalCaption();
    PlaceForLanguage(lang);
    // With refreshAll_ set, the next Refresh writes every field, even one equal to the zeroed
    // block or to the previous lamp's block.
    ScreenActive = true;
    refreshAll_ = true;
    // The silence state starts over and is checked at once, so the labels do not keep a stale look
    // until the first timer tick.
    silentSinceMs_ = -1;
    checkSilence();
    silenceTimer_.start();
    setFocus();
}

// Clearing ScreenActive makes the next Refresh write every field and keeps the counters from being
// set to -1.
void LampInfoScreen::FormDeactivate() {
    ScreenActive = false;
    silenceTimer_.stop();
}
