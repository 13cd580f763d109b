#pragma once

#include "model/command.h"
#include "model/command_params.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class ItermLogic;
class MyTerm;
class QLineEdit;
class QPushButton;
class ShellCodeEditor;

// The window that sends a saved command to a terminal: one entry per parameter mark of the command, the command
// text in an editor where the entered values replace the marks as they are typed, and two buttons: send to this
// tab's terminal, or to every open tab's.
class CommandSendWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommandSendWindow)

public:
    static constexpr int WindowWidth = 320;
    static constexpr int WindowHeight = 450;

    // Opens the window over context's window for the command at row of the command list; a row that is not there
    // opens nothing.
    static CommandSendWindow* open(QWidget* context, ItermLogic& logic, MyTerm* term, int row);

    // term is the session of the tab the window was opened from.
    CommandSendWindow(CommandPtr command, ItermLogic& logic, MyTerm* term, QWidget* parent = nullptr);

    const QList<SpecialParam>& params() const { return m_params; }
    const QList<QLineEdit*>& entries() const { return m_entries; }
    ShellCodeEditor* editor() const { return m_editor; }
    QPushButton* sendCurrentButton() const { return m_sendCurrent; }
    QPushButton* sendAllButton() const { return m_sendAll; }

    // The buttons: the editor's text as it stands, then Enter; both close the window.
    void sendToCurrent();
    void sendToAll();

private:
    QWidget* buildEntries();
    // Starts again from the statement and puts every entry's value in place of its mark.
    void onEntryChanged();
    void closeWindow();

    CommandPtr m_command;
    ItermLogic& m_logic;
    QPointer<MyTerm> m_term;
    QList<SpecialParam> m_params;
    QList<QLineEdit*> m_entries;
    ShellCodeEditor* m_editor = nullptr;
    QPushButton* m_sendCurrent = nullptr;
    QPushButton* m_sendAll = nullptr;
};
