#pragma once

#include <QList>
#include <QWidget>

class ItermLogic;
class LoopAnimation;
class QPushButton;
class QStackedLayout;
class SidebarPanel;
class TermsTitle;

// The terminal tabs page (route "iterm"): the strip of tab chips, the empty state while no tab is shown, and every
// session's view stacked in one area with only the shown one visible (the hidden ones keep running). It also holds
// the tab keys (TabShortcuts) and the questions before a running session is closed.
class ItermPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ItermPage)

public:
    static constexpr int ChipSpacing = 2;
    static constexpr int RowSpacing = 5;
    static constexpr int StripFreeRight = 100;

    explicit ItermPage(ItermLogic& logic, QWidget* parent = nullptr);

    SidebarPanel* strip() const { return m_strip; }
    QList<TermsTitle*> chips() const;
    QWidget* emptyState() const { return m_emptyState; }
    LoopAnimation* animation() const { return m_animation; }
    QPushButton* connectButton() const { return m_connectButton; }
    // The view on top of the session area.
    QWidget* shownView() const;

    // Closes the tab; a session still running asks first.
    void requestClose(const QString& title);
    // Asks for the tab's new name.
    void requestRename(const QString& title);

private:
    QWidget* buildEmptyState();
    void rebuildChips();
    void adoptChip(TermsTitle* chip);
    void showChipMenu(const QString& title, const QPoint& globalPosition);
    // A dragged tab takes the place of the chip under the pointer.
    void dragTab(const QString& title, const QPoint& globalPosition);
    void adopt(QWidget* view);
    void showSelected();

    ItermLogic& m_logic;
    SidebarPanel* m_strip;
    QWidget* m_emptyState = nullptr;
    LoopAnimation* m_animation = nullptr;
    QPushButton* m_connectButton = nullptr;
    QStackedLayout* m_sessions = nullptr;
};
