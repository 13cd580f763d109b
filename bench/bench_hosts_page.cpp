// Hosts page with 10,000 stored hosts: how long the page takes to build and paint for the first time, and how long
// one keystroke in the search box takes to filter the hosts and repaint the table. Pings are scripted, so no
// echo request leaves the machine.

#include "bench_start.h"
#include "hosts_fixture.h"
#include "store/stored_list.h"
#include "ui/hosts/hosts_table.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int hostCount = 10000;

void writeHosts(HostsFixture& f)
{
    nlohmann::ordered_json hosts = nlohmann::ordered_json::array();
    for (int i = 0; i < hostCount; ++i) {
        SSHAccount host(QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256), 22,
                        QStringLiteral("user%1").arg(i % 97));
        host.name = QStringLiteral("server %1").arg(i);
        host.remark = QStringLiteral("benchmark host %1").arg(i % 13);
        hosts.push_back(host.toJson());
    }
    StoredList(*f.profile.kv, *f.profile.secrets, QStringLiteral("hosts"), {"password"}).save(std::move(hosts));
    f.storage().reloadHosts();
}

double elapsedMs(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// One key press in the search box, until the table has painted the result.
double keystroke(QLineEdit& field, HostsTable& table, Qt::Key key, const QString& text)
{
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&field, &press);
    table.viewport()->repaint();
    return elapsedMs(timer);
}

// The figures mean something only with every host loaded and listed: a list kept aside as damaged, or a table
// that lost rows, would be fast for the wrong reason.
bool allHostsListed(HostsFixture& f, HostsTable& table, const char* when)
{
    const QStringList keys = f.profile.kv->keys();
    const bool damaged = std::any_of(keys.cbegin(), keys.cend(),
                                     [](const QString& key) { return key.contains(QLatin1String(".damaged.")); });
    const qsizetype loaded = f.storage().hosts().size();
    const int rows = table.model()->rowCount();
    if (!damaged && loaded == hostCount && rows == hostCount)
        return true;
    std::fprintf(stderr, "%s: %lld hosts loaded, %d rows listed, a list kept aside as damaged: %s\n", when,
                 static_cast<long long>(loaded), rows, damaged ? "yes" : "no");
    return false;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    BenchApplication app(argc, argv);

    HostsFixture f;
    writeHosts(f);
    HostsLogic& logic = f.logic();

    QElapsedTimer timer;
    timer.start();
    HostsPage page(logic);
    page.resize(1400, 900);
    page.show();
    page.repaint();
    const double showMs = elapsedMs(timer);

    QLineEdit& field = *page.searchField();
    HostsTable& table = *page.hosts();
    if (!allHostsListed(f, table, "after the first paint"))
        return 1;
    QList<double> strokes;
    // Typing narrows the list step by step; deleting widens it again up to all hosts.
    const QString typed = QStringLiteral("server 12");
    for (int round = 0; round < 3; ++round) {
        for (const QChar c : typed)
            strokes.append(keystroke(field, table, Qt::Key_unknown, QString(c)));
        for (qsizetype i = 0; i < typed.size(); ++i)
            strokes.append(keystroke(field, table, Qt::Key_Backspace, QString()));
    }

    if (!allHostsListed(f, table, "after the search was cleared"))
        return 1;

    std::printf("show_10k_ms=%.1f\n", showMs);
    std::printf("search_keystroke_ms=%.2f\n", median(strokes));
    std::printf("search_keystroke_worst_ms=%.2f\n", *std::max_element(strokes.cbegin(), strokes.cend()));
    return 0;
}
