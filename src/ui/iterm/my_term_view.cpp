/*
 * Assembles one session's screen: the terminal with a toolbar, a drag handle, and a side panel. In
 * that panel three tabs (file explorer, AI, command list) share a stack, above the forwards panel
 * and a status line. MyTerm's questions (credentials, keyboard-interactive, host key, file choice)
 * are routed to dialogs parented to the window. Per-session figures live in the shared TermInfoMap
 * under the session key: the panel tab, the followed working directory and the transfer status.
 * Each is written to the map and shown again when changed() reports that key.
 */
#include "ui/iterm/my_term_view.h"

#include "i18n/i18n.h"
#include "session/directory_tracking.h"
#include "session/my_term.h"
#include "session/term_info_map.h"
#include "store/host_storage.h"
#include "terminal/paste_text.h"
#include "ui/iterm/command_send_window.h"
#include "ui/iterm/drag_handle.h"
#include "ui/iterm/file_explorer.h"
#include "ui/iterm/forwards_panel.h"
#include "ui/iterm/iterm_ai.h"
#include "ui/iterm/iterm_logic.h"
#include "ui/iterm/keyboard_interactive_dialog.h"
#include "ui/iterm/sidebar_panel.h"
#include "ui/iterm/term_tab.h"
#include "ui/iterm/transfer_pickers.h"
#include "ui/monitor/monitor_blocks.h"
#include "ui/terminal/terminal_settings.h"
#include "ui/terminal/terminal_view.h"
#include "ui/widgets/command_list.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/material_icon.h"
#include "ui/widgets/toast.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

constexpr int toolIconSize = 18;
// This is the number of panel widgets stacked in buildSidePanel; a tapIndex outside 0..2 is
// ignored.
constexpr int tabCount = 3;

// After an authentication failure: the user name (prefilled) and the password (obscured), then connect again.
void askCredentials(QWidget* parent, const QString& username, MyTerm::CredentialsAnswer answer)
{
    const QList<TextField> fields = {{QStringLiteral("username"), username, false},
                                     {QStringLiteral("Password"), QString(), true}};
    askTexts(parent, i18n(QStringLiteral("验证失败")), i18n(QStringLiteral("请检查凭证后重新输入")), fields,
             [answer = std::move(answer)](std::optional<QStringList> texts) {
                 // A cancel, or an answer without exactly two fields, goes on as no credentials.
                 if (!texts || texts->size() != 2) {
                     answer(std::nullopt);
                     return;
                 }
                 answer(MyTerm::Credentials{texts->at(0), texts->at(1)});
             });
}

// After the server presented a host key other than the recorded one: both fingerprints, and a way to trust the
// new key. Keeping the recorded key is the default.
void askHostKey(QWidget* parent, const HostKeyMismatch& mismatch, MyTerm::HostKeyAnswer answer)
{
    // When the connection goes through a jump host, that host is named before the target host.
    const QString text =
        i18n(QStringLiteral("服务器的主机密钥与记录的不同。可能是服务器重装了系统，也可能有人正在截取连接。"
                            "请先向服务器管理员核实新的指纹，再决定是否信任。")) +
        QStringLiteral("\n\n") + (mismatch.jump.isEmpty() ? QString() : mismatch.jump + QStringLiteral(", ")) +
        mismatch.hostName + QStringLiteral("\n") + i18n(QStringLiteral("记录的指纹")) + QStringLiteral(": ") +
        mismatch.recordedFingerprints.join(QStringLiteral(", ")) + QStringLiteral("\n") +
        i18n(QStringLiteral("新的指纹")) + QStringLiteral(": ") + mismatch.offeredFingerprint;
    // Trusting the new key is marked both destructive and risky.
    askConfirm(parent, i18n(QStringLiteral("主机密钥已改变")), text, std::move(answer),
               {.accept = i18n(QStringLiteral("信任新的密钥")),
                .reject = i18n(QStringLiteral("取消")),
                .destructive = true,
                .risky = true});
}

} // namespace

MyTermView::MyTermView(MyTerm* term, QString sessionKey, ItermLogic& logic, QWidget* parent)
    : QWidget(parent), m_term(term), m_sessionKey(std::move(sessionKey)), m_logic(logic),
      m_termInfoMap(logic.state().termInfoMap())
{
    // The view parents the term, so deleting the view, as ItermState::removeTermView does, deletes
    // the session with it.
    m_term->setParent(this);
    // Each prompt opens its dialog on the window and moves the answer callback in, so MyTerm gets
    // its reply whenever the dialog ends.
    m_term->setCredentialsPrompt([this](const QString& username, MyTerm::CredentialsAnswer answer) {
        askCredentials(window(), username, std::move(answer));
    });
    m_term->setKeyboardInteractivePrompt([this](const KbdIntRound& round, SshConnection::KbdIntAnswer answer) {
        askKeyboardInteractive(window(), round, std::move(answer));
    });
    installTransferPickers(*m_term, this);
    m_term->setHostKeyPrompt([this](const HostKeyMismatch& mismatch, MyTerm::HostKeyAnswer answer) {
        askHostKey(window(), mismatch, std::move(answer));
    });
    m_term->transfers()->setFilePicker([this](std::function<void(const QStringList&)> answer) {
        pickOpenFiles(window(), QString(), QString(), [answer = std::move(answer)](std::optional<QStringList> files) {
            // A cancelled pick reaches the transfers as an empty list.
            answer(files.value_or(QStringList()));
        });
    });
    m_term->transfers()->setTranslate([](const QString& text) { return i18n(text); });
    connect(m_term->transfers(), &SessionTransfers::downloadNotShown, this, [](const QString& localPath) {
        showToastSuccess(i18n(QStringLiteral("下载完成")), QFileInfo(localPath).fileName());
    });
    // The default check asks the server through the term. setPathCheck can replace it, and
    // updateCurrentDirectory checks paths only through this member.
    m_pathCheck = [term = m_term](const QString& path, QObject* context, std::function<void(bool)> done) {
        term->checkServerPathExist(path, context, std::move(done));
    };

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildTerminalColumn(), 1);
    auto* handle = new DragHandle(this);
    connect(handle, &DragHandle::dragged, this, &MyTermView::dragPanel);
    row->addWidget(handle);
    row->addWidget(buildSidePanel());

    // This is connected before syncTapIndex(true), so an entry created there comes back to this
    // view.
    connect(&m_termInfoMap, &TermInfoMap::changed, this, &MyTermView::onTermInfoChanged);
    syncTapIndex(true);
    // This fills the status and the panel once from figures that already exist, since
    // syncTapIndex(true) writes nothing when a tapIndex is present.
    onTermInfoChanged(m_sessionKey);
}

QWidget* MyTermView::buildTerminalColumn()
{
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_terminalView = new TerminalView(&m_term->terminal(), column);
    connect(m_terminalView, &TerminalView::keyPressed, this, &MyTermView::onTerminalKey);
    connect(m_terminalView, &TerminalView::contextMenuRequested, this, &MyTermView::showContextMenu);
    // The guard receives the number of line breaks and a proceed callback; calling proceed pastes,
    // and dropping it cancels.
    m_terminalView->setPasteGuard([this](int lineBreaks, std::function<void()> proceed) {
        // A setting never stored counts as true, so the question is asked.
        if (!m_logic.storage().configs().value(confirmMultiLinePasteKey).toBool(true)) {
            proceed();
            return;
        }
        askConfirm(this, i18n(QStringLiteral("粘贴多行文本")),
                   i18n(QStringLiteral("文本中有 %1 个换行，此终端会立即逐行运行。仍要粘贴吗？")).arg(lineBreaks),
                   [proceed = std::move(proceed)](bool paste) {
                       if (paste)
                           proceed();
                   },
                   {i18n(QStringLiteral("粘贴")), {}, false, true});
    });
    layout->addWidget(m_terminalView, 1);
    // The settings are applied now and again on each configuration change; the connection ends
    // with the terminal view.
    const auto applySettings = [this] {
        m_terminalView->applySettings(TerminalSettings::fromConfigs(m_logic.storage().configs()));
    };
    applySettings();
    connect(&m_logic.storage(), &HostStorage::configsChanged, m_terminalView, applySettings);

    auto* toolbar = new SidebarPanel(column);
    auto* tools = new QHBoxLayout(toolbar);
    tools->setContentsMargins(8, 4, 8, 4);
    tools->setSpacing(4);
    tools->addStretch(1);
    // The blocks read this session's figures from the map, and their callback calls getBigFile on
    // the term.
    m_monitorBlocks = new MonitorBlocks(
        m_termInfoMap, m_sessionKey, [term = m_term] { term->getBigFile(); }, toolbar);
    tools->addWidget(m_monitorBlocks);
    tools->addSpacing(12);
    // Tooltips shown as written, without translation.
    m_copyButton = toolButton(QStringLiteral("content_copy"), QStringLiteral("复制"));
    m_pasteButton = toolButton(QStringLiteral("content_paste"), QStringLiteral("粘贴"));
    m_reconnectButton = toolButton(QStringLiteral("refresh"), QStringLiteral("重新连接"));
    connect(m_copyButton, &QToolButton::clicked, this, &MyTermView::copyFromFocus);
    // The pasted text is not logged: it may hold a password.
    connect(m_pasteButton, &QToolButton::clicked, m_terminalView, &TerminalView::pasteClipboard);
    // A session whose connection ended comes back with its screen kept; any other starts afresh.
    connect(m_reconnectButton, &QToolButton::clicked, m_term, [term = m_term] {
        if (term->closed())
            term->reconnect();
        else
            term->initTerm();
    });
    for (QToolButton* button : {m_copyButton, m_pasteButton, m_reconnectButton})
        tools->addWidget(button);
    layout->addWidget(toolbar);
    return column;
}

QToolButton* MyTermView::toolButton(const QString& icon, const QString& tip)
{
    // Each button is 28 px square for the 18 px glyph.
    auto* button = new QToolButton(this);
    button->setFont(materialIconFont(toolIconSize));
    button->setText(icon);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // The icon is a ligature: sized by the glyph, not by the letters of its name.
    button->setFixedSize(toolIconSize + 10, toolIconSize + 10);
    // Copy acts on whatever holds the focus: the button must not take it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { color: grey; border: none; padding: 2px; }"));
    return button;
}

QWidget* MyTermView::buildSidePanel()
{
    m_sidePanel = new SidebarPanel(this);
    // The width is kept as a qreal, so fractional drag steps add up before rounding.
    m_sidePanel->setFixedWidth(qRound(m_rightPanelWidth));
    auto* column = new QVBoxLayout(m_sidePanel);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(0);

    m_termTab = new TermTab(
        m_sessionKey, [this](int index) { onTap(index); }, m_sidePanel);
    column->addWidget(m_termTab);

    m_panelContent = new QStackedWidget(m_sidePanel);
    m_fileExplorer = new FileExplorer(m_term, m_sessionKey, m_termInfoMap, m_panelContent);
    m_ai = new ItermAI(m_sessionKey, m_termInfoMap, m_logic.http(), m_panelContent);
    connect(this, &MyTermView::aiRequested, m_ai, &ItermAI::askAboutTerminal);
    m_commandList = new CommandList(m_logic.storage(), m_panelContent);
    connect(m_commandList, &CommandList::commandChosen, this, &MyTermView::openSendWindow);
    // This order fixes what tapIndex means: 0 is the file explorer, 1 the AI, 2 the command list.
    m_panelContent->addWidget(m_fileExplorer);
    m_panelContent->addWidget(m_ai);
    m_panelContent->addWidget(m_commandList);
    column->addWidget(m_panelContent, 1);
    m_forwardsPanel = new ForwardsPanel(*m_term->forwards(), m_sidePanel);
    column->addWidget(m_forwardsPanel);

    auto* statusLine = new QHBoxLayout;
    statusLine->setContentsMargins(0, 0, 6, 0);
    statusLine->setSpacing(2);
    m_status = new QLabel(m_sidePanel);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_status->setStyleSheet(QStringLiteral("color: grey; font-size: 12px; padding: 0 4px 0 10px;"));
    statusLine->addWidget(m_status, 1);
    // A way out of a transfer started by mistake: shown while one runs.
    m_cancelTransfer = new QToolButton(m_sidePanel);
    m_cancelTransfer->setFont(materialIconFont(14));
    m_cancelTransfer->setText(QStringLiteral("cancel"));
    m_cancelTransfer->setToolTip(i18n(QStringLiteral("取消传输")));
    m_cancelTransfer->setAutoRaise(true);
    m_cancelTransfer->setCursor(Qt::PointingHandCursor);
    m_cancelTransfer->setStyleSheet(QStringLiteral("QToolButton { color: grey; border: none; }"));
    // The button matches the current transfer state at once, and runningChanged keeps it in step.
    m_cancelTransfer->setVisible(m_term->transfers()->running());
    connect(m_cancelTransfer, &QToolButton::clicked, m_term->transfers(), &SessionTransfers::cancelAll);
    connect(m_term->transfers(), &SessionTransfers::runningChanged, m_cancelTransfer, &QToolButton::setVisible);
    statusLine->addWidget(m_cancelTransfer);
    column->addLayout(statusLine);
    return m_sidePanel;
}

QWidget* MyTermView::focusNode() const
{
    return m_terminalView;
}

QString MyTermView::fileTranTaskString() const
{
    // Returns the status line's text, which follows the map's fileTranTaskString.
    return m_status->text();
}

void MyTermView::dragPanel(qreal dx)
{
    // The range check comes before the subtraction, so one step can leave the range. The next call
    // then snaps the width to the bound it crossed without applying dx. If 300 is inside the
    // range, dx = 20 gives 280, so dragging right narrows the panel.
    if (m_rightPanelWidth > MaxPanelWidth) {
        m_rightPanelWidth = MaxPanelWidth;
    } else if (m_rightPanelWidth >= MinPanelWidth) {
        m_rightPanelWidth -= dx;
        qInfo().noquote() << QString::number(m_rightPanelWidth);
    } else {
        m_rightPanelWidth = MinPanelWidth;
    }
    m_sidePanel->setFixedWidth(qRound(m_rightPanelWidth));
}

void MyTermView::copyFromFocus()
{
    // With no focused widget there is nothing to copy.
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return;
    if (auto* terminal = qobject_cast<TerminalView*>(focus)) {
        terminal->copySelection();
        return;
    }
    // Text fields and editors offer the standard copy slot.
    if (focus->metaObject()->indexOfSlot("copy()") >= 0)
        QMetaObject::invokeMethod(focus, "copy");
}

void MyTermView::showContextMenu(const QPoint& position)
{
    const TerminalEmulator& terminal = m_term->terminal();
    // The selection is taken when the menu opens, so the chosen action uses it even if the
    // selection changes meanwhile.
    const std::optional<QString> selection =
        terminal.hasSelection() ? std::optional(terminal.selectedText()) : std::nullopt;

    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setStyleSheet(QStringLiteral("QMenu { background-color: rgba(40, 42, 42, 112); border: none; }"
                                       "QMenu::item { color: white; padding: 6px 24px; }"
                                       "QMenu::item:selected { background-color: rgba(255, 255, 255, 30); }"));
    // Shown as written, without translation.
    const QList<std::pair<QString, ContextItem>> items = {{QStringLiteral("Copy"), ContextItem::Copy},
                                                          {QStringLiteral("Paste"), ContextItem::Paste},
                                                          {QStringLiteral("AI"), ContextItem::Ai},
                                                          {QStringLiteral("Find"), ContextItem::Find}};
    for (const auto& [text, item] : items)
        menu->addAction(text)->setData(int(item));
    connect(menu, &QMenu::triggered, this,
            [this, selection](QAction* action) { contextAction(ContextItem(action->data().toInt()), selection); });
    menu->popup(m_terminalView->mapToGlobal(position));
}

void MyTermView::contextAction(ContextItem item, const std::optional<QString>& selection)
{
    switch (item) {
    case ContextItem::Copy:
        // Without a selection the whole buffer is copied.
        QApplication::clipboard()->setText(selection.value_or(m_term->terminal().bufferText()));
        break;
    case ContextItem::Paste:
        m_terminalView->pasteClipboard();
        break;
    case ContextItem::Ai:
        // The AI panel gets the selection, or else the whole buffer.
        Q_EMIT aiRequested(selection.value_or(m_term->terminal().bufferText()));
        break;
    case ContextItem::Find:
        m_terminalView->openFind();
        break;
    }
}

void MyTermView::onTerminalKey(QKeyEvent* event)
{
    // Only Enter or Return ends a command; any other key is ignored.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    qInfo().noquote() << QStringLiteral("回车键被按下");
    // Wrapped rows come joined to their continuation, so a long cd argument stays one word.
    const std::optional<QString> command = lastPromptCommand(m_term->terminal().bufferText());
    // With no command found at the prompt there is nothing to follow.
    if (!command)
        return;
    // The command's name only: its arguments may hold passwords or tokens.
    qInfo().noquote() << QStringLiteral("lastCmd:") + commandWord(*command);
    processCommand(*command);
}

void MyTermView::processCommand(const QString& text)
{
    // Only a cd command changes anything.
    if (const std::optional<QString> argument = cdArgument(text))
        updateCurrentDirectory(*argument);
}

void MyTermView::updateCurrentDirectory(const QString& argument)
{
    const std::optional<TermInfo> info = m_termInfoMap.get(m_sessionKey);
    // The first monitor cycle writes the starting directory; until then there is nothing to follow.
    if (!info || !info->currentDirectory)
        return;
    // A relative argument is taken from the last known directory.
    const QString directory = resolveDirectory(*info->currentDirectory, argument);
    m_pathCheck(directory, this, [this, directory](bool isDirectory) {
        if (!isDirectory)
            return;
        // The entry is read again when the answer comes, so figures written meanwhile are kept and
        // only currentDirectory changes.
        TermInfo latest = m_termInfoMap.get(m_sessionKey).value_or(TermInfo{});
        latest.currentDirectory = directory;
        m_termInfoMap.put(m_sessionKey, latest);
    });
}

void MyTermView::setPathCheck(PathCheck check)
{
    m_pathCheck = std::move(check);
}

void MyTermView::onTap(int index)
{
    TermInfo info = m_termInfoMap.get(m_sessionKey).value_or(TermInfo{});
    // The click only changes the map; the panel follows when changed() reaches syncTapIndex.
    info.tapIndex = index;
    qInfo().noquote() << QStringLiteral("选项卡变动，当前为") + QString::number(index);
    m_termInfoMap.put(m_sessionKey, info);
}

void MyTermView::openSendWindow(const CommandPtr& command)
{
    // A command missing from the stored list gives index -1.
    CommandSendWindow::open(this, m_logic, m_term, int(m_logic.storage().commands().indexOf(command)));
}

void MyTermView::onTermInfoChanged(const QString& sessionKey)
{
    // The map is shared by all sessions, so changes under other keys are ignored.
    if (sessionKey != m_sessionKey)
        return;
    syncTapIndex(false);
    const std::optional<TermInfo> info = m_termInfoMap.get(m_sessionKey);
    // No entry, or no transfer status, empties the line.
    m_status->setText(info ? info->fileTranTaskString.value_or(QString()) : QString());
}

void MyTermView::syncTapIndex(bool createEntry)
{
    std::optional<TermInfo> info = m_termInfoMap.get(m_sessionKey);
    // Outside construction a missing entry stays missing.
    if (!info && !createEntry)
        return;
    // A missing tapIndex becomes 0, the file explorer, and the panel is set on the next pass.
    if (!info || !info->tapIndex) {
        TermInfo updated = info.value_or(TermInfo{});
        updated.tapIndex = 0;
        m_termInfoMap.put(m_sessionKey, updated); // comes back here through changed()
        return;
    }
    const int index = *info->tapIndex;
    // An index out of range, such as 3, changes nothing.
    if (index < 0 || index >= tabCount)
        return;
    // Every monitor step publishes; restyling the chips each time costs more than the whole monitor.
    if (m_termTab->index() != index)
        m_termTab->setIndex(index);
    // For example, tapIndex 2 shows the command list.
    m_panelContent->setCurrentIndex(index);
}
