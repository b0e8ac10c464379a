#pragma once
// What loading a settings file would change: a list (lamp now -> file) and the schedules
// of the lamp and of the file on two small clocks, with Apply and Cancel. The dialog only
// shows; whoever opened it writes after Apply.

#include "core/files/SettingsDiff.h"
#include "core/schedule/NewSchedule.h"
#include "core/schedule/OldSchedule.h"

#include <QDialog>

#include <memory>
#include <vector>

class QPushButton;
class QTableWidget;
class QLabel;
namespace OldClock {
class ClockWidgetBase;
}

class SettingsDiffDialog : public QDialog {
    Q_OBJECT
  public:
    // `lampSettings` and `file` are of the same layout; zones in hours.
    SettingsDiffDialog(QWidget* parent, int language, const files::SettingsDiff& diff,
                       const std::vector<uint8_t>& lampSettings,
                       const files::SettingsFileContents& file);
    ~SettingsDiffDialog() override;

    QTableWidget* table;
    QPushButton *applyButton, *cancelButton, *weekdayButton, *weekendButton;
    QLabel *lampCaption, *fileCaption;
    OldClock::ClockWidgetBase *lampClock = nullptr, *fileClock = nullptr;

  private:
    void ShowDay(int day);

    bool layoutNew_;
    // Lamp weekday, lamp weekend, file weekday, file weekend.
    std::array<std::unique_ptr<OldClock::OldSchedule>, 4> old_;
    std::array<std::unique_ptr<NewClock::NewSchedule>, 4> new_;
};
