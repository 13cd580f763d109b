#pragma once

#include <QPoint>
#include <QWidget>

class ItermLogic;
class QLabel;

// One chip of the tab strip: the tab's name (green while shown, else grey) and a close icon. Hovering or pressing
// shows the tab (on entering and again on leaving); dragging it along the strip moves it; the close icon, the
// context menu and a double-click (rename) are handed to the page, which asks the user where needed.
class TermsTitle final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TermsTitle)

public:
    // index: the position of the title in the tab titles.
    TermsTitle(ItermLogic& logic, int index, QWidget* parent = nullptr);

    int index() const { return m_index; }
    // The chip now stands for the tab at another position (the strip was reordered).
    void setIndex(int index);
    QString title() const { return m_title; }
    QString label() const;
    QLabel* closeIcon() const { return m_close; }
    bool isShown() const;

Q_SIGNALS:
    void closeRequested(const QString& title);
    void renameRequested(const QString& title);
    void menuRequested(const QString& title, const QPoint& globalPosition);
    // The chip of title is being dragged; the pointer is at globalPosition.
    void dragMoved(const QString& title, const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showTitleColour();
    void showLabel();
    void showTab();

    ItermLogic& m_logic;
    int m_index;
    QString m_title;
    QLabel* m_label;
    QLabel* m_close;
    // The tab being dragged and where the press was; the chip may show another tab by the time the drag goes on.
    QString m_dragTitle;
    QPoint m_pressPosition;
    bool m_dragging = false;
};
