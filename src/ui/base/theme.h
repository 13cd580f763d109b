#pragma once

class QApplication;

// Follows the system's light or dark appearance. The light theme uses the font family "Alibaba", which is
// mapped onto an installed CJK-capable font; the dark theme keeps the toolkit's default font.
// Qt 6.4 has no colour-scheme query, so the platform palette decides: a dark window colour means dark.
void followSystemTheme(QApplication& app);

bool systemThemeIsDark();
