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

    // "保存": stores the edited command (a new one at the top) and selects it.
    void save();
    // "删除": after confirmation removes the edited command; at least one command always stays.
    void deleteSelected();
    // Enter in the AI instruction box: a line break, then the AI server's command streamed into the editor.
    void generateWithAi();

private:
    QWidget* buildListColumn();
    QWidget* buildEditColumn();
    HostStorage& storage();
    // The command at position index of the command list; none when out of range.
    CommandPtr commandAt(int index);
    void onCommandChosen(const CommandPtr& command);
    void onSelectedIndexChanged(int index);
    // Loads the command at index (or the blank new command for -1) into the editor and the name field.
    void showCommand(int index);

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
