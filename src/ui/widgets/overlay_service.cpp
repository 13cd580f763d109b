#include "ui/widgets/overlay_service.h"

#include "ui/widgets/full_screen_overlay_widget.h"

namespace {
QList<OverlayService::Entry>& entries()
{
    static QList<OverlayService::Entry> list;
    return list;
}
} // namespace

OverlayService::Entry OverlayService::showOverlay(QWidget* context, QWidget* content, int height, bool showClose,
                                                  int width)
{
    auto* panel = new FullScreenOverlayWidget(context->window(), content, QSize(width, height), showClose);
    entries().append(panel);
    QObject::connect(panel, &FullScreenOverlayWidget::closeRequested, panel, [panel] { removeOverlay(panel); });
    // A panel that goes with its window must not linger in the list.
    QObject::connect(panel, &QObject::destroyed, [panel] { entries().removeOne(panel); });
    return panel;
}

void OverlayService::removeOverlay(Entry entry)
{
    if (!entries().removeOne(entry))
        return;
    entry->hide();
    // The request may come from a click inside the panel's own content: delete once that event is done.
    entry->deleteLater();
}

void OverlayService::removeTopOverlay()
{
    if (!entries().isEmpty())
        removeOverlay(entries().last());
}

QList<OverlayService::Entry> OverlayService::overlayEntries()
{
    return entries();
}
