#pragma once

#include "model/command.h"
#include "ui/codes/codes_state.h"

#include <QWidget>

class CommandList;
class HostStorage;
class HostsLogic;
class HttpService;
class ParamStrip;
class QLineEdit;
class QPushButton;
class ShellCodeEditor;

// The command library page (route "codes"): the saved commands on the left; on the right the edited command's
// name, an AI instruction box, the command text in a shell editor, its parameter marks, and delete and save.
class CodesPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodesPage)

public:
    CodesPage(HostsLogic& hosts, HttpService& http, QWidget* parent = nullptr);

    CodesState& state() { return m_state; }
    CommandList* commandList() const { return m_list; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* aiPromptField() const { return m_aiPrompt; }
    ShellCodeEditor* editor() const { return m_editor; }
    ParamStrip* paramStrip() const { return m_params; }
    QPushButton* newButton() const { return m_new; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* saveButton() const { return m_save; }

    // "保存": stores the edited command (a new one at the top) and selects it. When the edited command was deleted
    // meanwhile (by a sync), the text is stored as a new command rather than lost.
    void save();
    // "删除": after confirmation removes the edited command (found by its uuid); at least one command always stays.
    void deleteSelected();
    // Enter in the AI instruction box: a line break, then the AI server's command streamed into the editor.
    void generateWithAi();

private:
    QWidget* buildListColumn();
    QWidget* buildEditColumn();
    HostStorage& storage();
    // The edited command as stored now; none for a new command or one deleted meanwhile.
    CommandPtr selectedCommand();
    void onSelectedUuidChanged(const QString& uuid);
    // Removes the command after the confirmation, then selects the command now at its position (or the last).
    void removeConfirmed(const QString& uuid, const QString& name);
    // Loads the command with that uuid (or the blank new command for an empty uuid) into the editor and the name.
    void showCommand(const QString& uuid);

    HostsLogic& m_hosts;
    HttpService& m_http;
    CodesState m_state;
    CommandList* m_list = nullptr;
    QPushButton* m_new = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_aiPrompt = nullptr;
    ShellCodeEditor* m_editor = nullptr;
    ParamStrip* m_params = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_save = nullptr;
};
