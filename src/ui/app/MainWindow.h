#pragma once
// The main window: a fixed frame that shows one screen at a time. It owns the radio worker
// and the transport under it, the interface language, the message dialog and the screens,
// which are created once by the screen that leads to them and then only shown and hidden.

#include "core/config/Constants.h"
#include "core/radio/LampWorker.h"
#include "core/radio/Transport.h"
#include "core/util/Clock.h"
#include "ui/app/ScreenTarget.h"

#include <QMainWindow>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QScrollArea;
class QStackedWidget;
class Screen;
class LampInfoScreen;
class LampListScreen;
class StartScreen;
class MessageDialog;

namespace platform {
class LanguageStore;
}

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr int OuterWidth = 989;
    static constexpr int OuterHeight = 707;

    struct Setup {
        std::unique_ptr<Transport> transport; // the worker's HID layer; may be null
        ProtocolConstants constants;
        Clock* clock = nullptr;                      // null: the system clock
        platform::LanguageStore* language = nullptr; // null: English, nothing remembered
        QString copyright;                           // empty: the built-in text
        QString version = QStringLiteral(DOROZ_VERSION);
        // On its first showing the window is centred and, on a screen too small for it,
        // shrunk to the screen with scroll bars around the unchanged layout.
        bool placeOnScreen = true;
    };

    explicit MainWindow(Setup setup);
    ~MainWindow() override;

    // --- what the screens share ---
    LampWorker* Worker() const { return worker_.get(); }
    bool WorkerRunning() const { return worker_ && worker_->Running(); }
    bool TransceiverOpen() const;
    const ProtocolConstants& Constants() const { return constants_; }
    MessageTarget* Target() { return &target_; }

    int LanguageIndex = 1; // 0 Russian, 1 English
    QString CopyrightText;
    QString VersionText;
    MessageDialog* messageDialog = nullptr;
    StartScreen* startScreen = nullptr;
    LampListScreen* lampListScreen = nullptr;
    LampInfoScreen* lampInfoScreen = nullptr;
    Screen* settingsScreen = nullptr;
    Screen* serviceScreen = nullptr;
    // Builds the settings screen the first time the information screen needs it; while it
    // is not set there is no settings screen and the worker's result is reported as is.
    std::function<Screen*(MainWindow&)> MakeSettingsScreen;
    std::function<Screen*(MainWindow&)> MakeServiceScreen;

    int ReadLangKey();
    void SetLangKey(int value);

    // --- screen host ---
    void ShowScreen(Screen* screen);
    // Takes a screen off the host for good (the start screen).
    void CloseScreen(Screen* screen);
    Screen* CurrentScreen() const;

    // Stops the worker, keeping the event loop turning so that a message it is delivering
    // completes. True when it ended within `limit`.
    // Leaves an open lamp (command 23) and waits up to `limit` for the worker to confirm.
    void LeaveLamp(std::chrono::milliseconds limit = std::chrono::seconds(5));
    bool StopWorker(std::chrono::milliseconds limit = std::chrono::seconds(20));

  public slots:
    // A second start asked for the window.
    void Raise();

    // Centres the window in `available` and shrinks it to fit there (the frame keeps its
    // layout and scrolls); `titleHeight` is what the window system adds above the frame.
    void PlaceOn(const QRect& available, int titleHeight = 32);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormCreate();
    intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);

    std::unique_ptr<Transport> transport_;
    std::unique_ptr<Clock> ownClock_;
    ProtocolConstants constants_;
    platform::LanguageStore* language_ = nullptr;
    ScreenTarget target_;
    QScrollArea* frame_ = nullptr;
    QStackedWidget* host_ = nullptr;
    std::unique_ptr<LampWorker> worker_; // after transport_: it goes first
    bool stopping_ = false;
    bool leaveDone_ = false;
    bool placeOnScreen_ = true;
};
