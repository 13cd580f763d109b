#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

enum class DialogKind { Alert, Notice, Confirm, Choice, Texts, OpenFile, OpenFiles, Folder, SaveFile };

// What a dialog or picker asked, as a test sees it.
struct AskedDialog
{
    DialogKind kind;
    QString title;
    QString text;            // the message of an alert, a confirmation or a text dialog
    QStringList fieldLabels; // the labels of a text dialog, the buttons of a choice
    QString startPath;       // the start folder or file of a picker
};

// Lets tests answer dialogs and file pickers without a person, as the next answers in a queue. While enabled,
// nothing is shown: each dialog is recorded, takes the oldest queued answer and delivers it on the next turn of
// the event loop. A dialog with no fitting answer queued warns and is cancelled instead of waiting forever.
class DialogTestHooks
{
public:
    static void enable();
    // Leaves test mode and forgets queued answers and the record.
    static void disable();
    static bool isEnabled();

    // Answers the next confirmation or notice: true is OK.
    static void queueConfirm(bool accept);
    // Answers the next choice: the index of the button, nullopt dismisses it.
    static void queueChoice(std::optional<int> index);
    // nullopt cancels; otherwise one text per field.
    static void queueTexts(std::optional<QStringList> texts);
    // Answers the next picker of any kind: nullopt cancels; a one-file picker takes the first path.
    static void queueFiles(std::optional<QStringList> paths);

    static QList<AskedDialog> asked();
    static qsizetype pendingAnswers();

    // For the dialog functions: records the request and returns its answer (accepted or not, and the values).
    struct Answer
    {
        bool accepted = false;
        QStringList values;
    };
    static Answer answer(const AskedDialog& asked);
};
