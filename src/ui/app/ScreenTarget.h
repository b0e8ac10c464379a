#pragma once
// How the worker's synchronous window messages reach a Qt screen. The worker and the
// transport's delivery thread call HandleMessage on their own threads; the call is carried
// to the screen's thread with a blocking queued invocation, so the sender waits while the
// handler runs and pointers in wParam stay valid. Called on the screen's own thread (a
// screen sending to itself, or a test), the handler runs at once: a blocking queued call
// to one's own thread would deadlock.

#include "core/radio/MessageTarget.h"

#include <QObject>
#include <QPointer>

#include <functional>

class ScreenTarget final : public MessageTarget {
  public:
    using Handler = std::function<intptr_t(uint32_t msg, uintptr_t wParam, intptr_t lParam)>;

    // `context` decides the thread; once it is destroyed every message gets result 0.
    ScreenTarget(QObject* context, Handler handler);

    intptr_t HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

  private:
    QPointer<QObject> context_;
    Handler handler_;
};
