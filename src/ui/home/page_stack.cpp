/*
 * Maps routes to stacked pages and switches between them with an opacity fade. At most one fade
 * exists at a time, held in m_fade, and endFade takes its effect off the page. That happens when
 * the fade finishes or just before the next switch.
 */
#include "ui/home/page_stack.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

PageStack::PageStack(QWidget* parent) : QStackedWidget(parent) {}

void PageStack::addPage(const QString& route, QWidget* page)
{
    // Inserting a route again replaces its page in the map.
    m_pages.insert(route, page);
    addWidget(page);
}

void PageStack::showRoute(const QString& route)
{
    QWidget* page = m_pages.value(route);
    if (!page || page == currentWidget())
        return;
    // Ending a running fade first takes the effect off the previous page, so that page never stays
    // half transparent.
    endFade();
    setCurrentWidget(page);
    fadeIn(page);
}

QString PageStack::currentRoute() const
{
    // Gives an empty string when the current widget has no route in the map.
    return m_pages.key(currentWidget());
}

void PageStack::fadeIn(QWidget* page)
{
    // The effect is parented to the page, and endFade later finds the page through that parent.
    auto* effect = new QGraphicsOpacityEffect(page);
    effect->setOpacity(0);
    page->setGraphicsEffect(effect);
    m_fade = new QPropertyAnimation(effect, "opacity", this);
    m_fade->setDuration(fadeMs);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QPropertyAnimation::finished, this, &PageStack::endFade);
    m_fade->start();
}

// The effect renders the page through an offscreen buffer; once opaque, the page paints directly again.
void PageStack::endFade()
{
    if (!m_fade)
        return;
    auto* effect = static_cast<QGraphicsOpacityEffect*>(m_fade->targetObject());
    m_fade->stop();
    m_fade->deleteLater();
    m_fade = nullptr;
    // Setting a null effect removes the widget's current effect and deletes it.
    if (auto* page = qobject_cast<QWidget*>(effect->parent()))
        page->setGraphicsEffect(nullptr);
}
