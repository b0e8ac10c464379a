#pragma once
// The start screen: a short progress run while the worker looks for the transceiver, then
// the lamp list.

#include "ui/app/Screen.h"

#include <QTimer>

class QLabel;
class QProgressBar;

class StartScreen : public Screen {
    Q_OBJECT
  public:
    explicit StartScreen(MainWindow& main);

    // Entries of this screen's text table, in the table's order.
    enum class StartText { NoTransceiver = 0, SearchTransceiver, SearchLamps };
    static QString Text(int language, int entry);
    static QString Text(int language, StartText entry) {
        return Text(language, static_cast<int>(entry));
    }

    QLabel* logoLabel;
    QLabel* statusLabel;
    QProgressBar* progressBar;
    QLabel* copyrightLabel;
    QLabel* versionLabel;
    QTimer operateTimer;

  public slots:
    void onOperateTimer();

  protected:
    intptr_t OnMessage(uint32_t, uintptr_t, intptr_t) override { return 0; }

  private:
    void EnsureLampList();
};
