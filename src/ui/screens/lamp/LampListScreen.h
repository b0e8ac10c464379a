#pragma once
// The lamp list: one row per lamp answering the search, aged out when it stops answering,
// drawn cell by cell; connecting to a row hands over to the lamp information screen.

#include "ui/app/Screen.h"

#include <QPixmap>
#include <QStyledItemDelegate>

#include <array>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QTableWidget;
class LampListScreen;
class WaitAnimation;

// Paints every cell of the lamp grid through the screen's sgDrawCell.
class LampListDelegate : public QStyledItemDelegate {
  public:
    explicit LampListDelegate(LampListScreen& screen) : screen_(screen) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    LampListScreen& screen_;
};

class LampListScreen : public Screen {
    Q_OBJECT
  public:
    // Columns of the grid; 9 and 10 are hidden and carry row state.
    enum Column {
        ColBusy = 0,
        ColState = 1,
        ColStateText = 2,
        ColModel = 3,
        ColSerial = 4,
        ColDescription = 5,
        ColPin = 6,
        ColDb = 7,
        ColConnect = 8,
        ColButton = 9,
        ColAge = 10,
        ColumnCount = 11
    };
    static constexpr int MinRows = 19;
    static constexpr int RowHeight = 28; // picture height + 2
    static constexpr int LineWidth = 1;
    static constexpr int AgeOnAnswer = 12;
    static constexpr int WheelStep = 15;

    explicit LampListScreen(MainWindow& main);

    static QString Text(int language, int entry);
    // Ten hex digits to five address bytes; another length gives 01 01 01 01 04, a non-hex
    // digit 00 00 00 00 00.
    static std::array<uint8_t, 5> SerialToAddress(const QString& text);

    // --- the grid as a table of texts ---
    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    int RowCount() const;

    bool UpdateLampRow(const uint8_t* reply);
    void InsertLampRow(const uint8_t* reply);
    void RemoveLampRow(int row);
    void ClearLampList();
    void ResetConnectButtons(int row);
    void ConnectToRow(int row);
    bool ButtonsReset = true;

    void FormActivate() override;
    void sgDrawCell(QPainter* p, int col, int row, const QRect& rect);

    QLabel* imNorvane;
    QLabel* labNotUSB;
    WaitAnimation* imWait;
    QPushButton* bLanguage;
    QFrame* sgGrid;
    QScrollArea* sbxGrid;
    QTableWidget* sg;
    QScrollBar* sbsg;
    QLabel *labRF, *labStatus, *labModel, *labSerial, *labDescription, *labPIN, *labDB, *labConnect;

  public slots:
    void bLanguageClick();

  protected:
    intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    struct RowTexts {
        QString busy, state, model, serial, description, pin;
    };
    static RowTexts TextsOf(const uint8_t* reply, bool& zeroAddress);
    void WriteTexts(int row, const RowTexts& t);
    void CopyRow(int from, int to);
    void ClearRow(int row);
    void SetRowCount(int rows);
    void GridHeightChanged();
    void SyncScrollBar();
    void RedrawCell(int col, int row);
    bool HasSerial(int row) const;
    void GridMouse(QEvent* event);
    void ShowResult(intptr_t result);

    LampListDelegate delegate_;
    std::vector<QPixmap> ilPictures;
    std::vector<QPixmap> ilConnect;
    std::vector<QPixmap> ilFlag;
};
