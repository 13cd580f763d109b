#include "i18n/i18n.h"
#include "model/command.h"
#include "store/host_storage.h"
#include "ui/home/home_logic.h"
#include "ui/home/routes.h"
#include "ui/iterm/terms_title.h"
#include "window_fixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// The window with something in every list, so rows and their buttons exist, and two tabs.
struct FilledWindow : WindowFixture
{
    FilledWindow()
    {
        HostStorage& storage = binding.find<HostStorage>();
        auto host = std::make_shared<SSHAccount>(QStringLiteral("127.0.0.1"), refusedPort(), QStringLiteral("root"));
        host->name = QStringLiteral("web");
        storage.storageAccount(host);
        storage.storageCommand(std::make_shared<Command>(QStringLiteral("uptime"), QStringLiteral("uptime"), 0));
        tabs().openSession(host);
        tabs().openSession(host);
    }
};

// Something the user clicks or types into.
bool isControl(const QWidget* widget)
{
    if (widget->testAttribute(Qt::WA_TransparentForMouseEvents))
        return false;
    if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
        qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractItemView*>(widget) ||
        qobject_cast<const TermsTitle*>(widget))
        return true;
    // Custom clickables (a tab's close icon, menu entries, rows) say so with the hand pointer.
    return widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor;
}

// The part of widget that its ancestors leave inside the window, in window coordinates.
QRect visibleRect(const QWidget* widget, const QWidget* top)
{
    QRect rect(widget->mapTo(top, QPoint(0, 0)), widget->size());
    for (const QWidget* ancestor = widget->parentWidget(); ancestor && ancestor != top;
         ancestor = ancestor->parentWidget())
        rect &= QRect(ancestor->mapTo(top, QPoint(0, 0)), ancestor->size());
    return rect & top->rect();
}

bool reaches(const QWidget* hit, const QWidget* control)
{
    return hit && (hit == control || control->isAncestorOf(hit));
}

// Every visible control must be the one the window's hit test finds at its centre and at the middle of each of
// its halves: a strip laid over half of a control leaves the centre free but not the covered half.
QStringList coveredControls(QWidget& top)
{
    QStringList covered;
    const QList<QWidget*> widgets = top.findChildren<QWidget*>();
    for (const QWidget* control : widgets) {
        if (!control->isVisible() || !control->window() || control->window() != &top || !isControl(control))
            continue;
        const QRect rect = visibleRect(control, &top);
        if (rect.width() < 2 || rect.height() < 2)
            continue; // scrolled out of sight
        const QPoint centre = rect.center();
        const QList<QPoint> points = {centre,
                                      {centre.x(), rect.top() + rect.height() / 4},
                                      {centre.x(), rect.bottom() - rect.height() / 4},
                                      {rect.left() + rect.width() / 4, centre.y()},
                                      {rect.right() - rect.width() / 4, centre.y()}};
        for (const QPoint& point : points) {
            const QWidget* hit = top.childAt(point);
            if (!reaches(hit, control)) {
                covered << QStringLiteral("%1 \"%2\" at (%3,%4) lies under %5 \"%6\"")
                               .arg(QString::fromLatin1(control->metaObject()->className()), control->objectName())
                               .arg(point.x())
                               .arg(point.y())
                               .arg(hit ? QString::fromLatin1(hit->metaObject()->className())
                                        : QStringLiteral("nothing"),
                                    hit ? hit->objectName() : QString());
                break;
            }
        }
    }
    return covered;
}

} // namespace

// Nothing in the window may lie over a control: whatever the user sees, the pointer reaches.
class TestWindowHitTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { I18n::instance().setLocale(QStringLiteral("en_US")); }

    void everyControlIsReachable_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QSize>("size");
        for (const QString& route :
             {Routes::iterm(), Routes::hosts(), Routes::codes(), Routes::login(), Routes::setting()}) {
            QTest::addRow("%s default", qPrintable(route)) << route << Ostrel::initialWindowSize;
            QTest::addRow("%s minimum", qPrintable(route)) << route << Ostrel::minimumWindowSize;
        }
    }

    void everyControlIsReachable()
    {
        QFETCH(QString, route);
        QFETCH(QSize, size);
        FilledWindow window;
        window.root->resize(size);
        window.binding.find<HomeLogic>().pageItemToTop(route);
        QTRY_COMPARE(window.root->size(), size);
        // Let the page's layouts settle and its fade end.
        QTest::qWait(200);

        const QStringList covered = coveredControls(*window.root);
        QVERIFY2(covered.isEmpty(), qPrintable(covered.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestWindowHitTest)
#include "test_window_hit_test.moc"
