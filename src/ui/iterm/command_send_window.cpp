/*
 * An overlay for sending a stored command whose statement has special parameters. open looks up
 * the command by row in the store and shows the window. The constructor extracts the parameters,
 * builds one line edit per parameter, and sets up a shell editor that starts with the raw
 * statement. Each change in any entry refills the editor from the original statement and all the
 * current values. Sending pastes the editor text into one terminal or hands it to the logic for
 * all terminals, then closes the top overlay.
 */
#include "ui/iterm/command_send_window.h"

#include "i18n/i18n.h"
#include "session/my_term.h"
#include "store/host_storage.h"
#include "ui/iterm/iterm_logic.h"
#include "ui/iterm/sidebar_panel.h"
#include "ui/widgets/overlay_service.h"
#include "ui/widgets/shell_code_editor.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <utility>

namespace {

// Line bounds handed to ShellCodeEditor; controlHeight is the fixed height of the buttons and of
// the parameter entries.
constexpr int minEditorLines = 5;
constexpr int maxEditorLines = 10;
constexpr int controlHeight = 35;

QPushButton* sendButton(const QString& source, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFixedHeight(controlHeight);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: #E6E6E6; background: rgba(255, 255, 255, 25);"
                                         " border: none; border-radius: 6px; font-size: 13px; }"
                                         "QPushButton:hover { background: rgba(255, 255, 255, 45); }"));
    // The label is set only through the I18n binding callback, never directly.
    I18n::instance().bind(button, source, [button](const QString& text) { button->setText(text); });
    return button;
}

} // namespace

CommandSendWindow* CommandSendWindow::open(QWidget* context, ItermLogic& logic, MyTerm* term, int row)
{
    const QList<CommandPtr>& commands = logic.storage().commands();
    // An out-of-range row opens nothing and returns nullptr.
    if (row < 0 || row >= commands.size())
        return nullptr;
    auto* window = new CommandSendWindow(commands[row], logic, term);
    OverlayService::showOverlay(context, window, WindowHeight, false, WindowWidth);
    // Logs the command's name and row, not its statement.
    qInfo().noquote() << commands[row]->name << row;
    return window;
}

CommandSendWindow::CommandSendWindow(CommandPtr command, ItermLogic& logic, MyTerm* term, QWidget* parent)
    : QWidget(parent), m_command(std::move(command)), m_logic(logic), m_term(term),
      m_params(extractSpecialParams(m_command->statement))
{
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* panel = new SidebarPanel(this);
    frame->addWidget(panel);

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);
    // Shown as written.
    auto* title = new QLabel(QStringLiteral("命令发送窗口"), panel);
    title->setStyleSheet(QStringLiteral("color: #E6E6E6; font-size: 16px;"));
    column->addWidget(title);
    column->addWidget(buildEntries(), 1);

    m_editor = new ShellCodeEditor(minEditorLines, maxEditorLines, panel);
    // Cleared before setText so the editor starts from the statement alone.
    m_editor->clear();
    m_editor->setText(m_command->statement);
    column->addWidget(m_editor);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_sendCurrent = sendButton(QStringLiteral("发送到当前窗口"), panel);
    m_sendAll = sendButton(QStringLiteral("发送到所有窗口"), panel);
    connect(m_sendCurrent, &QPushButton::clicked, this, &CommandSendWindow::sendToCurrent);
    connect(m_sendAll, &QPushButton::clicked, this, &CommandSendWindow::sendToAll);
    buttons->addWidget(m_sendCurrent, 1);
    buttons->addWidget(m_sendAll, 1);
    column->addLayout(buttons);
}

QWidget* CommandSendWindow::buildEntries()
{
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                                         "QLineEdit { color: white; background: #2A2D2E; border: none;"
                                         " border-radius: 8px; padding: 0 10px; font-size: 14px; }"));
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    // Entries are created in m_params order, so m_entries[i] belongs to m_params[i];
    // onEntryChanged relies on that index match.
    for (const SpecialParam& param : std::as_const(m_params)) {
        auto* entry = new QLineEdit(content);
        entry->setFixedHeight(controlHeight);
        entry->setPlaceholderText(param.paramName);
        QPalette palette = entry->palette();
        palette.setColor(QPalette::PlaceholderText, QColor(0x91, 0x91, 0x91));
        entry->setPalette(palette);
        connect(entry, &QLineEdit::textChanged, this, &CommandSendWindow::onEntryChanged);
        list->addWidget(entry);
        m_entries.append(entry);
    }
    list->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

void CommandSendWindow::onEntryChanged()
{
    QStringList values;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        values.append(m_entries[i]->text());
        // The values are not logged: a parameter may be a password.
        qInfo().noquote() << m_params[i].content + QStringLiteral("-----");
        qInfo().noquote() << QStringLiteral("当前的值为：") + QString::number(i);
    }
    // The fill always starts from the stored statement, never from the editor's current text, so
    // hand edits in the editor are replaced on the next entry change.
    m_editor->setText(fillSpecialParams(m_command->statement, m_params, values));
}

void CommandSendWindow::sendToCurrent()
{
    // A tab closed meanwhile has nobody to send to.
    if (m_term)
        m_term->terminal().pasteCommand(m_editor->text());
    closeWindow();
}

void CommandSendWindow::sendToAll()
{
    // Which terminals count as all is decided by ItermLogic::sendCommandToAll.
    m_logic.sendCommandToAll(m_editor->text());
    closeWindow();
}

void CommandSendWindow::closeWindow()
{
    OverlayService::removeTopOverlay();
    qInfo().noquote() << QStringLiteral("连接被点击");
}
