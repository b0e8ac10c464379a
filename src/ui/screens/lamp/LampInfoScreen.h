#pragma once
// The lamp information screen: the connected lamp's information block, its energy counters,
// the coordinates with a map link and the paged event journal; from here the user goes on
// to the settings, back to the list, or toggles the lamp's locate mode. The widgets are
// placed in LampInfoLayout.cpp, the value texts come from LampInfoTexts.

#include "ui/app/Screen.h"

#include <QPixmap>
#include <QTimer>

#include <array>
#include <cstdint>
#include <vector>

namespace OldClock {
class DrumCounter;
}
class JournalView;
class QLabel;
class QPushButton;
class WaitAnimation;

class LampInfoScreen : public Screen {
    Q_OBJECT
  public:
    static constexpr size_t InfoSize = 149;
    static constexpr int JournalPage = 16;
    static constexpr int CriticalPage = 35;
    static constexpr uint32_t BackColor = 15724527; // 0x00EFEFEF
    static constexpr int SilentPolls = 2;           // missed polls before the values show their age

    explicit LampInfoScreen(MainWindow& main);

    void FormActivate() override;
    void FormDeactivate() override;

    // The journal is reset by the list on every new connection.
    void ResetJournal();
    void Refresh();
    bool CriticalJournal() const { return criticalJournal_; }

    std::array<uint8_t, InfoSize> CurrentInfo{};
    std::array<uint8_t, InfoSize> PreviousInfo{};
    bool ScreenActive = false;
    QString CoordinateLink; // the URL behind the coordinates, "" without coordinates
    int LocateImage = 0;    // the picture shown on the locate button: 0 off, 1 on

    // ---- widgets (LampInfoLayout.cpp) ----
    QLabel *logo, *lampPicture, *stateIcon;
    WaitAnimation* waitAnimation;
    QPushButton *settingsButton, *exitButton, *locateButton, *radioTestButton;
    QLabel *nextServiceLabel, *nextServiceValue, *infoTitle, *modelValue, *serialValue, *madeLabel,
        *madeValue, *installedLabel, *installedValue, *descriptionLabel, *descriptionValue,
        *coordinatesLabel, *coordinatesValue, *firmwareTitle, *versionCaption, *versionLabel,
        *firmwareTimeLabel, *lifetimeTitle, *lifetimeLabel, *lifetimeValue, *usedLabel, *usedValue,
        *remainingLabel, *remainingValue, *stateLabel, *silenceLabel, *criticalLabel, *criticalLink,
        *totalPowerLabel, *totalPowerValue, *gpsLabel, *gpsValue, *illuminationLabel,
        *illuminationValue, *matrix1Title, *matrix1PowerLabel, *matrix1PowerValue,
        *matrix1TempLabel, *matrix1TempValue, *matrix2Title, *matrix2PowerLabel, *matrix2PowerValue,
        *matrix2TempLabel, *matrix2TempValue, *energyTitle, *energyTotalLabel, *energyDayLabel,
        *energyMonthLabel, *energyYearLabel, *journalCaption, *journalBackLink, *journalTimeHeader,
        *journalEventHeader, *journalPowerHeader, *journalTemp1Header, *journalTemp2Header,
        *radioTestLabel;
    std::array<OldClock::DrumCounter*, 4> counters{};
    JournalView* journal;

  public slots:
    void onSettingsClicked();
    void onExitClicked();
    void onLocateClicked();
    void onRadioTestClicked();
    void onCriticalClicked();
    void onBackToEventsClicked();
    void onCoordinatesClicked();
    // Greys the values while the lamp misses its polls, and says for how long.
    void checkSilence();

  protected:
    intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    void OnReturnedToList() override;
    QString ReturnRefusedText() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // LampInfoLayout.cpp
    void BuildWidgets();
    QLabel* MakeLabel(int x, int y, const char* role, int px = 13, bool bold = false);
    static void StyleLabel(QLabel* l, const QString& extra = {});
    void PlaceForLanguage(int lang);
    void ShowJournalCaption();

    void StartValues();
    void SetState(int code);
    void SetLocateImage(int index);
    void LoadMoreJournal();
    void AskJournal(int kind, int count);
    void ShowLeaveResult(uintptr_t result);

    bool refreshAll_ = true;
    bool criticalJournal_ = false;
    QTimer silenceTimer_;
    int64_t silentSinceMs_ = -1;
    std::vector<QLabel*> valueLabels_;
    std::array<QPixmap, 3> stateIcons_;
    std::array<QPixmap, 2> locateIcons_;
};
