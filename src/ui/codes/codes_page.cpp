/*
 * Builds the command page, with a list column on the left and an editor column on the right. The
 * selection lives in m_state as a uuid: choosing a row or pressing the new-command button sets it,
 * and selectedUuidChanged loads the editor through showCommand. An empty uuid stands for a new,
 * unsaved command. Each edit makes m_state extract parameters, which its paramListChanged signal
 * pushes into m_params. save() and removeConfirmed() write to storage and then select a uuid
 * again, and the AI prompt streams its answer into the editor.
 */
#include "ui/codes/codes_page.h"

#include "i18n/i18n.h"
#include "model/clock.h"
#include "service/http_service.h"
#include "store/host_storage.h"
#include "ui/codes/param_strip.h"
#include "ui/hosts/hosts_logic.h"
#include "ui/widgets/command_list.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/shell_code_editor.h"
#include "ui/widgets/toast.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Line bounds handed to ShellCodeEditor.
constexpr int minEditorLines = 5;
constexpr int maxEditorLines = 15;
constexpr int buttonHeight = 35;
constexpr int rowButtonWidth = 70;
// The AI server's request type for "write a shell command".
constexpr int aiCommandRequest = 3;

const QString untitled = QStringLiteral("未命名命令");
// The editor's text when the page is built, and after "新增命令" (shown as written, without translation).
const QString defaultTextA = QStringLiteral("# 请输入命令，保存后可在终端一键使用，也可以批量发送到每个终端\n"
                                            "# 如果命令中涉及自定义参数，请使用{[$参数名]}\n"
                                            "# 例如:mkdir {[$新文件夹]} \n"
                                            "# 编写命令前请删除以上注释\n");
// defaultTextB differs from defaultTextA only in whitespace: it drops the trailing space after the
// example and the final newline. It is shown whenever the selection is cleared.
const QString defaultTextB = QStringLiteral("# 请输入命令，保存后可在终端一键使用，也可以批量发送到每个终端\n"
                                            "# 如果命令中涉及自定义参数，请使用{[$参数名]}\n"
                                            "# 例如:mkdir {[$新文件夹]}\n"
                                            "# 编写命令前请删除以上注释");

// The object name scopes the style sheet to the box alone, and WA_StyledBackground lets a plain
// QWidget paint that background.
QWidget* darkBox(const QString& name, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#%1 { background: rgba(0, 0, 0, 90); border-radius: 10px; }").arg(name));
    return box;
}

QPushButton* textButton(const QString& source, const QString& accent, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFixedHeight(buttonHeight);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: rgba(255, 255, 255, 20); border: none;"
                                         " border-radius: 6px; font-size: 14px; }"
                                         "QPushButton:hover { background: rgba(255, 255, 255, 40); }")
                              .arg(accent));
    // The label is not set here; I18n::bind supplies it from the source text through the callback.
    I18n::instance().bind(button, source, [button](const QString& text) { button->setText(text); });
    return button;
}

} // namespace

CodesPage::CodesPage(HostsLogic& hosts, HttpService& http, QWidget* parent)
    : QWidget(parent), m_hosts(hosts), m_http(http)
{
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 40, 20, 20);
    columns->setSpacing(20);
    // The list and editor columns share the width 1 to 3.
    columns->addWidget(buildListColumn(), 1);
    columns->addWidget(buildEditColumn(), 3);

    connect(&m_state, &CodesState::selectedUuidChanged, this, &CodesPage::onSelectedUuidChanged);
    connect(&m_state, &CodesState::paramListChanged, this, [this] { m_params->setParams(m_state.paramList()); });
    // Every edit re-extracts the parameters, so the strip tracks the text as it is typed.
    connect(m_editor, &QsciScintilla::textChanged, this, [this] { m_state.extractSpecialParams(m_editor->text()); });
    // The text is set after the connections, so any textChanged it raises already reaches m_state.
    m_editor->setText(defaultTextA);
}

QWidget* CodesPage::buildListColumn()
{
    QWidget* box = darkBox(QStringLiteral("commandListBox"), this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(6, 8, 6, 8);
    column->setSpacing(8);
    m_list = new CommandList(storage(), box);
    connect(m_list, &CommandList::commandChosen, this, [this](const CommandPtr& command) {
        // Logs the name and the command's index in storage.
        qInfo().noquote() << command->name << storage().commands().indexOf(command);
        m_state.setSelectedUuid(command->uuid);
    });
    column->addWidget(m_list, 1);
    m_new = textButton(QStringLiteral("新增命令"), QStringLiteral("#E6E6E6"), box);
    // Clearing the selection switches to new-command mode, which hides the delete button and shows
    // the template.
    connect(m_new, &QPushButton::clicked, this, [this] { m_state.setSelectedUuid(QString()); });
    column->addWidget(m_new);
    return box;
}

QWidget* CodesPage::buildEditColumn()
{
    QWidget* box = darkBox(QStringLiteral("commandEditBox"), this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);

    // The hints and the name of a new command are shown as written.
    m_name = new QLineEdit(untitled, box);
    m_name->setFixedSize(400, buttonHeight);
    m_name->setPlaceholderText(QStringLiteral("请输入命令名称"));
    m_name->setStyleSheet(QStringLiteral("QLineEdit { color: #E6E6E6; background: transparent; border: none;"
                                         " font-size: 20px; font-weight: bold; }"));
    column->addWidget(m_name);

    m_aiPrompt = new QLineEdit(box);
    m_aiPrompt->setFixedSize(600, buttonHeight);
    m_aiPrompt->setPlaceholderText(QStringLiteral("AI指令框(例如，请帮我写一个自动重启jar包的命令)"));
    m_aiPrompt->setStyleSheet(QStringLiteral("QLineEdit { color: #E6E6E6; background: transparent; border: none;"
                                             " border-bottom: 1px solid #808080; font-size: 14px; }"));
    connect(m_aiPrompt, &QLineEdit::returnPressed, this, &CodesPage::generateWithAi);
    column->addWidget(m_aiPrompt);

    m_editor = new ShellCodeEditor(minEditorLines, maxEditorLines, box);
    column->addWidget(m_editor, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    m_params = new ParamStrip(box);
    bottom->addWidget(m_params, 1);
    m_delete = textButton(QStringLiteral("删除"), QStringLiteral("#F14C4C"), box);
    m_delete->setFixedWidth(rowButtonWidth);
    // The delete button stays hidden until onSelectedUuidChanged sees a non-empty uuid.
    m_delete->setVisible(false);
    connect(m_delete, &QPushButton::clicked, this, &CodesPage::deleteSelected);
    bottom->addWidget(m_delete);
    m_save = textButton(QStringLiteral("保存"), QStringLiteral("#23D18B"), box);
    m_save->setFixedWidth(rowButtonWidth);
    connect(m_save, &QPushButton::clicked, this, &CodesPage::save);
    bottom->addWidget(m_save);
    column->addLayout(bottom);
    return box;
}

HostStorage& CodesPage::storage()
{
    return m_hosts.storage();
}

CommandPtr CodesPage::selectedCommand()
{
    const QString uuid = m_state.selectedUuid();
    // Returns null both when nothing is selected and when the selected uuid is no longer in
    // storage.
    return uuid.isEmpty() ? nullptr : storage().byUuid<Command>(uuid);
}

void CodesPage::onSelectedUuidChanged(const QString& uuid)
{
    qInfo().noquote() << QStringLiteral("change:") + uuid;
    m_delete->setVisible(!uuid.isEmpty());
    showCommand(uuid);
}

void CodesPage::showCommand(const QString& uuid)
{
    // An empty uuid shows the new-command template and the default name.
    if (uuid.isEmpty()) {
        m_editor->setText(defaultTextB);
        m_name->setText(untitled);
        return;
    }
    const CommandPtr command = storage().byUuid<Command>(uuid);
    // An unknown uuid leaves the editor and name unchanged.
    if (!command)
        return;
    // The statement may carry a password: only the name is logged.
    qInfo().noquote() << command->name;
    m_editor->clear();
    m_editor->setText(command->statement);
    m_name->setText(command->name);
}

void CodesPage::save()
{
    // Both values are trimmed, and the trimmed statement is what gets stored.
    const QString name = m_name->text().trimmed();
    const QString text = m_editor->text().trimmed();
    if (name.isEmpty()) {
        showToastFail(i18n(QStringLiteral("输入不能为空")), i18n(QStringLiteral("命令名称不能为空")));
        return;
    }
    if (text.isEmpty()) {
        showToastFail(i18n(QStringLiteral("输入不能为空")), i18n(QStringLiteral("命令不能为空")));
        return;
    }

    CommandPtr command = selectedCommand();
    // This is true when a uuid is still selected but its command is gone from storage; the text is
    // then saved as a new command, and the toast says so.
    const bool deletedMeanwhile = !command && !m_state.selectedUuid().isEmpty();
    if (command) {
        command->name = name;
        command->statement = text;
        command->timestamp = Clock::nowMs();
        // An existing command keeps its uuid; its timestamp is refreshed and its version goes up
        // by one.
        command->version += 1;
    } else {
        command = std::make_shared<Command>(name, text, 0, SyncFields{std::nullopt, Clock::nowMs(), false, 0});
    }
    qInfo().noquote() << name + QStringLiteral(" : ") + command->uuid;
    storage().storageCommand(command);
    if (deletedMeanwhile)
        showToastSuccess(i18n(QStringLiteral("保存成功")), i18n(QStringLiteral("该命令已被删除，已另存为新命令")));
    else
        showToastSuccess(i18n(QStringLiteral("保存成功")),
                         i18n(QStringLiteral("命令")) + QStringLiteral(":") + name + i18n(QStringLiteral("已被保存")));
    // Selecting the saved uuid makes a new command the current one, so a second save updates it
    // instead of adding another.
    m_state.setSelectedUuid(command->uuid);
}

void CodesPage::deleteSelected()
{
    // The last remaining command cannot be deleted; this is checked before the selection itself.
    if (storage().commands().size() <= 1) {
        // The message is shown as written.
        showToastFail(i18n(QStringLiteral("删除失败")), QStringLiteral("至少保留一个命令"));
        return;
    }
    const CommandPtr command = selectedCommand();
    if (!command) {
        showToastFail(i18n(QStringLiteral("删除失败")), i18n(QStringLiteral("该命令已被删除")));
        return;
    }
    const QString name = m_name->text();
    const QString text = i18n(QStringLiteral("确定要删除该命令吗")) + QStringLiteral(" [") + name +
                         QStringLiteral("] ？\n") + i18n(QStringLiteral("该操作无法恢复")) + QStringLiteral("！");
    // The answer may come after a sync changed the list: it applies to the command named in the question.
    askConfirm(this, i18n(QStringLiteral("删除命令")), text,
               [this, uuid = command->uuid, name](bool accepted) {
                   if (accepted)
                       removeConfirmed(uuid, name);
               },
               {QString(), i18n(QStringLiteral("不删除")), true});
}

void CodesPage::removeConfirmed(const QString& uuid, const QString& name)
{
    const CommandPtr command = storage().byUuid<Command>(uuid);
    // The command was removed while the question was open, so there is nothing to do.
    if (!command)
        return;
    // The index is taken before removal. Removing C at index 2 from A, B, C leaves two rows, and
    // min(2, 1) selects B; removing A at index 0 selects B, which is now at index 0.
    const qsizetype index = storage().commands().indexOf(command);
    storage().removeCommand(command);
    showToastSuccess(i18n(QStringLiteral("删除成功")),
                     i18n(QStringLiteral("命令")) + QStringLiteral(":") + name + i18n(QStringLiteral("已被删除")));
    // The position stays selected; after the last row, the row that is last now.
    const QList<CommandPtr>& commands = storage().commands();
    if (commands.isEmpty())
        m_state.setSelectedUuid(QString());
    else
        m_state.setSelectedUuid(commands.at(std::min(index, commands.size() - 1))->uuid);
}

void CodesPage::generateWithAi()
{
    // An empty instruction is sent too, and a second one may start while the first still streams: the server
    // decides what to make of it, and the answers then simply follow each other into the editor.
    m_editor->appendText(QStringLiteral("\r\n"));
    // The body holds the trimmed prompt under "data" and the fixed request type under "type".
    const QJsonObject request{{QStringLiteral("data"), m_aiPrompt->text().trimmed()},
                              {QStringLiteral("type"), aiCommandRequest}};
    m_http.postStream(
        m_http.aiGenerateUrl(), request, Http::logDone(QStringLiteral("POST JSON请求完成")),
        Http::logFailure(QStringLiteral("POST JSON错误: ")),
        [this](const QString& chunk) {
            // Each streamed chunk is logged and appended as it arrives, and every chunk clears the
            // prompt again.
            qInfo().noquote() << QStringLiteral("POST JSON成功: ") + chunk;
            m_aiPrompt->clear();
            m_editor->appendText(chunk);
        },
        this);
}
