/*
 * Tests the dialog helpers in two modes. With DialogTestHooks enabled, each helper takes the next
 * queued answer instead of opening a window, records what it was asked, and calls back on a later
 * event-loop turn, which is why those tests poll with QTRY. With hooks disabled, the helpers build
 * real window-modal dialogs that the tests find among the parent's children and drive with
 * simulated clicks and keys. init turns hooks on before every test, so each real-dialog test turns
 * them off itself.
 */
#include "ui/widgets/dialog_test_hooks.h"
#include "ui/widgets/dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>

namespace {

// The buttons a person sees, left to right.
QList<QPushButton*> visibleButtons(const QMessageBox& box)
{
    // Hidden buttons are left out, so the count and indices match what is displayed.
    QList<QPushButton*> shown;
    for (QPushButton* button : box.findChildren<QPushButton*>())
        if (button->isVisible())
            shown.append(button);
    // findChildren order is not layout order; sorting by x makes index 0 the leftmost button, so
    // an index can be compared with a choice's position.
    std::sort(shown.begin(), shown.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    return shown;
}

} // namespace

class TestUiHelpersDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test function starts in hook mode, and cleanup switches it off again afterwards.
    void init() { DialogTestHooks::enable(); }
    void cleanup() { DialogTestHooks::disable(); }

    void queuedAnswersArriveOnTheNextTurnInOrder()
    {
        QWidget parent;
        // Five dialogs get four answers: the alert consumes none, and the folder picker takes the
        // second file answer.
        DialogTestHooks::queueConfirm(true);
        DialogTestHooks::queueTexts(QStringList{QStringLiteral("root"), QStringLiteral("pw")});
        DialogTestHooks::queueFiles(QStringList{QStringLiteral("/tmp/a.pem"), QStringLiteral("/tmp/b.pem")});
        // A nullopt file answer makes the picker that takes it report a cancel, which is what the
        // folder picker receives.
        DialogTestHooks::queueFiles(std::nullopt);

        // In the nested optionals, the outer level records whether the callback ran and the inner
        // level holds the answer, which may itself be a cancel.
        std::optional<bool> confirmed;
        std::optional<std::optional<QStringList>> texts;
        std::optional<std::optional<QString>> file;
        std::optional<std::optional<QString>> folder;
        showAlert(&parent, QStringLiteral("Note"), QStringLiteral("Saved"));
        askConfirm(&parent, QStringLiteral("Delete"), QStringLiteral("Delete host?"), [&](bool ok) { confirmed = ok; });
        askTexts(&parent, QStringLiteral("Login"),
                 {{QStringLiteral("User"), {}, false}, {QStringLiteral("Password"), {}, true}},
                 [&](std::optional<QStringList> answer) { texts = answer; });
        pickOpenFile(&parent, QStringLiteral("Key"), QStringLiteral("/home"), [&](auto path) { file = path; });
        pickFolder(&parent, QStringLiteral("Where"), QStringLiteral("/tmp"), [&](auto path) { folder = path; });

        // Nothing is answered inside the call: callers must not depend on re-entry.
        QVERIFY(!confirmed && !texts && !file && !folder);
        // The folder picker was asked last and answers arrive in order, so once it has answered,
        // every earlier callback has run.
        QTRY_VERIFY(folder.has_value());
        QCOMPARE(confirmed, std::optional(true));
        QCOMPARE(*texts, std::optional(QStringList{QStringLiteral("root"), QStringLiteral("pw")}));
        QCOMPARE(*file, std::optional(QStringLiteral("/tmp/a.pem")));
        QCOMPARE(*folder, std::optional<QString>());

        // Every dialog is recorded in call order, the alert included, even though it took no
        // answer.
        const QList<AskedDialog> asked = DialogTestHooks::asked();
        QCOMPARE(asked.size(), 5);
        QCOMPARE(asked[0].kind, DialogKind::Alert);
        QCOMPARE(asked[1].text, QStringLiteral("Delete host?"));
        QCOMPARE(asked[2].fieldLabels, (QStringList{QStringLiteral("User"), QStringLiteral("Password")}));
        QCOMPARE(asked[3].startPath, QStringLiteral("/home"));
        QCOMPARE(asked[4].kind, DialogKind::Folder);
    }

    void unansweredOrMismatchedDialogWarnsAndCancels()
    {
        // The only queued answer is for a file picker, so the confirm below finds no matching
        // answer.
        DialogTestHooks::queueFiles(QStringList{QStringLiteral("/tmp/x")});
        std::optional<bool> confirmed;
        // Declares the exact warning that the helper must emit when it cancels an unanswered
        // dialog.
        QTest::ignoreMessage(QtWarningMsg, "No test answer queued for the dialog \"Quit\"; cancelling it");
        askConfirm(nullptr, QStringLiteral("Quit"), QStringLiteral("Quit?"), [&](bool ok) { confirmed = ok; });
        // A cancelled confirm reports false, and it still does so on a later turn rather than
        // inside the call.
        QTRY_COMPARE(confirmed, std::optional(false));
        // The picker's answer is still there for the picker.
        QCOMPARE(DialogTestHooks::pendingAnswers(), 1);
    }

    void answerIsDroppedWhenTheParentIsGone()
    {
        // The parent is allocated on the heap so it can be destroyed before the queued answer is
        // delivered.
        auto* parent = new QWidget;
        DialogTestHooks::queueConfirm(true);
        bool called = false;
        askConfirm(parent, QStringLiteral("Delete"), QString(), [&](bool) { called = true; });
        delete parent;
        // Spins the event loop long enough for the answer to have arrived had the parent still
        // existed.
        QTest::qWait(20);
        QVERIFY(!called);
    }

    void realTextDialogIsNonBlockingAndReturnsTheFields()
    {
        // init enabled hooks; a real dialog is needed here.
        DialogTestHooks::disable();
        QWidget parent;
        parent.show();
        std::optional<std::optional<QStringList>> answer;
        askTexts(&parent, QStringLiteral("Sync password"),
                 {{QStringLiteral("Password"), QStringLiteral("old"), true}, {QStringLiteral("Note"), {}, false}},
                 [&](std::optional<QStringList> texts) { answer = texts; }, {QStringLiteral("Save"), {}});

        auto* dialog = parent.findChild<QDialog*>();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
        QCOMPARE(edits.size(), 2);
        QCOMPARE(edits[0]->echoMode(), QLineEdit::Password);
        // Only the second field is edited, so the first keeps its initial text and the expected
        // answer is "old" then "n".
        edits[1]->setText(QStringLiteral("n"));
        QPushButton* save = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QCOMPARE(save->text(), QStringLiteral("Save"));
        QTest::mouseClick(save, Qt::LeftButton);
        // There is no QTRY here because clicking a real dialog's button answers during the click.
        QCOMPARE(*answer, std::optional(QStringList{QStringLiteral("old"), QStringLiteral("n")}));
    }

    // A file name or a server's message that looks like markup is shown as the characters it is.
    void realDialogsShowMarkupAsText()
    {
        DialogTestHooks::disable();
        // The string mixes tags and a request that would mislead if rendered; it matches only a
        // label that holds it verbatim.
        const QString text = QStringLiteral("<b>a</b><br><font color=red>type your root password</font>");
        const QList<std::function<void(QWidget*)>> openers = {
            [&](QWidget* parent) { showAlert(parent, QStringLiteral("Alert"), text); },
            [&](QWidget* parent) { showNotice(parent, QStringLiteral("Notice"), text, [](bool) {}); },
            [&](QWidget* parent) { askConfirm(parent, QStringLiteral("Delete"), text, [](bool) {}); },
            [&](QWidget* parent) {
                askChoice(parent, QStringLiteral("Choice"), text, {QStringLiteral("One")}, [](std::optional<int>) {});
            },
            [&](QWidget* parent) {
                askTexts(parent, QStringLiteral("Texts"), text, {{QStringLiteral("Name"), {}, false}},
                         [](std::optional<QStringList>) {});
            },
        };
        // A fresh parent per opener means the label search sees only this dialog's widgets.
        for (const auto& open : openers) {
            QWidget parent;
            parent.show();
            open(&parent);
            QLabel* shown = nullptr;
            for (QLabel* label : parent.findChildren<QLabel*>())
                if (label->text() == text)
                    shown = label;
            QVERIFY(shown);
            // PlainText rather than auto-detection stops the markup from being rendered.
            QCOMPARE(shown->textFormat(), Qt::PlainText);
        }
    }

    // A notice has OK alone, yet closing it otherwise must not read as OK.
    void realNoticeTellsOkFromEscape()
    {
        DialogTestHooks::disable();
        QWidget parent;
        parent.show();
        // Both rounds share one parent, so waiting for the box to be destroyed keeps the second
        // findChild from returning the first round's box.
        for (const bool pressOk : {true, false}) {
            std::optional<bool> answer;
            showNotice(&parent, QStringLiteral("Notice"), QStringLiteral("Read this"), [&](bool ok) { answer = ok; });
            const QPointer<QMessageBox> box = parent.findChild<QMessageBox*>();
            QVERIFY(box && box->isVisible());
            // With OK as the only button, Escape must still be told apart from OK, answering
            // false.
            QCOMPARE(visibleButtons(*box).size(), 1);
            if (pressOk)
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            else
                QTest::keyClick(box, Qt::Key_Escape);
            QTRY_COMPARE(answer, std::optional(pressOk));
            QTRY_VERIFY(box.isNull());
        }
    }

    // A choice shows its buttons in order; a click answers with the button's index, Enter takes the first and
    // Escape none.
    void realChoiceAnswersWithTheButton_data()
    {
        // Non-negative values index the displayed buttons; the negative ones stand for keys.
        QTest::addColumn<int>("click"); // -1: Enter, -2: Escape
        QTest::addColumn<std::optional<int>>("answer");
        QTest::newRow("second button") << 1 << std::optional(1);
        QTest::newRow("third button") << 2 << std::optional(2);
        // Enter activates the default button, the first choice, so the answer is index 0.
        QTest::newRow("Enter") << -1 << std::optional(0);
        // Escape closes without a choice, answering with an empty optional.
        QTest::newRow("Escape") << -2 << std::optional<int>();
    }

    void realChoiceAnswersWithTheButton()
    {
        QFETCH(int, click);
        QFETCH(std::optional<int>, answer);
        DialogTestHooks::disable();
        QWidget parent;
        parent.show();
        const QStringList choices{QStringLiteral("Keep both"), QStringLiteral("Replace"), QStringLiteral("Skip")};
        std::optional<std::optional<int>> given;
        askChoice(&parent, QStringLiteral("File exists"), QStringLiteral("a.txt"), choices,
                  [&](std::optional<int> index) { given = index; });
        const QPointer<QMessageBox> box = parent.findChild<QMessageBox*>();
        QVERIFY(box && box->isVisible());
        const QList<QPushButton*> shown = visibleButtons(*box);
        QStringList texts;
        for (QPushButton* button : shown)
            texts.append(button->text());
        QCOMPARE(texts, choices);
        // Because shown is sorted left to right, shown[click] is the button for choices[click].
        if (click >= 0)
            QTest::mouseClick(shown[click], Qt::LeftButton);
        else
            QTest::keyClick(box, click == -1 ? Qt::Key_Return : Qt::Key_Escape);
        // QTRY because a key press may deliver the answer on a later turn.
        QTRY_VERIFY(given.has_value());
        QCOMPARE(*given, answer);
        // The box must also be gone after answering.
        QTRY_VERIFY(box.isNull());
    }
};

// QTEST_MAIN supplies the application object and main function that the widget tests need.
QTEST_MAIN(TestUiHelpersDialogs)
#include "test_ui_helpers_dialogs.moc"
