#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// Dialogs and file pickers that never block: each opens window-modal over parent and returns at once; the answer
// arrives later through the callback, which is dropped if parent is deleted first. Titles, texts and button
// texts come from the caller, already translated. Tests answer them through DialogTestHooks.

struct TextField
{
    QString label;
    QString initialText;
    bool password = false;
};

// Empty texts keep the toolkit's own (translated) OK and Cancel. A risky question shows a warning sign and makes
// the reject button the default, so Enter keeps things as they are. A destructive accept button is drawn in red.
struct DialogButtons
{
    QString accept;
    QString reject;
    bool destructive = false;
    bool risky = false;
};

void showAlert(QWidget* parent, const QString& title, const QString& text);
// An alert with one OK button that says how it was closed: true for OK, false when dismissed otherwise (Escape,
// the window's close button). Tests answer it like a confirmation.
void showNotice(QWidget* parent, const QString& title, const QString& text, std::function<void(bool)> onClosed);
void askConfirm(QWidget* parent, const QString& title, const QString& text, std::function<void(bool)> onAnswer,
                const DialogButtons& buttons = {});
// One button per choice, the first the default; the answer is the chosen index, nullopt when dismissed (Escape, the
// window's close button).
void askChoice(QWidget* parent, const QString& title, const QString& text, const QStringList& choices,
               std::function<void(std::optional<int>)> onAnswer);
// nullopt when cancelled; otherwise one text per field, in field order.
void askTexts(QWidget* parent, const QString& title, const QList<TextField>& fields,
              std::function<void(std::optional<QStringList>)> onAnswer, const DialogButtons& buttons = {});
// As above, with a message shown over the fields.
void askTexts(QWidget* parent, const QString& title, const QString& message, const QList<TextField>& fields,
              std::function<void(std::optional<QStringList>)> onAnswer, const DialogButtons& buttons = {});

// Pickers report nullopt when cancelled. filter uses the toolkit's syntax ("Images (*.png *.jpg)").
void pickOpenFile(QWidget* parent, const QString& caption, const QString& startDir,
                  std::function<void(std::optional<QString>)> onPicked, const QString& filter = {});
void pickOpenFiles(QWidget* parent, const QString& caption, const QString& startDir,
                   std::function<void(std::optional<QStringList>)> onPicked, const QString& filter = {});
void pickFolder(QWidget* parent, const QString& caption, const QString& startDir,
                std::function<void(std::optional<QString>)> onPicked);
// startPath may name the suggested file.
void pickSaveFile(QWidget* parent, const QString& caption, const QString& startPath,
                  std::function<void(std::optional<QString>)> onPicked, const QString& filter = {});
