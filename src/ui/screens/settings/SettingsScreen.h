#pragma once
// The lamp settings screen: live state of both matrices, their power settings, the four
// options, time zone, description, access code, the two day schedules on a clock, apply
// and factory restore, settings files and the firmware update.
//
// Widgets are placed in SettingsLayout.cpp; the schedules live in SettingsSchedule.cpp,
// files in SettingsFiles.cpp, the firmware update and backups in SettingsFirmware.cpp.
// The screen reads the worker's EditImage when told a block changed and writes wanted
// values into it under the worker's hold, each with its change flag.

#include "core/radio/LampWorker.h"
#include "core/radio/Records.h"
#include "core/schedule/NewSchedule.h"
#include "core/schedule/OldSchedule.h"
#include "ui/app/Screen.h"
#include "ui/screens/settings/SettingsTexts.h"

#include <QPointer>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QUndoStack;
class WaitAnimation;
namespace OldClock {
class OldClockWidget;
}
namespace NewClock {
class NewClockWidget;
}

class SettingsScreen : public Screen {
    Q_OBJECT
  public:
    static constexpr size_t OldSize = 142, NewSize = 230, TextsSize = 360;
    static constexpr int ZoneCount = 8;
    static constexpr int ZoneNameWidth = 24;

    explicit SettingsScreen(MainWindow& main);
    ~SettingsScreen() override;

    void FormActivate() override;
    void FormDeactivate() override;

    bool Live() const { return live_; }
    bool NewLayoutShown() const { return newLayoutShown_; }
    bool IsFirmware320() const;
    // A day's schedule as shown (0 weekday, 1 weekend), as the lamp's block.
    std::vector<uint8_t> ShownSchedule(int day) const;
    bool WeekendSelected() const;

    // Where the backups before risky writes go; empty: the user's data folder.
    QString BackupFolder;
    // Where the last backup went ("" when none was made).
    QString LastBackup() const { return lastBackup_; }
    // File dialogs are skipped when these are set (tests, scripted use): the next save or
    // load uses this path once.
    QString NextSavePath, NextLoadPath, NextFirmwarePath;

    QUndoStack* Undo() const { return undo_; }

    // ---- widgets ----
    QSlider *power1Slider, *power2Slider;
    QLineEdit *power1Edit, *power2Edit;
    QPushButton *power1PlusButton, *power1MinusButton, *power2PlusButton, *power2MinusButton,
        *chainButton;
    QProgressBar *temperature1Bar, *temperature2Bar;
    QLabel *temperature1Label, *temperature2Label, *sensor1Icon, *sensor2Icon, *light1Icon,
        *light2Icon, *fault1Icon, *fault2Icon;
    QLabel *stateIcon, *stateLabel, *power1Label, *power2Label, *totalWattsLabel,
        *totalPercentLabel, *lightFluxLabel, *matrix1Label, *matrix2Label;
    QLabel *utcTimeLabel, *utcDateLabel, *localTimeLabel, *localTimeValueLabel,
        *localDateValueLabel;
    QLabel *photoLabel, *softStartLabel, *compensationLabel, *gpsLabel, *descriptionLabel,
        *pinLabel;
    QPushButton *photoButton, *softStartButton, *compensationButton, *gpsButton;
    QLineEdit *timeZoneEdit, *descriptionEdit;
    QPushButton *pinChangeLink, *serviceLink;
    QPushButton *saveButton, *restoreButton, *backButton, *saveFileButton, *loadFileButton,
        *firmwareButton;
    WaitAnimation* waitAnimation;
    QProgressBar* firmwareProgressBar;
    QLabel *firmwarePercentLabel, *firmwareProgressLabel, *backupLabel;
    // Schedule side.
    QWidget *clockPanel, *scheduleValuesPanel, *oldValuesPanel, *zoneNamesPanel;
    QPushButton *circleViewButton, *linearViewButton, *weekdayButton, *weekendButton, *autoButton,
        *weekendEnableButton;
    QLabel *autoPowerLabel, *autoLabel, *weekendEnableLabel, *timesLabel, *powersLabel,
        *zoneNamesLabel;
    std::array<QLineEdit*, 4> timeEdits{}, powerEdits{}; // morning, day, evening, night
    std::array<QLabel*, 8> valueBadges{};
    std::array<QLineEdit*, ZoneCount> zoneNameEdits{};
    std::array<QLabel*, ZoneCount> zoneBadges{};
    OldClock::OldClockWidget* oldClock = nullptr;
    NewClock::NewClockWidget* newClock = nullptr;
    OldClock::OldSchedule WeekdayOld, WeekendOld;
    NewClock::NewSchedule WeekdayNew, WeekendNew;

  public slots:
    void onPower1Changed(int position);
    void onPower2Changed(int position);
    void onPlusMinusClicked();
    void onChainClicked();
    void onPhotoClicked();
    void onSlowClicked();
    void onDegradationClicked();
    void onGpsClicked();
    void onTimeZoneEdited(const QString& text);
    void onTimeZoneFinished();
    void onDescriptionEdited(const QString& text);
    void onPinClicked();
    void onSaveClicked();
    void onRestoreClicked();
    void onBackClicked();
    void onServiceClicked();
    // Schedules (SettingsSchedule.cpp).
    void onWeekdayClicked();
    void onWeekendClicked();
    void onAutoClicked();
    void onWeekendEnableClicked();
    void onCircleClicked();
    void onLinearClicked();
    void onZoneEdited(int zone, const QString& text);
    // Files (SettingsFiles.cpp) and firmware (SettingsFirmware.cpp).
    void onSaveFileClicked();
    void onLoadFileClicked();
    void onFirmwareClicked();

  public:
    void DisableControls();
    void EnableControls();

  protected:
    intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    void OnReturnedToList() override;
    QString ReturnRefusedText() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class ScheduleCommand;
    // SettingsLayout.cpp
    void BuildWidgets();
    void BuildSchedulePanel();
    QLabel* MakeLabel(QWidget* parent, int x, int y, int w, int h, int px = 12, bool bold = false);
    void SetCaptions();

    int Lang() const;
    QString T(settings::Text id) const { return settings::Entry(Lang(), id); }
    LampWorker* RunningWorker() const;
    const records::SettingsLayout& Layout() const { return records::SettingsFor(newLayoutShown_); }
    uint8_t* Shown() { return newLayoutShown_ ? shownNew_.data() : shownOld_.data(); }
    const uint8_t* Shown() const { return newLayoutShown_ ? shownNew_.data() : shownOld_.data(); }
    uint8_t* Cur() { return newLayoutShown_ ? curNew_.data() : curOld_.data(); }
    MutableByteView ShownView() { return {Shown(), Layout().Size}; }
    int ShownZone() const;

    // Display of a received block.
    void ShowSettings();
    void ShowTemperature(int matrix, int8_t t, int8_t threshold);
    void ShowPower(ByteView block);
    void ShowClock(int32_t utc, int zone);
    void ShowFault(int matrix, ByteView block, bool full);
    void SetStatusImage(int code);
    void ShowDescription(ByteView block, bool full);
    void SetPosition(QSlider* bar, QLineEdit* edit, int position);
    void SetToggle(QPushButton* b, bool on);
    void WritePower(int matrix, int position);
    void WriteOption(QPushButton* b, const records::Bit& bit, int flagByte, uint8_t flag);
    void WriteTimeZone(int zone);
    void CheckPinResult();

    // SettingsSchedule.cpp
    void ShowSchedules(bool full);
    void LoadScheduleModel(int day, ByteView block, int zone);
    void ScheduleEdited(int day);
    void PushSchedule(int day);
    bool ShowTexts();
    void AttachDay(int day);
    void OnOldItemChanged(OldClock::OldSchedulePoint* item);
    void OnNewItemChanged();
    void ShowOldValues();
    void DrawBadges();
    size_t DayOffset(int day) const;
    size_t ScheduleSize() const;
    // Undo states: the two shown blocks; applied as a user edit.
    void ApplyScheduleState(const std::vector<uint8_t>& weekday,
                            const std::vector<uint8_t>& weekend);
    void RecordUndo(const std::vector<uint8_t>& beforeWeekday,
                    const std::vector<uint8_t>& beforeWeekend);

    // SettingsFiles.cpp
    void SaveFile(const QString& path);
    // The settings and text blocks as the screen wants the lamp to have them.
    void WantedBlocks(std::vector<uint8_t>& settingsBlock, std::vector<uint8_t>& texts);
    void LoadFile(const QString& path);

    // SettingsFirmware.cpp
    void OnFirmwareProgress(uintptr_t w, intptr_t t);
    void OnFirmwareFailed(uintptr_t reason, intptr_t position);
    void HideProgress();
    // Saves the lamp's settings before a risky write; false when the user chose to stop.
    bool BackupBeforeRiskyWrite();
    bool BackupsEnabled() const;

    bool live_ = false;
    bool newLayoutShown_ = false;
    bool loading_ = false; // controls and models set by the program, not the user
    std::array<uint8_t, OldSize> curOld_{}, shownOld_{};
    std::array<uint8_t, NewSize> curNew_{}, shownNew_{};
    std::array<uint8_t, TextsSize> curTexts_{}, shownTexts_{};
    bool weekdayDirty_ = false, weekendDirty_ = false, descriptionDirty_ = false;
    std::array<bool, ZoneCount> textDirty_{};
    // The zone the day models were loaded with (weekday, weekend): their local times are
    // converted back with it, never with a zone received later.
    std::array<int, 2> modelZone_{};
    bool modelsLoaded_ = false;
    std::array<std::array<int32_t, 3>, 2> shownPlace_{}; // latitude, longitude, zone per clock
    QTimer pinTimer_;
    bool pinPending_ = false;
    QString lastBackup_;
    QString settingsFolder_, firmwareFolder_;
    QUndoStack* undo_ = nullptr;
    bool undoing_ = false;
    int dragSerial_ = 0; // a new number for every press on a clock: one drag, one undo step
    std::vector<uint8_t> undoBefore_[2];
};
