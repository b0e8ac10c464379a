#pragma once
// The service settings screen: the lamp's service block (sun angles, photo sensor, power
// and temperature limits, switch-on ramp, maintenance interval, counter calibration) on
// the parameters page, and the four calibration curves on the curves page. Every change
// is written into the worker's EditImage with its change flag inside one hold; Save makes
// the lamp keep the values, Restore brings back its factory values. Reached only in
// Russian, from the settings screen after the service code; Back returns there.
//
// Only the user's own actions forward values: showing a received block never writes it
// back, and after a restore nothing is forwarded until the restored block has arrived.

#include "core/text/SunMinutes.h"
#include "ui/app/Screen.h"

#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class WaitAnimation;

namespace service {
class ServiceNumberEdit;
}
class CurvesPage;

class ServiceScreen : public Screen {
    Q_OBJECT
  public:
    static constexpr size_t BlockSize = 83;
    static constexpr int MinutesTag = 888;
    using Block = std::array<uint8_t, BlockSize>;

    explicit ServiceScreen(MainWindow& main);

    void FormActivate() override;
    void FormDeactivate() override;

    bool Live() const { return live_; }
    const Block& CurService() const { return cur_; }
    const Block& ShownService() const { return shown_; }
    bool CurvesShown() const;
    const SunMinutes& Sun() const { return sun_; }
    // How often the sun conversion ran (it is recomputed only for a changed angle).
    int SunConversions() const { return sunConversions_; }

    // ---- widgets (ServiceLayout.cpp) ----
    QPushButton *loadButton, *saveButton, *restoreButton, *switchButton, *backButton,
        *journalClearButton, *offFlagButton, *clearMemoryButton;
    WaitAnimation* waitAnimation;
    QStackedWidget* pages;
    QWidget* parametersPage;
    CurvesPage* curves;
    QSlider *minPowerBar, *criticalTempBar, *offTempBar, *slopeBar, *intervalBar;
    QLabel *minPowerText, *criticalTempText, *offTempText, *slopeText, *intervalText;
    service::ServiceNumberEdit *maxPower1Edit, *maxPower2Edit, *sunFirstEdit, *sunSecondEdit,
        *lowBoundaryEdit, *highBoundaryEdit, *photoWindowEdit, *photoFactorEdit;
    QLabel *sunFirstUnit, *sunSecondUnit;

  public slots:
    void onBackClicked();
    void onSaveClicked();
    void onRestoreClicked();
    void onSwitchClicked();
    void onJournalClearClicked();
    void onOffFlagClicked();

  protected:
    intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    void OnReturnedToList() override;
    QString ReturnRefusedText() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    // ServiceLayout.cpp
    void BuildWidgets();
    QLabel* Caption(QWidget* parent, const QString& text, int x, int y, int w, int h);

    void ShowService();
    void ShowSunAngle(int which, bool all);
    void UpdateCompanions();
    void SetOffFlagPicture(bool on);
    void EnableControls(bool on);

    // Writes into the service block of EditImage and raises F<byte> <bit>, in one hold;
    // only while the screen is live and the worker runs.
    bool Forward(int byte, uint8_t bit, const std::function<void(uint8_t* block)>& write);
    void OnBarMoved(QSlider* bar);
    void CommitEdit(service::ServiceNumberEdit* edit);
    void OnEditLeft(service::ServiceNumberEdit* edit);
    // The received value of an edit, as it shows it.
    QString ReceivedText(service::ServiceNumberEdit* edit) const;
    bool Ask(const QString& question);
    SunLocation LampLocation();

    bool live_ = false;
    bool activated_ = false;
    // Restore: 1 sent, 2 done and waiting for the restored block.
    int restoring_ = 0;
    Block cur_{}, shown_{};
    SunMinutes sun_;
    std::array<bool, 2> sunKnown_{}; // the angle shown was converted once
    std::array<float, 2> sunShownAngle_{};
    std::array<int, 2> sunMinutes_{}; // the minutes shown in minutes mode
    int sunConversions_ = 0;
    bool offFlag_ = false;
};
