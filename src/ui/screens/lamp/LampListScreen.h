#pragma once
// The lamp list: one row per lamp answering the search (kept by LampRows), drawn cell by
// cell; connecting to a row hands over to the lamp information screen.

#include "ui/app/Screen.h"
#include "ui/screens/lamp/LampRows.h"

#include <QPixmap>
#include <QStyledItemDelegate>

#include <array>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;
class LampListScreen;
class ScrolledGrid;
class WaitAnimation;

// Paints every cell of the lamp table through the screen's drawCell.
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
    enum Column {
        BusyColumn,
        StateColumn,
        StateTextColumn,
        ModelColumn,
        SerialColumn,
        DescriptionColumn,
        PinColumn,
        DbColumn,
        ConnectColumn,
        ColumnCount
    };
    static constexpr int RowPitch = 29; // picture height + 2, and the grid line

    explicit LampListScreen(MainWindow& main);

    // Entries of this screen's text table, in the table's order.
    enum class ListText {
        WorkingOk = 0,
        Failure,
        RequiresMaintenance,
        Warning,
        LampBusy,
        Error,
        ErrorLimit,
        ErrorFormDestroyed,
        PinError,
        NoTransceiver,
        Available,
        Status,
        Model,
        Serial,
        Description,
        Database,
        Connect,
        SwitchLanguage
    };
    static QString Text(int language, int entry);
    static QString Text(int language, ListText entry) {
        return Text(language, static_cast<int>(entry));
    }
    // Ten hex digits to five address bytes; another length gives 01 01 01 01 04, a non-hex
    // digit 00 00 00 00 00.
    static std::array<uint8_t, 5> SerialToAddress(const QString& text);
    // The state text a row shows for a state code ("" for codes without one).
    static QString StateText(int language, int state);

    const LampRows& rows() const { return rows_; }
    void connectToRow(int row);

    void FormActivate() override;
    void drawCell(QPainter* p, int col, int row, const QRect& rect) const;

    QLabel* logo;
    QLabel* noTransceiverLabel;
    WaitAnimation* waitAnimation;   // a connection is being opened
    WaitAnimation* searchAnimation; // the search runs
    QLabel* countLabel;
    QPushButton* languageButton;
    ScrolledGrid* grid;
    QTableWidget* table;
    std::array<QLabel*, 8> headers{}; // RF, status, model, serial, description, PIN, DB, connect

  public slots:
    void onLanguageClicked();

  protected:
    intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void rowsChanged();
    void showSearchState();
    void resetButtons(int keep = -1);
    void gridMouse(QEvent* event);
    void showResult(intptr_t result);

    LampRows rows_;
    LampListDelegate delegate_;
    std::vector<QPixmap> pictures_;
    std::vector<QPixmap> connectButtons_;
    std::vector<QPixmap> flags_;
};
