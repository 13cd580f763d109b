#pragma once

#include <QString>

// Floating messages near the bottom of the main window (see ToastHost). The title is shown whole, the message
// cut to 50 characters; neither is translated here — callers pass the texts they want shown.
void showToastSuccess(const QString& title, const QString& message);
void showToastFail(const QString& title, const QString& message);
