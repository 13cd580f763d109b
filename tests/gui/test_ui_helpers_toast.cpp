#include "ui/widgets/toast.h"
#include "ui/widgets/toast_host.h"
#include "ui/widgets/truncate_string.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class TestUiHelpersToast : public QObject
{
    Q_OBJECT

    // A shown top-level window with its toast host, as the main window will have.
    struct Window
    {
        QWidget widget;
        ToastHost* host;
        Window() : host(ToastHost::install(&widget))
        {
            widget.resize(800, 600);
            widget.show();
        }
    };

    static QString shownText(ToastHost* host, const char* name)
    {
        auto* label = host->currentToast()->findChild<QLabel*>(QLatin1String(name));
        return label ? label->text() : QString();
    }

private Q_SLOTS:
    void init() { ToastHost::setTimings(50ms, 10ms); }
    void cleanup() { ToastHost::resetTimings(); }

    void truncateStringCountsCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString fifty(50, QLatin1Char('a'));
        const QString cjk = QString(49, QChar(0x4E2D)); // 中 × 49
        const QString emoji = QString::fromUcs4(U"\U0001F600");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("exactly 50 stays whole") << fifty << fifty;
        QTest::newRow("51 keeps the first 50") << fifty + QLatin1Char('b') << fifty;
        QTest::newRow("CJK 51 characters") << cjk + QStringLiteral("文字") << cjk + QStringLiteral("文");
        QTest::newRow("surrogate pair at the cut stays whole")
            << QString(49, QLatin1Char('a')) + emoji + emoji << QString(49, QLatin1Char('a')) + emoji;
        QTest::newRow("50 emoji are 100 code units but stay whole") << emoji.repeated(50) << emoji.repeated(50);
    }

    void truncateStringCountsCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(truncateString(text, 50), expected);
    }

    void toastsWaitForTheOneShownAndAppearInOrder()
    {
        Window window;
        QSignalSpy shown(window.host, &ToastHost::toastShown);
        QSignalSpy gone(window.host, &ToastHost::toastGone);
        const QString longTitle(60, QLatin1Char('T'));
        // A message that holds a name is shown whole; only a runaway one is cut, visibly.
        const QString keyMessage = QStringLiteral("New key file:production-web-server.+ pem has been added");
        const QString longMessage = QString(200, QLatin1Char('m')) + QStringLiteral("cut");

        showToastSuccess(QStringLiteral("First"), keyMessage);
        showToastFail(longTitle, longMessage);

        QCOMPARE(shown.count(), 1);
        QCOMPARE(window.host->currentTitle(), QStringLiteral("First"));
        QCOMPARE(shownText(window.host, "toastMessage"), keyMessage);
        QCOMPARE(window.host->pendingCount(), 1);

        QTRY_COMPARE(shown.count(), 2);
        QCOMPARE(gone.count(), 1);
        QCOMPARE(shownText(window.host, "toastTitle"), longTitle);
        QCOMPARE(shownText(window.host, "toastMessage"), QString(200, QLatin1Char('m')) + QChar(0x2026));

        QTRY_COMPARE(gone.count(), 2);
        QVERIFY(!window.host->isShowing());
    }

    void toastSitsAtTheBottomAndFollowsTheWindow()
    {
        ToastHost::setTimings(1h, 10ms);
        Window window;
        showToastSuccess(QStringLiteral("Saved"), QStringLiteral("All good"));
        const QRect box = window.host->currentToast()->geometry();
        QCOMPARE(box.left(), 20);
        QCOMPARE(box.width(), 760);
        QCOMPARE(box.bottom() + 1, 600 - 30);

        window.widget.resize(1000, 700);
        QTRY_COMPARE(window.host->currentToast()->width(), 960);
        QCOMPARE(window.host->currentToast()->geometry().bottom() + 1, 700 - 30);
    }

    void clickDismissesAndTheNextFollows()
    {
        ToastHost::setTimings(1h, 10ms);
        Window window;
        showToastFail(QStringLiteral("A"), QStringLiteral("first"));
        showToastFail(QStringLiteral("B"), QStringLiteral("second"));

        QTest::mouseClick(window.host->currentToast(), Qt::LeftButton);
        QTRY_COMPARE(window.host->currentTitle(), QStringLiteral("B"));
        QCOMPARE(shownText(window.host, "toastMessage"), QStringLiteral("second"));
    }

    void toastWithoutAnyWindowGoesToTheLog()
    {
        QVERIFY(!ToastHost::current());
        QTest::ignoreMessage(QtInfoMsg, "Toast (failure): Sync: server unreachable");
        showToastFail(QStringLiteral("Sync"), QStringLiteral("server unreachable"));
    }
};

QTEST_MAIN(TestUiHelpersToast)
#include "test_ui_helpers_toast.moc"
