#pragma once

#include <QString>

// Tells the user how forgetting a trusted host key went: error is empty when the key is gone.
void toastHostKeyForgotten(const QString& error);
