/*
 * Checks jumpRoute and jumpLoops. jumpRoute follows a host's jump host links and gives the hops in
 * connection order, or an error for a missing link or a loop. jumpLoops tells whether choosing a
 * jump host for the edited host would lead back to it. Hosts builds saved hosts from short link
 * strings, using each letter as both uuid and name, and find gives the lookup both functions take.
 */
#include "model/jump_route.h"

#include <QTest>
#include <map>

// Hosts named by letter; "b>a" is host b reached through host a.
namespace {

struct Hosts
{
    std::map<QString, SSHAccountPtr> byUuid;

    explicit Hosts(const QStringList& links)
    {
        for (const QString& link : links) {
            // Text before '>' is the host's uuid, and text after it is the uuid of its jump host.
            const QString uuid = link.section(QLatin1Char('>'), 0, 0);
            auto host = std::make_shared<SSHAccount>(uuid + QStringLiteral(".example"), 22, QStringLiteral("u"),
                                                     SyncFields{.uuid = uuid});
            host->name = uuid;
            // "t>" still sets an empty jump host, which route expects to be treated as a direct
            // connection.
            if (link.contains(QLatin1Char('>')))
                host->jumpHost = link.section(QLatin1Char('>'), 1);
            byUuid[uuid] = host;
        }
    }

    FindHost find() const
    {
        // The lambda captures this, so the Hosts object must outlive the returned lookup. An
        // unknown uuid gives nullptr.
        return [this](const QString& uuid) {
            const auto it = byUuid.find(uuid);
            return it == byUuid.end() ? nullptr : it->second;
        };
    }
};

} // namespace

class TestJumpRoute : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void route_data()
    {
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<QString>("hops");  // in connection order
        QTest::addColumn<QString>("error"); // start of the error; empty: the route stands
        QTest::newRow("direct") << QStringList{"t"} << ""
                                << "";
        QTest::newRow("empty jump host is direct") << QStringList{"t>"} << ""
                                                   << "";
        QTest::newRow("one jump host") << QStringList{"t>a", "a"} << "a"
                                       << "";
        // Walking from t gives c, then b, then a. The hops are listed in reverse, a first, since a
        // is the first host to connect to.
        QTest::newRow("three jump hosts, first reached first") << QStringList{"t>c", "c>b", "b>a", "a"} << "a b c"
                                                               << "";
        QTest::newRow("jump host deleted") << QStringList{"t>a"} << ""
                                           << "The jump host of t is no longer among the saved hosts";
        QTest::newRow("deleted further along") << QStringList{"t>a", "a>gone"} << ""
                                               << "The jump host of a is no longer among the saved hosts";
        QTest::newRow("host through itself") << QStringList{"t>t"} << ""
                                             << "The jump hosts form a loop: t → t";
        // The loop between a and b does not pass through t, yet it is still reported, with the
        // path starting from t.
        QTest::newRow("loop beyond the host") << QStringList{"t>a", "a>b", "b>a"} << ""
                                              << "The jump hosts form a loop: t → a → b → a";
    }

    void route()
    {
        QFETCH(QStringList, hosts);
        QFETCH(QString, hops);
        QFETCH(QString, error);
        const Hosts saved(hosts);
        const JumpRoute found = jumpRoute(*saved.byUuid.at(QStringLiteral("t")), saved.find());
        QStringList names;
        for (const SSHAccountPtr& hop : found.hops)
            names << hop->uuid;
        QCOMPARE(names.join(QLatin1Char(' ')), hops);
        // Only the start of the error is compared, so the expected text can stop before any
        // further detail.
        QVERIFY2(error.isEmpty() ? found.error.isEmpty() : found.error.startsWith(error), qPrintable(found.error));
    }

    // What the editor offers: a jump host whose route leads back to the edited host is refused.
    void loops_data()
    {
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<QString>("jump");
        QTest::addColumn<bool>("loops");
        QTest::newRow("none") << QStringList{"t"} << "" << false;
        QTest::newRow("itself") << QStringList{"t"} << "t" << true;
        QTest::newRow("a host reached through it") << QStringList{"t", "a>b", "b>t"} << "a" << true;
        QTest::newRow("an unrelated chain") << QStringList{"t", "a>b", "b"} << "a" << false;
        // a and b loop with each other but never reach t, so choosing a does not count as a loop
        // for t.
        QTest::newRow("a chain that loops elsewhere") << QStringList{"t", "a>b", "b>a"} << "a" << false;
        // A jump host that is not saved is no loop; route reports the missing host instead.
        QTest::newRow("a deleted host") << QStringList{"t"} << "gone" << false;
    }

    void loops()
    {
        QFETCH(QStringList, hosts);
        QFETCH(QString, jump);
        QFETCH(bool, loops);
        const Hosts saved(hosts);
        QCOMPARE(jumpLoops(QStringLiteral("t"), jump, saved.find()), loops);
    }
};

QTEST_MAIN(TestJumpRoute)
#include "test_jump_route.moc"
