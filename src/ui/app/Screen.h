#pragma once
// A screen of the main window: one 981 x 673 page of the screen host. The worker reaches it
// through Target(); messages arrive on the screen's thread through OnMessage. FormActivate
// and FormDeactivate run when the page becomes / stops being the shown one.

#include "ui/app/ScreenTarget.h"

#include <QTimer>
#include <QWidget>

class MainWindow;

class Screen : public QWidget {
    Q_OBJECT
  public:
    static constexpr int ClientWidth = 981;
    static constexpr int ClientHeight = 673;

    explicit Screen(MainWindow& main);

    MessageTarget* Target() { return &target_; }
    // Delivers a message as the worker would (from any thread).
    intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0) {
        return target_.HandleMessage(msg, wParam, lParam);
    }

    virtual void FormActivate() {}
    virtual void FormDeactivate() {}
    // Asks the worker back to the search every 200 ms until it takes the request (or has
    // stopped), then shows the lamp list.
    void ReturnToList();

  protected:
    // Runs on the screen's thread; returns 1 when the message was handled.
    virtual intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;
    // Text fonts of the screens are given in pixels, as they were laid out.
    static QFont PixelFont(int px, bool bold);
    // The list is shown again: give back what the screen disabled.
    virtual void OnReturnedToList() {}
    // Shown each time the worker refuses the way back (nothing when empty).
    virtual QString ReturnRefusedText() const { return {}; }

    MainWindow& main_;

  private:
    void onReturnTimer();

    ScreenTarget target_;
    QTimer returnTimer_;
};
