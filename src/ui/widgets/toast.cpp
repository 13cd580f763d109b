#include "ui/widgets/toast.h"

#include "ui/widgets/toast_host.h"

#include <QDebug>

namespace {
void showToast(ToastKind kind, const QString& title, const QString& message)
{
    if (auto* host = ToastHost::current()) {
        host->show(kind, title, message);
        return;
    }
    // No window to show it in (early start, shutdown): keep the message in the log instead.
    qInfo().noquote() << (kind == ToastKind::Success ? "Toast: " : "Toast (failure): ") + title + ": " + message;
}
} // namespace

void showToastSuccess(const QString& title, const QString& message)
{
    showToast(ToastKind::Success, title, message);
}

void showToastFail(const QString& title, const QString& message)
{
    showToast(ToastKind::Fail, title, message);
}
