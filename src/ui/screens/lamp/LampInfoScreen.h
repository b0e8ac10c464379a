#pragma once
// The lamp information screen: the connected lamp's information block, its energy counters,
// the coordinates with a map link and the paged event journal; from here the user goes on
// to the settings, back to the list, or toggles the lamp's locate mode.

#include "core/journal/JournalTable.h"
#include "ui/app/Screen.h"

#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTimer>

#include <array>
#include <cstdint>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QTableWidget;
class LampInfoScreen;
class WaitAnimation;
namespace OldClock {
class DrumCounter;
}

class JournalDelegate : public QStyledItemDelegate {
  public:
    explicit JournalDelegate(LampInfoScreen& screen) : screen_(screen) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    LampInfoScreen& screen_;
};

class LampInfoScreen : public Screen {
    Q_OBJECT
  public:
    static constexpr size_t InfoSize = 149;
    static constexpr int JournalRowHeight = 34; // picture height + 8
    static constexpr int JournalPage = 16;
    static constexpr int CriticalPage = 35;
    static constexpr uint32_t BackColor = 15724527; // 0x00EFEFEF

    explicit LampInfoScreen(MainWindow& main);
    ~LampInfoScreen() override;

    // Texts of the lamp information table, converted for a label.
    static QString Entry(int language, int entry);
    // The coordinates line: entry 12 without valid coordinates, else degrees with six
    // decimals after a comma and the hemisphere texts.
    static QString CoordinatesText(int language, bool valid, int32_t latitude, int32_t longitude);
    // The map link for valid coordinates ("" otherwise): host + "?mlat=..&mlon=..&zoom=15".
    static QString MapLink(const QString& host, bool valid, int32_t latitude, int32_t longitude);

    void FormActivate() override;
    void FormDeactivate() override;

    // The journal table is reset by the list on every new connection.
    void ResetJournal();
    void LoadMoreJournal();
    void ReturnToList();
    void Refresh();
    void DrawJournalCell(QPainter* p, int col, int row, const QRect& rect);

    std::array<uint8_t, InfoSize> CurrentInfo{};
    std::array<uint8_t, InfoSize> PreviousInfo{};
    bool ScreenActive = false;
    bool OverGrid = false;
    JournalTable History;
    JournalGrid HistoryGrid;
    std::array<OldClock::DrumCounter*, 4> Counters{};
    QString CoordinateLink; // the URL behind labCoordinateValue, "" without coordinates
    int SearchImage = 0;    // the picture shown on bSearch: 0 off, 1 on
    QTimer tmrSwitch;
    int tmrSwitchTag = 0;

    QLabel *imNorvane, *imLamp, *imState;
    WaitAnimation* imWait;
    QPushButton *bSet, *bExit, *bSearch, *bRFTest;
    QLabel *labNextTO, *labNextTOValue, *labInfo, *labModelValue, *labSNValue, *labManDT,
        *labManDTValue, *labMonDT, *labMonValue, *labAbout, *labAboutValue, *labCoordinate,
        *labCoordinateValue, *labFirmware, *labVersion, *labversionValue, *labversionTime, *labRes,
        *labResFull, *labResFullValue, *labResNow, *labResNowValue, *labResRemain,
        *labResRemainValue, *labStateStatus, *labCritical, *labCriticalValue, *labSumPower,
        *labSumPowerValue, *labGPSState, *labGPSStateValue, *labLUXSensor, *labLUXSensorValue,
        *labMatrix1State, *labMatrix1Power, *labMatrix1PowerValue, *labMatrix1Temp,
        *labMatrix1TempValue, *labMatrix2State, *labMatrix2Power, *labMatrix2PowerValue,
        *labMatrix2Temp, *labMatrix2TempValue, *labConsumTitle, *labConsumAll, *labConsumDay,
        *labConsumMonth, *labConsumYear, *labsgTime, *labsgEvent, *labsgPW, *labsgTemp1,
        *labsgTemp2, *labTest;
    QFrame* sgGrid;
    QScrollArea* sbxGrid;
    QTableWidget* sg;
    QScrollBar* sbsg;

  public slots:
    void bSetClick();
    void bExitClick();
    void bSearchClick();
    void bRFTestClick();
    void labCriticalValueClick();
    void labCoordinateValueClick();
    void tmrSwitchTimer();

  protected:
    intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    QLabel* MakeLabel(int x, int y, const char* role, int px = 13, bool bold = false);
    static void StyleLabel(QLabel* l, const QString& extra = {});
    void StartValues();
    void SetState(int code);
    void PlaceForLanguage(int lang);
    void SyncJournalView();
    void JournalHeightChanged();
    void SyncScrollBar();
    void ScrollJournal(int delta);
    void ShowLeaveResult(uintptr_t result);
    void SetSearchImage(int index);

    bool refreshAll_ = true;
    JournalDelegate delegate_;
    std::vector<QPixmap> ilPictures;
    std::array<QPixmap, 3> ilStatus_Big;
    std::array<QPixmap, 2> ilSearch;
};
