#pragma once

#include <QList>

class FullScreenOverlayWidget;
class QWidget;

// The open overlay panels of the whole process, oldest first. A panel that finishes its own work closes the top
// one with removeTopOverlay().
class OverlayService final
{
public:
    using Entry = FullScreenOverlayWidget*;

    // Opens content (the panel takes it over) in a width × height box over context's window.
    static Entry showOverlay(QWidget* context, QWidget* content, int height, bool showClose, int width);
    // Closes the panel and deletes it with its content; an entry that is no longer open is ignored.
    static void removeOverlay(Entry entry);
    // Closes the newest open panel; nothing when none is open.
    static void removeTopOverlay();
    static QList<Entry> overlayEntries();
};
