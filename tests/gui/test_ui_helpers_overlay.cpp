#include "ui/widgets/full_screen_overlay_widget.h"
#include "ui/widgets/overlay_service.h"

#include <QAbstractButton>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

class TestUiHelpersOverlay : public QObject
{
    Q_OBJECT

    QWidget* m_window = nullptr;

    // Removal is deferred to the event loop; wait until the panel is really gone.
    static void waitDeleted(const QPointer<QWidget>& panel) { QTRY_VERIFY(panel.isNull()); }

private Q_SLOTS:
    void init()
    {
        m_window = new QWidget;
        m_window->resize(1200, 750);
        m_window->show();
    }

    void cleanup()
    {
        delete m_window;
        QVERIFY(OverlayService::overlayEntries().isEmpty());
    }

    void panelCoversWindowWithCentredBoxAndFollowsResize()
    {
        auto* entry = OverlayService::showOverlay(m_window, new QWidget, 450, true, 300);
        QCOMPARE(entry->geometry(), m_window->rect());
        QCOMPARE(entry->box()->geometry(), QRect(450, 150, 300, 450));
        QVERIFY(entry->closeButton());
        QCOMPARE(entry->closeButton()->geometry().right() + 1, 300 - 10);
        QCOMPARE(entry->closeButton()->y(), 10);

        m_window->resize(1400, 900);
        QCOMPARE(entry->geometry(), m_window->rect());
        QCOMPARE(entry->box()->geometry(), QRect(550, 225, 300, 450));
    }

    void clicksInsideTheBoxNeverClose()
    {
        auto* content = new QPushButton(QStringLiteral("Inside"));
        auto* entry = OverlayService::showOverlay(m_window, content, 400, false, 350);
        QVERIFY(!entry->closeButton());

        QTest::mouseClick(content, Qt::LeftButton);
        QTest::mouseClick(entry->box(), Qt::LeftButton, {}, QPoint(2, entry->box()->height() - 3));
        QCoreApplication::processEvents();
        QCOMPARE(OverlayService::overlayEntries(), QList<OverlayService::Entry>{entry});
        QVERIFY(entry->isVisible());
    }

    void darkAreaOrCloseButtonCloses_data()
    {
        QTest::addColumn<bool>("useCloseButton");
        QTest::newRow("dark area") << false;
        QTest::newRow("close button") << true;
    }

    void darkAreaOrCloseButtonCloses()
    {
        QFETCH(bool, useCloseButton);
        QPointer<QWidget> content = new QWidget;
        QPointer<QWidget> entry = OverlayService::showOverlay(m_window, content, 400, true, 500);
        auto* panel = OverlayService::overlayEntries().last();

        if (useCloseButton)
            QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
        else
            QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(5, 5));

        QVERIFY(OverlayService::overlayEntries().isEmpty());
        waitDeleted(entry);
        QVERIFY(content.isNull());
    }

    void removingTheLastClosesOnlyTheTopPanel()
    {
        // A key list opened over the editor; picking a key closes the key list only.
        auto* editor = OverlayService::showOverlay(m_window, new QWidget, 400, true, 500);
        auto* keyList = OverlayService::showOverlay(editor->box(), new QWidget, 400, true, 350);
        QCOMPARE(OverlayService::overlayEntries(), (QList<OverlayService::Entry>{editor, keyList}));
        QCOMPARE(keyList->parentWidget(), m_window);

        QPointer<QWidget> top = keyList;
        OverlayService::removeTopOverlay();
        waitDeleted(top);
        QCOMPARE(OverlayService::overlayEntries(), QList<OverlayService::Entry>{editor});
        QVERIFY(editor->isVisible());

        // Removing what is already gone changes nothing.
        OverlayService::removeOverlay(keyList);
        QCOMPARE(OverlayService::overlayEntries().size(), 1);
    }

    void panelsLeaveTheListWithTheirWindow()
    {
        OverlayService::showOverlay(m_window, new QWidget, 400, true, 500);
        delete m_window;
        m_window = nullptr;
        QVERIFY(OverlayService::overlayEntries().isEmpty());
    }
};

QTEST_MAIN(TestUiHelpersOverlay)
#include "test_ui_helpers_overlay.moc"
