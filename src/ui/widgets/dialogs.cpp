/*
 * Every dialog function first offers its request to the test hooks; in test mode it schedules the
 * queued answer and returns. Otherwise it builds a heap-allocated box or dialog that deletes
 * itself on close, opens it with open() and reports from a handler on the finished signal. Each
 * handler is connected with the dialog as its context, so it is disconnected when the dialog is
 * destroyed. All four pickers share one file dialog configured by kind. Pickers that return a
 * single path wrap the list callback so that it receives the first path.
 */
#include "ui/widgets/dialogs.h"

#include "ui/widgets/dialog_test_hooks.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
using Answer = DialogTestHooks::Answer;
using PathsCallback = std::function<void(std::optional<QStringList>)>;

// In test mode the request is recorded and its queued answer delivered on the next turn of the event loop.
// Returns false outside test mode, when the real dialog must be shown.
bool answeredByTest(QWidget* parent, const AskedDialog& asked, std::function<void(const Answer&)> deliver)
{
    if (!DialogTestHooks::isEnabled())
        return false;
    // The answer is taken now, so the record and the queue change when the dialog is requested,
    // even though the callback runs later.
    const Answer answer = DialogTestHooks::answer(asked);
    // With the parent as context, the queued delivery is dropped if the parent is deleted first,
    // as it would be for a real dialog; with no parent the application object carries it.
    QObject* context = parent ? static_cast<QObject*>(parent) : qApp;
    // Queued delivery keeps tests asynchronous like the real flow: the caller returns before its
    // callback runs.
    QMetaObject::invokeMethod(
        context, [deliver = std::move(deliver), answer] { deliver(answer); }, Qt::QueuedConnection);
    return true;
}

void applyButtons(QAbstractButton* accept, QAbstractButton* reject, const DialogButtons& buttons)
{
    // Only non-empty texts replace the toolkit's default labels.
    if (!buttons.accept.isEmpty())
        accept->setText(buttons.accept);
    if (!buttons.reject.isEmpty())
        reject->setText(buttons.reject);
    if (buttons.destructive)
        accept->setStyleSheet(QStringLiteral("color: #F14C4C; font-weight: bold;"));
}

std::optional<QStringList> acceptedPaths(bool accepted, const QStringList& paths)
{
    // An accepted dialog with no selection counts as cancelled, so a callback never receives an
    // empty list.
    return accepted && !paths.isEmpty() ? std::optional(paths) : std::nullopt;
}

// Every picker is one file dialog in a different mode.
void pickPaths(QWidget* parent, DialogKind kind, const QString& caption, const QString& startPath,
               const QString& filter, PathsCallback onPicked)
{
    if (answeredByTest(parent, {kind, caption, {}, {}, startPath},
                       [onPicked](const Answer& answer) { onPicked(acceptedPaths(answer.accepted, answer.values)); }))
        return;

    auto* dialog = new QFileDialog(parent, caption, startPath, filter);
    // The dialog frees itself after finished, so no caller has to own it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // OpenFile and any other kind fall to the default, which picks one existing file.
    switch (kind) {
    case DialogKind::OpenFiles:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    case DialogKind::Folder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    case DialogKind::SaveFile:
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        break;
    default:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    }
    // The handler runs while the dialog is still alive, so selectedFiles is read before the dialog
    // is deleted.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, onPicked](int result) {
        onPicked(acceptedPaths(result == QDialog::Accepted, dialog->selectedFiles()));
    });
    dialog->open();
}

PathsCallback firstPath(std::function<void(std::optional<QString>)> onPicked)
{
    return [onPicked = std::move(onPicked)](std::optional<QStringList> paths) {
        // paths is never an empty list here, because acceptedPaths turns an empty selection into
        // nullopt in both the real and the test path, so first() always has an element.
        onPicked(paths ? std::optional(paths->first()) : std::nullopt);
    };
}
// Texts are shown as written: a file name or a server's message must not be read as markup.
QMessageBox* messageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                        QMessageBox::StandardButtons buttons, QWidget* parent)
{
    auto* box = new QMessageBox(icon, title, text, buttons, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    return box;
}
} // namespace

void showAlert(QWidget* parent, const QString& title, const QString& text)
{
    // Alerts take no callback, so the delivered answer is ignored.
    if (answeredByTest(parent, {DialogKind::Alert, title, text, {}, {}}, [](const Answer&) {}))
        return;
    auto* box = messageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box->open();
}

void showNotice(QWidget* parent, const QString& title, const QString& text, std::function<void(bool)> onClosed)
{
    if (answeredByTest(parent, {DialogKind::Notice, title, text, {}, {}},
                       [onClosed](const Answer& answer) { onClosed(answer.accepted); }))
        return;
    auto* box = messageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    // With OK as the only button Escape would count as OK: a separate escape button tells the two apart.
    auto* dismiss = box->addButton(QMessageBox::Cancel);
    // The hidden Cancel is reachable only by Escape or the window's close button; clickedButton
    // then differs from OK, so onClosed gets false.
    dismiss->hide();
    box->setEscapeButton(dismiss);
    QObject::connect(box, &QDialog::finished, box,
                     [box, onClosed](int) { onClosed(box->clickedButton() == box->button(QMessageBox::Ok)); });
    box->open();
}

void askConfirm(QWidget* parent, const QString& title, const QString& text, std::function<void(bool)> onAnswer,
                const DialogButtons& buttons)
{
    if (answeredByTest(parent, {DialogKind::Confirm, title, text, {}, {}},
                       [onAnswer](const Answer& answer) { onAnswer(answer.accepted); }))
        return;
    auto* box = messageBox(buttons.risky ? QMessageBox::Warning : QMessageBox::Question, title, text,
                           QMessageBox::Ok | QMessageBox::Cancel, parent);
    // On a risky question Enter selects Cancel rather than OK.
    if (buttons.risky)
        box->setDefaultButton(QMessageBox::Cancel);
    applyButtons(box->button(QMessageBox::Ok), box->button(QMessageBox::Cancel), buttons);
    // The finished result is the standard button that closed the box, so only OK gives true;
    // Escape and the close button give Cancel.
    QObject::connect(box, &QDialog::finished, box, [onAnswer](int result) { onAnswer(result == QMessageBox::Ok); });
    box->open();
}

void askChoice(QWidget* parent, const QString& title, const QString& text, const QStringList& choices,
               std::function<void(std::optional<int>)> onAnswer)
{
    if (answeredByTest(parent, {DialogKind::Choice, title, text, choices, {}}, [onAnswer](const Answer& answer) {
            bool ok = false;
            // value(0) yields an empty string when no values were queued, and toInt then fails, so
            // a refusal, a missing value or a non-numeric value all become nullopt; {"1"} gives 1.
            const int index = answer.values.value(0).toInt(&ok);
            onAnswer(answer.accepted && ok ? std::optional(index) : std::nullopt);
        }))
        return;
    auto* box = messageBox(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> buttons;
    for (const QString& choice : choices)
        buttons.append(box->addButton(choice, QMessageBox::AcceptRole));
    if (!buttons.isEmpty())
        box->setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    // Without an escape button Escape would pick one of the choices.
    auto* dismiss = box->addButton(QMessageBox::Cancel);
    dismiss->hide();
    box->setEscapeButton(dismiss);
    QObject::connect(box, &QDialog::finished, box, [box, buttons, onAnswer](int) {
        // The hidden Cancel is not in buttons, so Escape or closing the window gives -1, which is
        // reported as nullopt.
        const qsizetype index = buttons.indexOf(box->clickedButton());
        onAnswer(index < 0 ? std::nullopt : std::optional(int(index)));
    });
    box->open();
}

void askTexts(QWidget* parent, const QString& title, const QList<TextField>& fields,
              std::function<void(std::optional<QStringList>)> onAnswer, const DialogButtons& buttons)
{
    askTexts(parent, title, QString(), fields, std::move(onAnswer), buttons);
}

void askTexts(QWidget* parent, const QString& title, const QString& message, const QList<TextField>& fields,
              std::function<void(std::optional<QStringList>)> onAnswer, const DialogButtons& buttons)
{
    // The test record carries the field labels so that a test can check which fields were asked
    // for.
    QStringList labels;
    for (const TextField& field : fields)
        labels.append(field.label);
    if (answeredByTest(parent, {DialogKind::Texts, title, message, labels, {}}, [onAnswer](const Answer& answer) {
            // Queued texts are passed on as they are; their count is not checked against the
            // number of fields.
            onAnswer(answer.accepted ? std::optional(answer.values) : std::nullopt);
        }))
        return;

    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto* form = new QFormLayout;
    QList<QLineEdit*> edits;
    for (const TextField& field : fields) {
        // Each edit is parented to the dialog and is destroyed with it.
        auto* edit = new QLineEdit(field.initialText, dialog);
        edit->setEchoMode(field.password ? QLineEdit::Password : QLineEdit::Normal);
        // A label may come from a server: shown as written, never as markup.
        auto* label = new QLabel(field.label, dialog);
        label->setTextFormat(Qt::PlainText);
        form->addRow(label, edit);
        edits.append(edit);
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    applyButtons(box->button(QDialogButtonBox::Ok), box->button(QDialogButtonBox::Cancel), buttons);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The column becomes the dialog's layout: the optional message on top, then the fields, then
    // the buttons.
    auto* column = new QVBoxLayout(dialog);
    if (!message.isEmpty()) {
        auto* label = new QLabel(message, dialog);
        label->setTextFormat(Qt::PlainText);
        column->addWidget(label);
    }
    column->addLayout(form);
    column->addWidget(box);

    // The edits are captured as pointers; they are still alive while finished is handled, because
    // the dialog deletes itself only afterwards.
    QObject::connect(dialog, &QDialog::finished, dialog, [edits, onAnswer](int result) {
        if (result != QDialog::Accepted) {
            onAnswer(std::nullopt);
            return;
        }
        QStringList texts;
        // Texts are collected in field order, which is the order the caller gave the fields.
        for (const QLineEdit* edit : edits)
            texts.append(edit->text());
        onAnswer(texts);
    });
    dialog->open();
}

void pickOpenFile(QWidget* parent, const QString& caption, const QString& startDir,
                  std::function<void(std::optional<QString>)> onPicked, const QString& filter)
{
    pickPaths(parent, DialogKind::OpenFile, caption, startDir, filter, firstPath(std::move(onPicked)));
}

void pickOpenFiles(QWidget* parent, const QString& caption, const QString& startDir,
                   std::function<void(std::optional<QStringList>)> onPicked, const QString& filter)
{
    pickPaths(parent, DialogKind::OpenFiles, caption, startDir, filter, std::move(onPicked));
}

void pickFolder(QWidget* parent, const QString& caption, const QString& startDir,
                std::function<void(std::optional<QString>)> onPicked)
{
    // A folder picker takes no filter, so an empty one is passed.
    pickPaths(parent, DialogKind::Folder, caption, startDir, {}, firstPath(std::move(onPicked)));
}

void pickSaveFile(QWidget* parent, const QString& caption, const QString& startPath,
                  std::function<void(std::optional<QString>)> onPicked, const QString& filter)
{
    pickPaths(parent, DialogKind::SaveFile, caption, startPath, filter, firstPath(std::move(onPicked)));
}
