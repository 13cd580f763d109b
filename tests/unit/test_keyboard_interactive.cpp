/*
 * Checks two keyboard-interactive helpers from table rows: serverText, which must show control
 * characters in server text as visible symbols while leaving line ends, markup and other scripts
 * as they are, and isPasswordRound, which must recognise only a round made of one plain password
 * prompt that is hidden as typed. Each data function lists an input with its expected result, and
 * its test function compares a single call per row.
 */
#include "ssh/keyboard_interactive.h"

#include <QTest>

class TestKeyboardInteractive : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void serverTextIsInert_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");

        QTest::newRow("plain text with line ends")
            << QStringLiteral("Code:\n\tsix digits") << QStringLiteral("Code:\n\tsix digits");
        QTest::newRow("markup stays text") << QStringLiteral("<b>Bank</b>") << QStringLiteral("<b>Bank</b>");
        // Control characters become Unicode control-picture symbols, ESC as U+241B, so the
        // sequence is shown as text instead of colouring the output.
        QTest::newRow("escape sequence") << QStringLiteral("\x1b[31mred") << QStringLiteral("\u241b[31mred");
        QTest::newRow("carriage return cannot overwrite")
            << QStringLiteral("safe\rEvil") << QStringLiteral("safe\u240dEvil");
        // DEL has a control picture, U+2421, while the C1 control 0x9B has none and becomes the
        // replacement character U+FFFD.
        QTest::newRow("delete and C1 controls")
            << QStringLiteral("a\x7f") + QChar(0x9b) + QStringLiteral("b") << QStringLiteral("a\u2421\ufffdb");
        QTest::newRow("other scripts untouched") << QStringLiteral("验证码") << QStringLiteral("验证码");
    }

    void serverTextIsInert()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(serverText(text), shown);
    }

    void passwordRound_data()
    {
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<bool>("echo");
        QTest::addColumn<bool>("isPassword");

        // Only a lone prompt reading password, in either case, with echo off counts; echo on,
        // other wording, text before it or a second prompt each rule the round out.
        QTest::newRow("Password:") << QStringList{QStringLiteral("Password: ")} << false << true;
        QTest::newRow("lower case") << QStringList{QStringLiteral("password:")} << false << true;
        QTest::newRow("shown as typed") << QStringList{QStringLiteral("Password: ")} << true << false;
        QTest::newRow("one-time code") << QStringList{QStringLiteral("Verification code: ")} << false << false;
        QTest::newRow("text before it") << QStringList{QStringLiteral("Welcome\nPassword: ")} << false << false;
        QTest::newRow("two prompts") << QStringList{QStringLiteral("Password: "), QStringLiteral("Password: ")} << false
                                     << false;
    }

    void passwordRound()
    {
        QFETCH(QStringList, prompts);
        QFETCH(bool, echo);
        QFETCH(bool, isPassword);
        KbdIntRound round;
        // The row's echo flag applies to every prompt in the round.
        for (const QString& prompt : prompts)
            round.prompts.append({prompt, echo});
        QCOMPARE(isPasswordRound(round), isPassword);
    }
};

QTEST_GUILESS_MAIN(TestKeyboardInteractive)
#include "test_keyboard_interactive.moc"
