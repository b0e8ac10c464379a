#include "ui/app/ScreenTarget.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

ScreenTarget::ScreenTarget(QObject* context, Handler handler)
    : context_(context), handler_(std::move(handler)) {}

intptr_t ScreenTarget::HandleMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    QObject* context = context_.data();
    if (!context || !handler_) return 0;
    if (QThread::currentThread() == context->thread()) return handler_(msg, wParam, lParam);
    // No event loop will ever run the call once the application is going down.
    if (QCoreApplication::closingDown()) return 0;
    intptr_t result = 0;
    QMetaObject::invokeMethod(
        context, [&] { result = handler_(msg, wParam, lParam); }, Qt::BlockingQueuedConnection);
    return result;
}
