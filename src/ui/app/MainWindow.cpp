/*
 * Hosts the program's screens in a fixed-size stacked widget inside a scroll area, and runs the
 * lamp radio worker for the window's whole life. Worker notifications arrive through OnMessage on
 * target_. Transceiver changes are passed on to the current screen, and the leave confirmation
 * sets leaveDone_, which LeaveLamp polls while pumping events. Closing the window first leaves any
 * open lamp and then stops the worker, each within a time limit. An application-wide event filter
 * swallows the screen-cycling key chords.
 */
#include "ui/app/MainWindow.h"

#include "core/firmware/Upload.h"
#include "platform/LanguageStore.h"
#include "ui/app/MessageDialog.h"
#include "ui/app/Screen.h"
#include "ui/app/StartScreen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

MainWindow::MainWindow(Setup setup)
    : transport_(std::move(setup.transport)), constants_(std::move(setup.constants)),
      language_(setup.language),
      target_(this, [this](uint32_t m, uintptr_t w, intptr_t l) { return OnMessage(m, w, l); }) {
    // A clock from setup is not owned and must outlive the worker; without one, the window owns a
    // system clock in ownClock_.
    Clock* clock = setup.clock;
    if (!clock) {
        ownClock_ = std::make_unique<SystemClock>();
        clock = ownClock_.get();
    }

    placeOnScreen_ = setup.placeOnScreen;
    setFixedSize(OuterWidth, OuterHeight);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("screenHost"));
    central->setFixedSize(OuterWidth, OuterHeight);
    auto* layout = new QVBoxLayout(central);
    // The frame is a little larger than a screen; the screen sits in its middle.
    layout->setContentsMargins(
        (OuterWidth - Screen::ClientWidth) / 2, (OuterHeight - Screen::ClientHeight) / 2,
        (OuterWidth - Screen::ClientWidth) / 2, (OuterHeight - Screen::ClientHeight) / 2);
    host_ = new QStackedWidget(central);
    host_->setFixedSize(Screen::ClientWidth, Screen::ClientHeight);
    layout->addWidget(host_);
    // Scroll bars show only where the screen is too small for the frame.
    frame_ = new QScrollArea(this);
    frame_->setObjectName(QStringLiteral("screenFrame"));
    frame_->setFrameShape(QFrame::NoFrame);
    frame_->setWidget(central);
    frame_->setAlignment(Qt::AlignCenter);
    setCentralWidget(frame_);

    // The worker starts at once and looks for the transceiver while the start screen runs.
    worker_ = std::make_unique<LampWorker>(constants_, *clock);
    // The firmware upload is installed before Start, so it is in place before the worker begins
    // running.
    firmware::InstallFirmwareUpload(*worker_);
    // With no transport, the worker is started without being attached to one.
    if (transport_) worker_->Attach(*transport_, &target_);
    worker_->Start();

    // Filtering on the application catches the key chords in every widget, not only in this
    // window.
    qApp->installEventFilter(this);
    LanguageIndex = 1;
    CopyrightText = setup.copyright;
    VersionText = setup.version.isEmpty() ? QString() : QStringLiteral("ver.") + setup.version;
    FormCreate();

    messageDialog = new MessageDialog(this, LanguageIndex);
    startScreen = new StartScreen(*this);
    ShowScreen(startScreen);
}

MainWindow::~MainWindow() {
    if (qApp) qApp->removeEventFilter(this);
    if (worker_ && worker_->Running()) StopWorker();
}

void MainWindow::FormCreate() {
    if (CopyrightText.isEmpty())
        CopyrightText = QStringLiteral("© Tessaworks. All rights reserved.");
    // The program's name alone: the platform adds no name of its own to a title ending in it.
    setWindowTitle(QStringLiteral("Norvane Ririvu Doroz"));
    // Only a stored value of 1049 selects index 0; anything else selects 1, including the 0
    // returned when no store is set.
    LanguageIndex = ReadLangKey() == 1049 ? 0 : 1;
}

bool MainWindow::TransceiverOpen() const {
    return worker_ && worker_->Radio && worker_->Radio->IsOpen();
}

int MainWindow::ReadLangKey() {
    if (!language_) return 0;
    QString error;
    const int value = language_->ReadLangKey(&error);
    // A read error is shown, but the value read is still used.
    if (!error.isEmpty()) QMessageBox::warning(this, QString(), error);
    return value;
}

void MainWindow::SetLangKey(int value) {
    if (!language_) return;
    QString error;
    if (!language_->SetLangKey(value, &error)) QMessageBox::warning(this, QString(), error);
}

Screen* MainWindow::CurrentScreen() const {
    return qobject_cast<Screen*>(host_->currentWidget());
}

void MainWindow::ShowScreen(Screen* screen) {
    if (!screen) return;
    Screen* current = CurrentScreen();
    if (current == screen) return;
    // A screen joins the stack when first shown and is reused after that; the old screen is
    // deactivated before the new one is activated.
    if (host_->indexOf(screen) < 0) host_->addWidget(screen);
    if (current) current->FormDeactivate();
    host_->setCurrentWidget(screen);
    screen->FormActivate();
}

void MainWindow::CloseScreen(Screen* screen) {
    if (!screen || host_->indexOf(screen) < 0) return;
    if (CurrentScreen() == screen) screen->FormDeactivate();
    host_->removeWidget(screen);
    screen->hide();
    // Clearing startScreen keeps a pointer from outliving the widget; deleteLater defers the
    // deletion to the event loop.
    if (screen == startScreen) startScreen = nullptr;
    screen->deleteLater();
}

intptr_t MainWindow::OnMessage(uint32_t msg, uintptr_t, intptr_t) {
    switch (msg) {
    // Returns 1 for a message handled here and 0 for any other.
    case MsgLeaveDone:
        leaveDone_ = true;
        return 1;
    case MsgTransceiverLost:
    case MsgTransceiverFound:
        if (Screen* s = CurrentScreen()) s->SendMessage(msg, 0, 0);
        return 1;
    default:
        return 0;
    }
}

// A lamp still open is left before the worker stops, so that it is free for other users at
// once rather than after its own timeout. Bounded: a lamp out of range must not hold the
// window open.
void MainWindow::LeaveLamp(std::chrono::milliseconds limit) {
    if (!worker_ || !worker_->Running()) return;
    const WorkerState state = worker_->State;
    // A leave is requested only from the three polling states; any other state returns at once.
    if (state != WorkerState::InfoPoll && state != WorkerState::SettingsPoll &&
        state != WorkerState::ServicePoll)
        return;
    leaveDone_ = false;
    if (!worker_->RequestState(WorkerState::Leave, &target_)) return;
    QElapsedTimer waited;
    waited.start();
    // Events are pumped in 5 ms slices so that OnMessage can run and set leaveDone_. The wait also
    // ends if the worker stops or the limit passes, which is 5 s by default.
    while (!leaveDone_ && worker_->Running() && waited.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

bool MainWindow::StopWorker(std::chrono::milliseconds limit) {
    if (!worker_) return true;
    return worker_->StopWorker([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); },
                               limit);
}

void MainWindow::Raise() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void MainWindow::PlaceOn(const QRect& available, int titleHeight) {
    // For example, an available area of 1366x728 with a 32-pixel title gives a 989x696 window,
    // whose 989x728 outer frame is then centred in the area.
    const QSize size(std::min(OuterWidth, available.width()),
                     std::min(OuterHeight, available.height() - titleHeight));
    setFixedSize(size);
    QRect frame(QPoint(0, 0), QSize(size.width(), size.height() + titleHeight));
    frame.moveCenter(available.center());
    move(frame.topLeft());
}

void MainWindow::showEvent(QShowEvent* event) {
    if (placeOnScreen_) {
        placeOnScreen_ = false;
        if (QScreen* s = screen()) PlaceOn(s->availableGeometry());
    }
    QMainWindow::showEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Pumping events while stopping could deliver this close again.
    if (stopping_) {
        event->ignore();
        return;
    }
    stopping_ = true;
    // The lamp is left before the worker stops, because leaving needs the running worker.
    LeaveLamp();
    if (worker_ && worker_->Running()) StopWorker();
    stopping_ = false;
    event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease ||
        type == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        // Both Tab and Backtab are matched because Ctrl+Shift+Tab arrives as Backtab; returning
        // true drops the event for every widget.
        const int k = key->key();
        // Ctrl+Tab and Ctrl+F6 would cycle the screens; they do nothing here.
        if (ctrl && (k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_F6)) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
