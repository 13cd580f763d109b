#pragma once

#include <QWidget>

class ItermLogic;
class QLabel;

// One chip of the tab strip: the title (green while shown, else grey) and a close icon. Hovering shows the tab
// (on entering and again on leaving); the close icon closes it.
class TermsTitle final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TermsTitle)

public:
    // index: the position of the title in the tab titles.
    TermsTitle(ItermLogic& logic, int index, QWidget* parent = nullptr);

    int index() const { return m_index; }
    QString title() const { return m_title; }
    QLabel* closeIcon() const { return m_close; }
    bool isShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showTitleColour();
    void showTab();

    ItermLogic& m_logic;
    int m_index;
    QString m_title;
    QLabel* m_label;
    QLabel* m_close;
};
