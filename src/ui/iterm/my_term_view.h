#pragma once

#include "model/command.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class CommandList;
class ItermAI;
class FileExplorer;
class ItermLogic;
class MonitorBlocks;
class MyTerm;
class QKeyEvent;
class QLabel;
class QStackedWidget;
class QToolButton;
class ForwardsPanel;
class SidebarPanel;
class TermInfoMap;
class TermTab;
class TerminalView;

// The page of one session inside its tab: the terminal with its toolbar on the left, a drag handle, and the
// resizable side panel (files, AI, saved commands) on the right. It owns its session. It also follows the shell's
// current directory: on Enter after a cd, the new directory is published once the server confirms it exists.
class MyTermView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MyTermView)

public:
    static constexpr qreal InitialPanelWidth = 315;
    static constexpr qreal MinPanelWidth = 100;
    static constexpr qreal MaxPanelWidth = 500;

    enum class ContextItem { Copy = 1, Paste = 2, Ai = 3, Find = 4 };

    // Answers whether a path is a directory on the server; the answer arrives while context lives.
    using PathCheck = std::function<void(const QString& path, QObject* context, std::function<void(bool)> done)>;

    // Takes over term.
    MyTermView(MyTerm* term, QString sessionKey, ItermLogic& logic, QWidget* parent = nullptr);

    MyTerm* term() const { return m_term; }
    QString sessionKey() const { return m_sessionKey; }
    // The terminal: the widget that gets the keyboard focus when the tab is shown.
    QWidget* focusNode() const;
    TerminalView* terminalView() const { return m_terminalView; }
    TermTab* termTab() const { return m_termTab; }
    QStackedWidget* panelContent() const { return m_panelContent; }
    CommandList* commandList() const { return m_commandList; }
    ItermAI* aiPanel() const { return m_ai; }
    ForwardsPanel* forwardsPanel() const { return m_forwardsPanel; }
    FileExplorer* fileTreeView() const { return m_fileExplorer; }
    QToolButton* cancelTransferButton() const { return m_cancelTransfer; }
    QToolButton* copyButton() const { return m_copyButton; }
    QToolButton* pasteButton() const { return m_pasteButton; }
    QToolButton* reconnectButton() const { return m_reconnectButton; }
    MonitorBlocks* monitorBlocks() const { return m_monitorBlocks; }
    QString fileTranTaskString() const;

    qreal rightPanelWidth() const { return m_rightPanelWidth; }
    // One drag update of the handle: dragging to the left (dx < 0) widens the panel, within 100..500.
    void dragPanel(qreal dx);

    // Shows the context menu at a position of the terminal; the remembered selection is taken now.
    void showContextMenu(const QPoint& position);
    // What a context menu choice does with the selection remembered when it opened (none: the whole buffer).
    void contextAction(ContextItem item, const std::optional<QString>& selection);

    // Directory tracking: the cd in a command line, and the directory it leads to (asynchronous).
    void processCommand(const QString& text);
    void updateCurrentDirectory(const QString& argument);
    // Replaces the server check (MyTerm::checkServerPathExist), for tests.
    void setPathCheck(PathCheck check);

Q_SIGNALS:
    // Hook for the AI panel.
    void aiRequested(const QString& terminalText);

private:
    QWidget* buildTerminalColumn();
    QWidget* buildSidePanel();
    QToolButton* toolButton(const QString& icon, const QString& tip);
    void copyFromFocus();
    void onTerminalKey(QKeyEvent* event);
    void onTap(int index);
    // Opens the command send window for a command of the side panel's list.
    void openSendWindow(const CommandPtr& command);
    void onTermInfoChanged(const QString& sessionKey);
    // Keeps the side panel's shown tab and "tapIndex" in step, setting the key to 0 when absent.
    void syncTapIndex(bool createEntry);

    MyTerm* m_term;
    QString m_sessionKey;
    ItermLogic& m_logic;
    TermInfoMap& m_termInfoMap;
    PathCheck m_pathCheck;
    qreal m_rightPanelWidth = InitialPanelWidth;

    TerminalView* m_terminalView = nullptr;
    QToolButton* m_copyButton = nullptr;
    QToolButton* m_pasteButton = nullptr;
    QToolButton* m_reconnectButton = nullptr;
    MonitorBlocks* m_monitorBlocks = nullptr;
    SidebarPanel* m_sidePanel = nullptr;
    ForwardsPanel* m_forwardsPanel = nullptr;
    TermTab* m_termTab = nullptr;
    QStackedWidget* m_panelContent = nullptr;
    CommandList* m_commandList = nullptr;
    ItermAI* m_ai = nullptr;
    QLabel* m_status = nullptr;
    QToolButton* m_cancelTransfer = nullptr;
    FileExplorer* m_fileExplorer = nullptr;
};
